// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/memo.h"

#include "platform/widgets/display.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace platform {

namespace {

// A scrolling text box that draws its lines itself until the user first changes the text, then
// lays a real text document over them. Appended lines are copied into large blocks and kept as
// views, and one queued step makes a whole batch visible. Once editor_ is set, the document holds
// the text, the selection and the scroll position, and the stored lines no longer follow what the
// user types. Clearing drops the document and returns to drawing. Until then lines are only added,
// so a clamped anchor or cursor stays valid.
constexpr int kMargin = 4; // around the text, as a text document has it
// The first block is enough for the designed line and a small folder; the
// next ones hold tens of thousands of lines each, in whole huge pages.
constexpr std::size_t kFirstBlockBytes = std::size_t{64} << 10;
constexpr std::size_t kBlockBytes = kHugePageBytes;

// Keys that change the text of a text box. The first one turns the memo into
// a document; moving, selecting and copying never do.
bool ChangesText(const QKeyEvent* event) {
    // Tested ahead of the modifiers, because the usual shortcuts for both hold Ctrl, which the
    // test further down turns away.
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut))
        return true;
    // These keys carry no printable text, so the test at the end would miss them; they count
    // whatever modifiers are held.
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        break;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool alt = mods & Qt::AltModifier;
    // Ctrl+Alt is AltGr on some keyboards, which types characters.
    if ((ctrl != alt) || (mods & Qt::MetaModifier))
        return false;
    const QString text = event->text();
    // Escape and Tab carry control characters and function keys carry no text, so none of them
    // starts the document.
    return !text.isEmpty() && text.at(0).isPrint();
}

} // namespace

// The document that takes over at the user's first change. It leaves by Tab
// the way the memo does, and gives undo only what the user typed.
class Memo::Editor : public QPlainTextEdit {
public:
    explicit Editor(Memo* memo) : QPlainTextEdit(memo), memo_(memo) {}

protected:
    // Qt calls this for Tab inside the document. The search for the next widget runs from the
    // memo, since one starting at the document would meet the memo and its parts again.
    bool focusNextPrevChild(bool next) override { return memo_->LeaveByTab(next); }

private:
    Memo* memo_;
};

// Assistive technology reads the memo as a multi-line text, whether it still
// draws its lines or already holds the document.
class MemoAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit MemoAccessible(Memo* memo) : QAccessibleWidget(memo, QAccessible::EditableText) {}

    // Offers the text interface from this same object, so the caller gets a pointer it must not
    // delete; other types are left to the base class.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Value)
            return memo()->Text();
        return QAccessibleWidget::text(type);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.multiLine = true;
        s.editable = true;
        s.selectableText = true;
        return s;
    }

    // There is at most one selection, with index 0. Both results are zeroed first, so another
    // index or an empty selection still gives defined values.
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index != 0 || selectionCount() == 0)
            return;
        const auto [from, to] = Range();
        *start = from;
        *end = to;
    }
    int selectionCount() const override {
        const auto [from, to] = Range();
        return from != to ? 1 : 0;
    }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    // Drops the selection by putting anchor and cursor together where the cursor stands; the text
    // is left alone.
    void removeSelection(int) override { setCursorPosition(cursorPosition()); }
    // The start becomes the anchor and the end the cursor, so a start behind the end gives a
    // backward selection. The index is ignored, as there is only one selection to set.
    void setSelection(int, int start, int end) override {
        if (QPlainTextEdit* editor = memo()->editor_) {
            QTextCursor cursor = editor->textCursor();
            cursor.setPosition(start);
            cursor.setPosition(end, QTextCursor::KeepAnchor);
            editor->setTextCursor(cursor);
            return;
        }
        // The first call moves both ends to the start; the second keeps that anchor and moves only
        // the cursor. Swapped, the selection would collapse.
        memo()->SetCursorPosition(PositionOf(start));
        memo()->SetCursorPosition(PositionOf(end), true);
    }
    int cursorPosition() const override {
        if (const QPlainTextEdit* editor = memo()->editor_)
            return editor->textCursor().position();
        return OffsetOf(memo()->CursorPosition());
    }
    void setCursorPosition(int position) override { setSelection(0, position, position); }
    // Cuts from the whole text, so the offsets mean the same with and without the document.
    QString text(int start, int end) const override {
        return memo()->Text().mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(memo()->Text().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    // Scrolls by moving the cursor, which the memo then brings into view; a selection is lost on
    // the way.
    void scrollToSubstring(int start, int) override { setCursorPosition(start); }
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

private:
    Memo* memo() const { return static_cast<Memo*>(widget()); }

    // Gives the two ends in text order, smaller offset first, whichever way the selection was
    // made.
    std::pair<int, int> Range() const {
        if (const QPlainTextEdit* editor = memo()->editor_) {
            const QTextCursor cursor = editor->textCursor();
            return {cursor.selectionStart(), cursor.selectionEnd()};
        }
        const int a = OffsetOf(memo()->AnchorPosition());
        const int c = OffsetOf(memo()->CursorPosition());
        return {std::min(a, c), std::max(a, c)};
    }

    // Offsets count the characters of Text(), one for each line break.
    int OffsetOf(Memo::Position position) const {
        int offset = 0;
        for (int i = 0; i < position.line; ++i)
            offset += static_cast<int>(memo()->DisplayLine(i).size()) + 1;
        return offset + position.column;
    }
    Memo::Position PositionOf(int offset) const {
        const int count = memo()->ShownCount();
        for (int i = 0; i < count; ++i) {
            const int length = static_cast<int>(memo()->DisplayLine(i).size());
            if (offset <= length)
                return {i, std::max(offset, 0)};
            offset -= length + 1;
        }
        return {count, 0}; // clamped to the end by the memo
    }
};

namespace {

// Qt asks with the class names of an object, so the name decides whether the cast is valid. Null
// leaves the object to other factories; a returned interface belongs to Qt's accessibility cache.
QAccessibleInterface* MemoAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("platform::Memo") && object && object->isWidgetType())
        return new MemoAccessible(static_cast<Memo*>(object));
    return nullptr;
}

} // namespace

Memo::Memo(QWidget* parent) : QAbstractScrollArea(parent) {
    // A local static runs its initialiser once, so the factory is installed with the first memo
    // and not again for later ones.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&MemoAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    setFocusPolicy(Qt::StrongFocus);
    // Without this attribute, composed input would not reach inputMethodEvent, and such typing
    // could not start the document.
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    UpdateScrollBars();
}

Memo::~Memo() = default;

void Memo::ClearLines() {
    if (editor_) {
        // editor_ is emptied before the focus moves, so that focusInEvent takes the memo's own
        // path and does not hand the focus back to the document being dropped.
        QPlainTextEdit* editor = std::exchange(editor_, nullptr);
        // Asked before hiding, because a hidden widget loses the focus and the answer would then
        // be no.
        const bool focused = editor->hasFocus();
        editor->hide();
        // Deleted from the event loop and not at once, since this call may come from within one of
        // the document's own event handlers.
        editor->deleteLater();
        if (focused)
            setFocus(Qt::OtherFocusReason);
    }
    // The views point into the blocks, so they go first: the blocks behind them are freed or
    // written over from the start.
    lines_.clear();
    // One block stays for the next lines; a big run's others go.
    if (!blocks_.empty()) {
        blocks_.erase(blocks_.begin() + 1, blocks_.end());
        free_ = blocks_.front().data();
        blockFree_ = blocks_.front().size();
    }
    shown_ = 0;
    longest_ = 0;
    contentWidth_ = 0;
    anchor_ = cursor_ = Position{};
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    UpdateScrollBars();
    viewport()->update();
    Changed();
}

// Makes room for the views only; the blocks for the text itself are still taken as lines arrive.
void Memo::ReserveLines(std::size_t count) {
    lines_.reserve(count);
}

// Copies the bytes, so the caller's buffer may go right after the call. The line becomes part of
// the shown text when ShowNewLines runs.
void Memo::AppendLine(std::string_view line) {
    if (line.size() > blockFree_) {
        // A line longer than a block gets a block of its own; the rest of the
        // last block is given up.
        const std::size_t usual = blocks_.empty() ? kFirstBlockBytes : kBlockBytes;
        const BulkBlock& block = blocks_.emplace_back(std::max(usual, line.size()));
        free_ = block.data();
        blockFree_ = block.size();
    }
    char* at = free_;
    // An empty line needs no room and may come before there is a block; memcpy must not be given a
    // null pointer, even for zero bytes.
    if (!line.empty()) {
        std::memcpy(at, line.data(), line.size());
        free_ += line.size();
        blockFree_ -= line.size();
    }
    // The index of the line with the most bytes, the earliest one on a tie. The test for no lines
    // comes first because longest_ then points at nothing.
    if (lines_.empty() || line.size() > lines_[longest_].size())
        longest_ = lines_.size();
    lines_.emplace_back(at, line.size());
    // One queued call serves all the lines appended before the event loop runs again: a thousand
    // appends in a row cause one measuring and one repaint.
    if (!showQueued_) {
        showQueued_ = true;
        QMetaObject::invokeMethod(this, &Memo::ShowNewLines, Qt::QueuedConnection);
    }
}

// Splitting keeps empty parts: an empty text gives one empty line and "a\n" gives two lines.
// Showing at once lets Text() return the new text right away; the call queued by AppendLine then
// finds nothing left to do.
void Memo::SetText(const QString& text) {
    ClearLines();
    for (const QString& line : text.split(QLatin1Char('\n')))
        AppendLine(line.toStdString());
    ShowNewLines();
}

void Memo::ShowNewLines() {
    showQueued_ = false;
    // Also reached by a queued call whose lines were already shown directly or have been cleared
    // since.
    if (shown_ >= lines_.size())
        return;
    const std::size_t from = shown_;
    shown_ = lines_.size();
    if (editor_) {
        // Added text is no step the user could undo (switching undo off also
        // drops the steps before it, which would no longer fit the text).
        QTextDocument* doc = editor_->document();
        QString block;
        for (std::size_t i = from; i < shown_; ++i) {
            // The break comes before each line, because the insertion starts behind the document's
            // last character. The lines are gathered into one string so that the document is
            // changed only once.
            block += QLatin1Char('\n');
            block += DisplayLine(static_cast<int>(i));
        }
        doc->setUndoRedoEnabled(false);
        QTextCursor end(doc);
        end.movePosition(QTextCursor::End);
        end.insertText(block);
        doc->setUndoRedoEnabled(true);
    }
    // The line with the most bytes is nearly always the widest; the lines
    // that prove wider correct the width as they come into view.
    MeasureLine(static_cast<int>(longest_));
    UpdateScrollBars();
    viewport()->update();
    Changed();
}

QString Memo::Text() const {
    if (editor_)
        return editor_->toPlainText();
    QString text;
    for (int i = 0; i < ShownCount(); ++i) {
        if (i > 0)
            text += QLatin1Char('\n');
        text += DisplayLine(i);
    }
    return text;
}

QString Memo::SelectedText() const {
    if (editor_) {
        QString text = editor_->textCursor().selectedText();
        // A text cursor separates paragraphs with U+2029; the replacement gives the same line
        // breaks as the memo's own lines.
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        return text;
    }
    // A drag upwards leaves the cursor before the anchor, so the two are put in order first.
    const Position from = std::min(anchor_, cursor_);
    const Position to = std::max(anchor_, cursor_);
    QString text;
    for (int i = from.line; i <= to.line && i < ShownCount(); ++i) {
        const QString line = DisplayLine(i);
        const qsizetype start = i == from.line ? from.column : 0;
        const qsizetype end = i == to.line ? to.column : line.size();
        text += line.mid(start, end - start);
        if (i < to.line)
            text += QLatin1Char('\n');
    }
    return text;
}

void Memo::SelectAll() {
    if (editor_) {
        editor_->selectAll();
        return;
    }
    if (ShownCount() == 0)
        return;
    // Set directly and not through SetCursorPosition, which would scroll the view to the last
    // line.
    anchor_ = Position{};
    const int last = ShownCount() - 1;
    cursor_ = Position{last, static_cast<int>(DisplayLine(last).size())};
    viewport()->update();
}

void Memo::CopySelection() const {
    const QString text = SelectedText();
    // Copying with nothing selected leaves the clipboard as it was.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

// The common way for keys, mouse and assistive technology to move the cursor. Callers may pass a
// line or column out of range, as it is clamped here. Without keepAnchor the selection collapses.
// Once the document exists this does nothing, as the document has its own cursor.
void Memo::SetCursorPosition(Position position, bool keepAnchor) {
    if (editor_)
        return;
    cursor_ = Clamped(position);
    if (!keepAnchor)
        anchor_ = cursor_;
    EnsureCursorVisible();
    viewport()->update();
}

// Both scroll bars count in lines and not in pixels; the document's does so because it does not
// wrap.
int Memo::FirstVisibleLine() const {
    if (editor_)
        return editor_->verticalScrollBar()->value();
    return verticalScrollBar()->value();
}

// Converts the stored bytes anew on each call. The index must be that of a stored line, as it is
// not checked; with the document open, the result lacks the user's changes.
QString Memo::DisplayLine(int index) const {
    return ToDisplayLine(lines_[static_cast<std::size_t>(index)]);
}

int Memo::LineHeight() const {
    // The height a text document gives each line, so that the document that
    // typing makes shows the lines where they were.
    if (lineHeight_ == 0) {
        // Measured once and kept; 0 means not yet measured, and a font change sets it back to
        // that.
        QTextLayout layout(QStringLiteral("X"), font());
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        lineHeight_ = std::max(1, qCeil(line.height()));
    }
    return lineHeight_;
}

int Memo::FullRowsInView() const {
    // A row cut off at the bottom does not count: 100 pixels with 15-pixel lines give 96 / 15 = 6.
    // At least one row keeps the page step and the scrolling sensible in a tiny view.
    return std::max(1, (viewport()->height() - kMargin) / LineHeight());
}

// Puts the whole text on one unwrapped line, which is why callers can use lineAt(0), also for an
// empty text. Measuring, hit testing and painting share this, so their positions agree.
void Memo::LayOut(QTextLayout& layout, int index) const {
    layout.setText(DisplayLine(index));
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
}

Memo::Position Memo::PositionAt(const QPoint& point) const {
    if (ShownCount() == 0)
        return {};
    const int offset = point.y() - kMargin;
    // Above the first row counts as the line before it, so that a drag
    // upwards scrolls.
    const int row = offset < 0 ? -1 : offset / LineHeight();
    // The row may be -1 or lie far below the view; clamping turns a point outside the text into
    // the nearest line.
    const int line = std::clamp(FirstVisibleLine() + row, 0, ShownCount() - 1);
    QTextLayout layout;
    LayOut(layout, line);
    // Undoes the shift used in painting: the margin is taken off and the scrolled distance added.
    const qreal x = point.x() - kMargin + horizontalScrollBar()->value();
    return {line, layout.lineAt(0).xToCursor(x)};
}

Memo::Position Memo::Clamped(Position position) const {
    if (ShownCount() == 0)
        return {};
    const int line = std::clamp(position.line, 0, ShownCount() - 1);
    const int length = static_cast<int>(DisplayLine(line).size());
    return {line, std::clamp(position.column, 0, length)};
}

void Memo::MeasureLine(int index) {
    if (index < 0 || index >= ShownCount())
        return;
    QTextLayout layout;
    LayOut(layout, index);
    // The width only grows here, so measuring one line does not forget a wider one seen before.
    contentWidth_ = std::max(contentWidth_, qCeil(layout.lineAt(0).naturalTextWidth()));
}

void Memo::UpdateScrollBars() {
    const int rows = FullRowsInView();
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(0, std::max(0, ShownCount() - rows));
    vertical->setPageStep(rows);
    vertical->setSingleStep(1);
    QScrollBar* horizontal = horizontalScrollBar();
    const int width = viewport()->width();
    // Room for the cursor behind the widest line.
    horizontal->setRange(0, std::max(0, contentWidth_ + 2 * kMargin + 1 - width));
    horizontal->setPageStep(width);
    horizontal->setSingleStep(std::max(1, fontMetrics().averageCharWidth() * 2));
}

void Memo::EnsureCursorVisible() {
    if (ShownCount() == 0)
        return;
    const int first = verticalScrollBar()->value();
    const int rows = FullRowsInView();
    if (cursor_.line < first)
        verticalScrollBar()->setValue(cursor_.line);
    else if (cursor_.line >= first + rows)
        verticalScrollBar()->setValue(cursor_.line - rows + 1);

    QTextLayout layout;
    LayOut(layout, cursor_.line);
    const int width = qCeil(layout.lineAt(0).naturalTextWidth());
    // The range has to grow before the value is set, because a scroll bar cuts a value to its
    // range. The line may not have been measured yet.
    if (width > contentWidth_) {
        contentWidth_ = width;
        UpdateScrollBars();
    }
    const int x = qRound(layout.lineAt(0).cursorToX(cursor_.column));
    const int left = horizontalScrollBar()->value();
    // In a view 200 pixels wide this is 191. A cursor at 250 then scrolls to 59, which is also the
    // maximum for a 250-pixel line: 250 + 9 - 200.
    const int visible = std::max(1, viewport()->width() - 2 * kMargin - 1);
    if (x < left)
        horizontalScrollBar()->setValue(x);
    else if (x > left + visible)
        horizontalScrollBar()->setValue(x - visible);
}

void Memo::paintEvent(QPaintEvent*) {
    if (editor_)
        return; // the document covers the lines
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const int height = LineHeight();
    const int first = verticalScrollBar()->value();
    // The extra row covers the one cut off at the bottom edge; the count of lines limits both, and
    // an empty memo gives -1, so nothing is drawn.
    const int last = std::min(ShownCount() - 1, first + viewport()->height() / height + 1);
    const qreal left = kMargin - horizontalScrollBar()->value();
    const Position from = std::min(anchor_, cursor_);
    const Position to = std::max(anchor_, cursor_);
    const bool selecting = from != to;
    QTextLayout::FormatRange selected;
    selected.format.setBackground(palette().brush(QPalette::Highlight));
    selected.format.setForeground(palette().brush(QPalette::HighlightedText));
    bool wider = false;
    for (int i = first; i <= last; ++i) {
        QTextLayout layout;
        LayOut(layout, i);
        const QTextLine line = layout.lineAt(0);
        const int width = qCeil(line.naturalTextWidth());
        if (width > contentWidth_) {
            contentWidth_ = width;
            wider = true;
        }
        const QPointF at(left, kMargin + (i - first) * height);
        QList<QTextLayout::FormatRange> selections;
        if (selecting && i >= from.line && i <= to.line) {
            // The first line starts at the selection's column and the others at 0; the last ends
            // at its column and the others at their full length.
            selected.start = i == from.line ? from.column : 0;
            selected.length = (i == to.line ? to.column : static_cast<int>(layout.text().size())) -
                              selected.start;
            selections << selected;
            // A selected line break shows as a blank's width of highlight.
            if (i < to.line)
                painter.fillRect(QRectF(at.x() + line.naturalTextWidth(), at.y(),
                                        fontMetrics().horizontalAdvance(QLatin1Char(' ')), height),
                                 palette().brush(QPalette::Highlight));
        }
        layout.draw(&painter, at, selections);
        if (i == cursor_.line && hasFocus())
            layout.drawCursor(&painter, at, cursor_.column);
    }
    // Left until all rows are drawn, since they share one horizontal offset worked out before the
    // loop.
    if (wider)
        UpdateScrollBars();
}

void Memo::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
    // The document covers the whole memo, scroll bars included, and has no layout to resize it.
    if (editor_)
        editor_->setGeometry(rect());
}

void Memo::scrollContentsBy(int, int) {
    // Vertical values are lines and not pixels, so the view is repainted from the new values
    // instead of being shifted.
    viewport()->update();
}

// Needs at least one shown line, since End reads the last one. Moves past the first or last line
// are not stopped here; SetCursorPosition clamps them, and cuts the column to a shorter line.
void Memo::MoveCursor(QKeyEvent* event) {
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool toEdge = event->modifiers() & Qt::ControlModifier;
    Position to = cursor_;
    const int last = ShownCount() - 1;
    switch (event->key()) {
    case Qt::Key_Up:
        --to.line;
        break;
    case Qt::Key_Down:
        ++to.line;
        break;
    case Qt::Key_PageUp:
        to.line -= FullRowsInView();
        break;
    case Qt::Key_PageDown:
        to.line += FullRowsInView();
        break;
    case Qt::Key_Home:
        to = toEdge ? Position{} : Position{to.line, 0};
        break;
    case Qt::Key_End:
        to = toEdge ? Position{last, static_cast<int>(DisplayLine(last).size())}
                    : Position{to.line, static_cast<int>(DisplayLine(to.line).size())};
        break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        QTextLayout layout;
        LayOut(layout, to.line);
        const bool right = event->key() == Qt::Key_Right;
        const int length = static_cast<int>(layout.text().size());
        // A line break counts as one step: right from the end of a line goes to the start of the
        // next, left from column 0 to the end of the one before.
        if (right && to.column >= length && to.line < last) {
            to = {to.line + 1, 0};
        } else if (!right && to.column == 0 && to.line > 0) {
            to = {to.line - 1, static_cast<int>(DisplayLine(to.line - 1).size())};
        } else {
            // The layout finds the next stop, so a character made of several code units is crossed
            // in one step; with Ctrl it moves by words.
            const auto mode = toEdge ? QTextLayout::SkipWords : QTextLayout::SkipCharacters;
            to.column = right ? layout.nextCursorPosition(to.column, mode)
                              : layout.previousCursorPosition(to.column, mode);
        }
        break;
    }
    default:
        return;
    }
    SetCursorPosition(to, extend);
}

// Needs the document to exist; callers that may come first call StartEditing before this.
void Memo::Forward(QEvent* event) {
    // What the document ignores comes back to the memo, its parent: that copy
    // goes on to the window, not round again.
    if (forwarding_) {
        event->ignore();
        return;
    }
    forwarding_ = true;
    const std::unique_ptr<QEvent> copy(event->clone());
    QCoreApplication::sendEvent(editor_, copy.get());
    forwarding_ = false;
    // The document's verdict is carried back to the original event, so a key it did not use can
    // still act in the window.
    event->setAccepted(copy->isAccepted());
}

void Memo::keyPressEvent(QKeyEvent* event) {
    // The second test catches a key the document ignored, which climbs to the memo while it is
    // still being sent.
    if (editor_ || forwarding_) {
        Forward(event);
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (ShownCount() > 0)
            MoveCursor(event);
        return;
    default:
        break;
    }
    // The key that creates the document is then passed on to it, so the first typed character is
    // not lost.
    if (ChangesText(event)) {
        StartEditing();
        Forward(event);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void Memo::inputMethodEvent(QInputMethodEvent* event) {
    // An event with neither finished nor half-composed text changes nothing and must not turn the
    // memo into a document.
    if (event->commitString().isEmpty() && event->preeditString().isEmpty()) {
        event->ignore();
        return;
    }
    StartEditing();
    Forward(event);
}

void Memo::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    SetCursorPosition(PositionAt(event->position().toPoint()),
                      event->modifiers() & Qt::ShiftModifier);
}

void Memo::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // Kept for the timer, which goes on with this point while the mouse rests.
    dragPoint_ = event->position().toPoint();
    SetCursorPosition(PositionAt(dragPoint_), true);
    // Held above or below the lines, the selection goes on growing, as in
    // any text box, without the mouse having to move.
    if (viewport()->rect().contains(dragPoint_))
        dragTimer_.stop();
    else if (!dragTimer_.isActive())
        dragTimer_.start(50, this);
}

void Memo::mouseReleaseEvent(QMouseEvent* event) {
    dragTimer_.stop();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (event->button() == Qt::LeftButton && anchor_ != cursor_ && clipboard->supportsSelection())
        clipboard->setText(SelectedText(), QClipboard::Selection);
}

void Memo::timerEvent(QTimerEvent* event) {
    if (event->timerId() != dragTimer_.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    // Stops if the button is up without a release having arrived here, or if the document has
    // taken over and the memo's cursor no longer counts.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton) || editor_) {
        dragTimer_.stop();
        return;
    }
    SetCursorPosition(PositionAt(dragPoint_), true);
}

void Memo::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click selects the line: the unit the memo's lines are made of.
    if (event->button() != Qt::LeftButton || ShownCount() == 0)
        return;
    const Position at = PositionAt(event->position().toPoint());
    // The first call sets the anchor at the line's start, the second stretches to its end; the
    // line break is not part of the selection.
    SetCursorPosition({at.line, 0});
    SetCursorPosition({at.line, static_cast<int>(DisplayLine(at.line).size())}, true);
}

void Memo::contextMenuEvent(QContextMenuEvent* event) {
    // The entries and their texts are those of the document's own menu.
    QMenu menu(this);
    // Context and source text must match Qt's own exactly, or the lookup finds no translation and
    // the English text shows. What follows the tab is shown as the shortcut, while the key itself
    // is handled in keyPressEvent.
    QAction* copy = menu.addAction(
        QCoreApplication::translate("QWidgetTextControl", "&Copy") + QLatin1Char('\t') +
            QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText),
        this, [this] { CopySelection(); });
    copy->setEnabled(anchor_ != cursor_);
    menu.addSeparator();
    QAction* all = menu.addAction(
        QCoreApplication::translate("QWidgetTextControl", "Select All") + QLatin1Char('\t') +
            QKeySequence(QKeySequence::SelectAll).toString(QKeySequence::NativeText),
        this, [this] { SelectAll(); });
    all->setEnabled(ShownCount() > 0);
    menu.exec(event->globalPos());
}

void Memo::focusInEvent(QFocusEvent* event) {
    if (editor_) {
        // Focus given to the memo from outside goes on to the document, which takes the typing.
        editor_->setFocus(event->reason());
        return;
    }
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void Memo::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void Memo::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        lineHeight_ = 0;
        // Set to 0 first because measuring only ever raises it; the old font's width would
        // otherwise stay after a change to a smaller one.
        contentWidth_ = 0;
        MeasureLine(static_cast<int>(longest_));
        UpdateScrollBars();
        viewport()->update();
    }
}

// Walks the focus chain from the memo to the next widget that takes Tab, is visible and enabled,
// and has no focus proxy. Returns false when the walk comes full circle.
bool Memo::LeaveByTab(bool next) {
    QWidget* candidate = this;
    for (;;) {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (candidate == this)
            return false;
        // Passes over the memo's own parts, such as the viewport, the scroll bars and the
        // document; otherwise Tab would stay inside.
        if (isAncestorOf(candidate))
            continue;
        if ((candidate->focusPolicy() & Qt::TabFocus) && candidate->isVisibleTo(window()) &&
            candidate->isEnabled() && !candidate->focusProxy()) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
}

void Memo::StartEditing() {
    if (editor_)
        return;
    // Brings in lines still waiting for their queued call, so that the document starts with all of
    // them.
    ShowNewLines();
    auto* editor = new Editor(this);
    editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    editor->setWordWrapMode(QTextOption::NoWrap);
    editor->setHorizontalScrollBarPolicy(horizontalScrollBarPolicy());
    editor->setVerticalScrollBarPolicy(verticalScrollBarPolicy());
    editor->setTabChangesFocus(true);
    // Built once, with undo off: the lines are not the user's to undo.
    QTextDocument* doc = editor->document();
    doc->setUndoRedoEnabled(false);
    // editor_ must still be null here: Text() would otherwise read the new, empty document instead
    // of the stored lines.
    editor->setPlainText(Text());
    doc->setUndoRedoEnabled(true);
    const auto offset = [doc](Position p) {
        return doc->findBlockByNumber(p.line).position() + p.column;
    };
    QTextCursor cursor(doc);
    cursor.setPosition(offset(anchor_));
    cursor.setPosition(offset(cursor_), QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    editor->setGeometry(rect());
    // Read before the document is shown and focused, so that a memo without the focus does not
    // take it from another widget.
    const bool focused = hasFocus();
    editor_ = editor;
    setTabOrder(this, editor);
    editor->show();
    // Vertical values are lines on both sides, so the same number keeps the same line on top when
    // the document takes over.
    editor->verticalScrollBar()->setValue(verticalScrollBar()->value());
    editor->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
    if (focused)
        editor->setFocus(Qt::OtherFocusReason);
}

void Memo::Changed() {
    // Without assistive technology listening, the event is not even built, which keeps frequent
    // appends cheap.
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(this, QAccessible::VisibleDataChanged);
    QAccessible::updateAccessibility(&event);
}

} // namespace platform

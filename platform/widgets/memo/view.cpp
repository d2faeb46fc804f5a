// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/memo/view.h"

#include "platform/widgets/memo/memo.h"

#include "platform/widgets/display.h"
#include "platform/widgets/text_attributes.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

namespace {

// The width guesses are in 1/64 pixel, so that the loop over a line's bytes
// adds integers.
constexpr qreal kGuessUnit = 64;

} // namespace

// Turns paint, key, mouse and timer events into drawing and cursor moves over the shown lines,
// keeping no layout between calls: LayOut builds a line's layout afresh wherever a width, an x or
// a column is needed. The scroll bars hold the view's place, the vertical one in lines and the
// horizontal one in pixels. The selection is the stretch between anchor_ and cursor_, and is empty
// when they are equal. Mouse points become text positions through PositionAt, keys go through
// MoveCursor, and both end in SetCursorPosition. contentWidth_ grows as wider lines are met, and
// UpdateScrollBars must follow for the horizontal range to match.
int Memo::FirstVisibleLine() const {
    return verticalScrollBar()->value();
}

int Memo::LineHeight() const {
    // The height a text document gives a line in the memo's font, as in any
    // text box, until a line drawn with taller fonts (a fallback font's
    // glyphs) makes every row as tall as that line needs.
    if (lineHeight_ == 0) {
        QTextLayout layout(QStringLiteral("X"), font());
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        rowAscent_ = line.ascent();
        rowDescent_ = line.descent();
        lineHeight_ = std::max(1, qCeil(line.height()));
    }
    return lineHeight_;
}

bool Memo::FitRow(const QTextLine& line) const {
    LineHeight();
    if (line.ascent() <= rowAscent_ && line.descent() <= rowDescent_)
        return false;
    rowAscent_ = std::max(rowAscent_, line.ascent());
    rowDescent_ = std::max(rowDescent_, line.descent());
    const int height = std::max(lineHeight_, qCeil(rowAscent_ + rowDescent_));
    const bool taller = height != lineHeight_;
    lineHeight_ = height;
    return taller;
}

qreal Memo::BaselineShift(const QTextLine& line) const {
    LineHeight();
    return rowAscent_ - line.ascent();
}

// Counts the rows that fit whole below the top margin, and at least 1, so that page moves still
// advance in a tiny view. With a viewport 100 high and lines of 16, (100 - 4) / 16 gives 6.
int Memo::FullRowsInView() const {
    return std::max(1, (viewport()->height() - kMemoMargin) / LineHeight());
}

// Leaves `layout` holding one unwrapped line, which callers read as lineAt(0). `index` is a shown
// row and must be in range. A layout may be passed in again for another line, as Vertical does,
// since text and font are set anew.
void Memo::LayOut(QTextLayout& layout, int index) const {
    layout.setText(DisplayLine(index));
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    // Keeps the shaped text after endLayout, so that the width, cursor and draw calls that follow
    // can use it.
    layout.setCacheEnabled(true);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
}

// The nearest text position to a viewport point; a point beyond the lines is clamped to the first
// or last shown line. The result is the default position when no line is shown.
Memo::Position Memo::PositionAt(const QPoint& point) const {
    if (ShownCount() == 0)
        return {};
    const int offset = point.y() - kMemoMargin;
    // Above the first row counts as the line before it, so that a drag
    // upwards scrolls.
    const int row = offset < 0 ? -1 : offset / LineHeight();
    const int line = std::clamp(FirstVisibleLine() + row, 0, ShownCount() - 1);
    QTextLayout layout;
    LayOut(layout, line);
    const qreal x = point.x() - kMemoMargin + horizontalScrollBar()->value();
    return {line, layout.lineAt(0).xToCursor(x)};
}

void Memo::MeasureLine(int index) {
    if (index < 0 || index >= ShownCount())
        return;
    QTextLayout layout;
    LayOut(layout, index);
    contentWidth_ = std::max(contentWidth_, qCeil(layout.lineAt(0).naturalTextWidth()));
    FitRow(layout.lineAt(0));
}

std::int64_t Memo::GuessWidth(std::string_view line) {
    if (byteAdvances_.empty()) {
        const QFontMetricsF metrics(font());
        byteAdvances_.assign(256, 0);
        for (int c = 0x20; c < 0x7F; ++c)
            byteAdvances_[static_cast<std::size_t>(c)] =
                qRound(metrics.horizontalAdvance(QLatin1Char(static_cast<char>(c))) * kGuessUnit);
        // A byte shown as an escape, \xNN.
        escapeAdvance_ = qRound(metrics.horizontalAdvance(QStringLiteral("\\xDD")) * kGuessUnit);
    }
    // Nearly every name is printable ASCII: its advances come from a table,
    // and a byte outside it has none there.
    std::int64_t width = 0;
    std::optional<QFontMetricsF> metrics; // only for a character not met before
    for (std::size_t i = 0; i < line.size();) {
        const auto lead = static_cast<unsigned char>(line[i]);
        if (const int advance = byteAdvances_[lead]; advance != 0) {
            width += advance;
            ++i;
            continue;
        }
        // Any other byte begins a character of UTF-8, whose advance is taken
        // once per font, with the fallback font that draws it; or it is shown
        // as an escape, as are the control characters and line breaks.
        const std::size_t length = ValidSequenceLength(line, i);
        if (length <= 1) {
            width += escapeAdvance_;
            ++i;
            continue;
        }
        char32_t c = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        for (std::size_t k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(line[i + k]) & 0x3F);
        i += length;
        if (EscapedInLine(c)) {
            width += escapeAdvance_ * 3 / 2; // \uNNNN
            continue;
        }
        auto known = advances_.constFind(c);
        if (known == advances_.constEnd()) {
            // Between joiners an Arabic letter takes the narrow form it has
            // inside a word, not its far wider form alone; a mark takes
            // none; other characters are as they are.
            static const QString joiner(QChar(0x200D));
            if (!metrics)
                metrics.emplace(font());
            const QString joined = joiner + QString::fromUcs4(&c, 1) + joiner;
            known = advances_.insert(c, qRound((metrics->horizontalAdvance(joined) -
                                                metrics->horizontalAdvance(joiner + joiner)) *
                                               kGuessUnit));
        }
        width += *known;
    }
    return width;
}

void Memo::MeasureLikelyWidest(std::size_t from) {
    // Bytes tell little of a line's width (three of them are a wide CJK
    // character, two a narrow Hebrew letter): the guesses find the widest
    // line, and a few beside it where kerning and shaping might decide.
    // Lines that still prove wider correct the width as they come into view.
    constexpr std::size_t kMeasured = 8;
    std::vector<std::pair<std::int64_t, std::size_t>> widest; // the largest guesses, smallest first
    widest.reserve(kMeasured + 1);
    for (std::size_t i = from; i < lines_.Size(); ++i) {
        const std::int64_t guess = GuessWidth(lines_[i]);
        if (widest.size() == kMeasured && guess <= widest.front().first)
            continue;
        // One line of each guess: copies of one name would fill every place.
        const auto place = std::lower_bound(widest.begin(), widest.end(), std::pair(guess, i));
        if (place != widest.begin() && std::prev(place)->first == guess)
            continue;
        widest.insert(place, std::pair(guess, i));
        if (widest.size() > kMeasured)
            widest.erase(widest.begin());
    }
    for (const auto& [guess, index] : widest)
        MeasureLine(shownLines_.RowOf(index));
}

// Derives both ranges from the line count, contentWidth_ and the viewport's size, so it has to run
// after a change to one of these. If a bar starts or stops being needed, the scroll area is asked
// to lay itself out again.
void Memo::UpdateScrollBars() {
    const int rows = FullRowsInView();
    QScrollBar* vertical = verticalScrollBar();
    QScrollBar* horizontal = horizontalScrollBar();
    const auto scrolls = [](const QScrollBar* bar) { return bar->minimum() < bar->maximum(); };
    // Read before the ranges are set, as the comparison at the end needs the state from before.
    const bool verticalScrolled = scrolls(vertical);
    const bool horizontalScrolled = scrolls(horizontal);
    vertical->setRange(0, std::max(0, ShownCount() - rows));
    vertical->setPageStep(rows);
    vertical->setSingleStep(1);
    const int width = viewport()->width();
    // Room for the cursor behind the widest line.
    horizontal->setRange(0, std::max(0, contentWidth_ + 2 * kMemoMargin + 1 - width));
    horizontal->setPageStep(width);
    horizontal->setSingleStep(std::max(1, fontMetrics().averageCharWidth() * 2));
    // A bar shown always (or never) keeps its place whatever its range,
    // unless the style shows it only while it scrolls. Queued, as the scroll
    // area itself does it: this also runs from inside a resize of the
    // viewport, which that layout causes.
    const auto rangeMatters = [this](const QScrollBar* bar, Qt::ScrollBarPolicy policy) {
        return policy == Qt::ScrollBarAsNeeded ||
               (policy == Qt::ScrollBarAlwaysOn &&
                style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, bar));
    };
    // A layout is requested only when a bar goes from nothing to scroll to something, or back. A
    // range that merely grows or shrinks changes no bar's visibility.
    if ((scrolls(vertical) != verticalScrolled &&
         rangeMatters(vertical, verticalScrollBarPolicy())) ||
        (scrolls(horizontal) != horizontalScrolled &&
         rangeMatters(horizontal, horizontalScrollBarPolicy())))
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

void Memo::EnsureVisible(Position position) {
    if (ShownCount() == 0)
        return;
    QTextLayout layout;
    LayOut(layout, position.line);
    const int width = qCeil(layout.lineAt(0).naturalTextWidth());
    const bool taller = FitRow(layout.lineAt(0));
    if (width > contentWidth_ || taller) {
        contentWidth_ = std::max(contentWidth_, width);
        UpdateScrollBars();
    }
    const int first = verticalScrollBar()->value();
    const int rows = FullRowsInView();
    if (position.line < first)
        verticalScrollBar()->setValue(position.line);
    else if (position.line >= first + rows)
        verticalScrollBar()->setValue(position.line - rows + 1);

    const int x = qRound(layout.lineAt(0).cursorToX(position.column));
    const int left = horizontalScrollBar()->value();
    const int visible = std::max(1, viewport()->width() - 2 * kMemoMargin - 1);
    if (x < left)
        horizontalScrollBar()->setValue(x);
    else if (x > left + visible)
        horizontalScrollBar()->setValue(x - visible);
}

void Memo::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const int first = verticalScrollBar()->value();
    // The lines in view laid out first: a taller one makes every row taller
    // before any is drawn, and then fewer lines are in view.
    std::vector<std::unique_ptr<QTextLayout>> layouts;
    bool taller = false;
    int last = first - 1;
    for (bool grew = true; grew;) {
        grew = false;
        last = std::min(ShownCount() - 1, first + viewport()->height() / LineHeight() + 1);
        while (first + static_cast<int>(layouts.size()) <= last) {
            auto& layout = layouts.emplace_back(std::make_unique<QTextLayout>());
            LayOut(*layout, first + static_cast<int>(layouts.size()) - 1);
            grew |= FitRow(layout->lineAt(0));
        }
        taller |= grew;
    }
    const int height = LineHeight();
    const qreal left = kMemoMargin - horizontalScrollBar()->value();
    const Position from = std::min(anchor_, cursor_);
    const Position to = std::max(anchor_, cursor_);
    const bool selecting = from != to;
    const QBrush highlight = palette().brush(QPalette::Highlight);
    // The selection's text in its colour; its background fills the whole
    // row, so that rows of a taller line's height show no gap between them.
    QTextLayout::FormatRange selected;
    selected.format.setForeground(palette().brush(QPalette::HighlightedText));
    bool wider = false;
    for (int i = first; i <= last; ++i) {
        QTextLayout& layout = *layouts[static_cast<std::size_t>(i - first)];
        const QTextLine line = layout.lineAt(0);
        const int width = qCeil(line.naturalTextWidth());
        if (width > contentWidth_) {
            contentWidth_ = width;
            wider = true;
        }
        const qreal top = kMemoMargin + (i - first) * height;
        const QPointF at(left, top + BaselineShift(line));
        QList<QTextLayout::FormatRange> selections;
        if (selecting && i >= from.line && i <= to.line) {
            selected.start = i == from.line ? from.column : 0;
            selected.length = (i == to.line ? to.column : static_cast<int>(layout.text().size())) -
                              selected.start;
            selections << selected;
            if (selected.length > 0) {
                for (const QGlyphRun& run : layout.glyphRuns(selected.start, selected.length)) {
                    const QRectF box = run.boundingRect();
                    painter.fillRect(QRectF(left + box.left(), top, box.width(), height),
                                     highlight);
                }
            }
            // A selected line break shows as a blank's width of highlight.
            if (i < to.line)
                painter.fillRect(QRectF(left + line.naturalTextWidth(), top,
                                        fontMetrics().horizontalAdvance(QLatin1Char(' ')), height),
                                 highlight);
        }
        layout.draw(&painter, at, selections);
        if (i == cursor_.line && hasFocus() && cursorOn_)
            layout.drawCursor(&painter, at, cursor_.column);
    }
    if (wider || taller)
        UpdateScrollBars();
}

// The number of full rows and the visible width both come from the viewport, so the ranges and
// page steps are computed again.
void Memo::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

// The deltas are not used: the vertical one counts lines, not pixels, and paintEvent reads the
// bars' new values itself.
void Memo::scrollContentsBy(int, int) {
    viewport()->update();
}

Memo::Position Memo::Neighbour(Position from, bool onward, bool word) const {
    if (ShownCount() == 0)
        return from;
    const int length = static_cast<int>(DisplayLine(from.line).size());
    if (onward && from.column >= length)
        return from.line < ShownCount() - 1 ? Position{from.line + 1, 0} : from;
    if (!onward && from.column == 0)
        return from.line > 0
                   ? LineEnd(from.line - 1)
                   : from;
    QTextLayout layout;
    LayOut(layout, from.line);
    const auto mode = word ? QTextLayout::SkipWords : QTextLayout::SkipCharacters;
    return {from.line, onward ? layout.nextCursorPosition(from.column, mode)
                              : layout.previousCursorPosition(from.column, mode)};
}

Memo::Position Memo::Vertical(int lines, bool extend) {
    const int last = ShownCount() - 1;
    const int line = cursor_.line + lines;
    // Selecting a line up from the first line, or down from the last, takes
    // in the rest of it, as in a text box.
    if (extend && (lines == -1 || lines == 1) && (line < 0 || line > last)) {
        verticalX_ = -1;
        return line < 0 ? Position{}
                        : LineEnd(last);
    }
    QTextLayout layout;
    if (verticalX_ < 0) {
        LayOut(layout, cursor_.line);
        verticalX_ = layout.lineAt(0).cursorToX(cursor_.column);
    }
    const int target = std::clamp(line, 0, last);
    // Nowhere to go: the cursor stays, not at another place drawn at its x
    // (where runs of both directions meet, two places are).
    if (target == cursor_.line)
        return cursor_;
    LayOut(layout, target);
    return {target, layout.lineAt(0).xToCursor(verticalX_)};
}

void Memo::MoveCursor(QKeyEvent* event) {
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool toEdge = event->modifiers() & Qt::ControlModifier;
    Position to = cursor_;
    const int last = ShownCount() - 1;
    const int key = event->key();
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const int rows = FullRowsInView();
        const int lines = key == Qt::Key_Up     ? -1
                          : key == Qt::Key_Down ? 1
                          : key == Qt::Key_PageUp ? -rows
                                                  : rows;
        to = Vertical(lines, extend);
        // Nowhere to go keeps a selection, as in a text box.
        if (to == cursor_ && !extend)
            return;
        // The x outlives the move, for the next vertical one.
        const qreal x = verticalX_;
        SetCursorPosition(to, extend);
        verticalX_ = x;
        return;
    }
    case Qt::Key_Home:
        to = toEdge ? Position{} : Position{to.line, 0};
        break;
    case Qt::Key_End:
        to = toEdge ? LineEnd(last)
                    : LineEnd(to.line);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // As in a text box, the keys move in the text's order, and in a line
        // written right to left Right moves back in it and Left on, whatever
        // runs the line holds.
        const bool onward = (key == Qt::Key_Right) != WrittenRightToLeft(DisplayLine(to.line));
        // A character to the side drops a selection at its start or end.
        if (anchor_ != cursor_ && !extend && !toEdge)
            to = onward ? std::max(anchor_, cursor_) : std::min(anchor_, cursor_);
        else
            to = Neighbour(to, onward, toEdge);
        break;
    }
    default:
        return;
    }
    SetCursorPosition(to, extend);
}

// Tries the standard shortcuts first, then cursor keys, then editing, and hands to the scroll area
// what none of them took. The order matters, since a key taken early does not reach EditByKey.
void Memo::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
        OfferPrimarySelection();
        return;
    }
    const bool control = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Ctrl with Up or Down scrolls by a line and leaves the cursor.
        if (control) {
            verticalScrollBar()->triggerAction(event->key() == Qt::Key_Up
                                                   ? QAbstractSlider::SliderSingleStepSub
                                                   : QAbstractSlider::SliderSingleStepAdd);
            return;
        }
        [[fallthrough]];
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
        // With no lines the key is still taken, so that the scroll area does not scroll on it, but
        // MoveCursor, which needs a line, is not called.
        if (ShownCount() > 0) {
            MoveCursor(event);
            OfferPrimarySelection();
        }
        return;
    default:
        break;
    }
    if (EditByKey(event))
        return;
    QAbstractScrollArea::keyPressEvent(event);
}

// A left press places the cursor, or extends the selection with Shift. It also recognises a triple
// click, which arrives as an ordinary press while the timer from mouseDoubleClickEvent runs and
// near the point stored there.
void Memo::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::MiddleButton) {
        event->accept(); // the paste comes at the release, as in a text box
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // The third click of three selects the line the double click was in,
    // and its line break.
    if (tripleClickTimer_.isActive() &&
        (point - tripleClickPoint_).manhattanLength() < QApplication::startDragDistance()) {
        tripleClickTimer_.stop();
        if (ShownCount() == 0)
            return;
        const int line = cursor_.line;
        SetCursorPosition({line, 0});
        const bool last = line == ShownCount() - 1;
        SetCursorPosition(last ? LineEnd(line)
                               : Position{line + 1, 0},
                          true);
        return;
    }
    SetCursorPosition(PositionAt(point), event->modifiers() & Qt::ShiftModifier);
}

void Memo::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // Kept for timerEvent, which repeats the move with this point while the mouse is still outside
    // the viewport.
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
    if (event->button() == Qt::LeftButton)
        OfferPrimarySelection();
    else if (event->button() == Qt::MiddleButton)
        PasteSelectionAt(event->position().toPoint());
}

// Returns before moving the cursor on platforms without a primary selection, so a middle click
// changes nothing there.
void Memo::PasteSelectionAt(const QPoint& point) {
    // The X11 primary selection goes in where the middle button was let go,
    // as the user's change.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        return;
    SetCursorPosition(PositionAt(point));
    const QString text = clipboard->text(QClipboard::Selection);
    if (!text.isEmpty())
        InsertText(text);
}

// Serves three timers told apart by id: the cursor's blinking, the time allowed for a third click,
// and the drag repeat. Other ids go to the scroll area.
void Memo::timerEvent(QTimerEvent* event) {
    if (event->timerId() == blinkTimer_.timerId()) {
        cursorOn_ = !cursorOn_;
        UpdateCursorLine();
        return;
    }
    // The time for a third click has run out; stopping the timer makes its first timeout the last.
    if (event->timerId() == tripleClickTimer_.timerId()) {
        tripleClickTimer_.stop();
        return;
    }
    if (event->timerId() != dragTimer_.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    // Ends the repeat also when the button is already up but no release event has stopped the
    // timer.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        dragTimer_.stop();
        return;
    }
    // The point has not changed, but the lines under it may have scrolled. Held above the view, it
    // maps to the line before the top one, so the selection can go on growing with each tick.
    SetCursorPosition(PositionAt(dragPoint_), true);
}

void Memo::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click selects the word, with the bounds a text document
    // gives it; a third click soon after selects the line.
    if (event->button() != Qt::LeftButton || ShownCount() == 0)
        return;
    const Position at = PositionAt(event->position().toPoint());
    SetCursorPosition(at);
    const QString line = DisplayLine(at.line);
    if (!line.isEmpty()) {
        // The document holds just this line, so its positions serve directly as columns. The
        // word's start becomes the anchor and its end the cursor.
        QTextDocument document(line);
        QTextCursor word(&document);
        word.setPosition(at.column);
        word.select(QTextCursor::WordUnderCursor);
        SetCursorPosition({at.line, word.anchor()});
        SetCursorPosition({at.line, word.position()}, true);
        OfferPrimarySelection();
    }
    // Done for an empty line too, so that a third click can still select it together with its
    // break.
    tripleClickPoint_ = event->position().toPoint();
    tripleClickTimer_.start(QApplication::doubleClickInterval(), this);
}

void Memo::contextMenuEvent(QContextMenuEvent* event) {
    // The menu of a text box: its entries, names, icons and texts are those
    // of a Qt text box's own menu, so that Qt's translation of them shows.
    QMenu menu(this);
    // Adds one entry and returns its action, which belongs to the menu, for the caller to connect.
    // The shortcut is only shown as text after a tab, not registered with the action.
    const auto add = [&](const char* text, QKeySequence::StandardKey key, const char* name,
                         bool enabled) {
        QString label = QCoreApplication::translate("QWidgetTextControl", text);
        if (key != QKeySequence::UnknownKey)
            label += QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText);
        QAction* entry = menu.addAction(label);
        entry->setObjectName(QLatin1String(name));
        // The select-all entry's object name differs from its theme icon's name, so that one is
        // mapped; the others use the same name for both.
        const QIcon icon = QIcon::fromTheme(
            QLatin1String(std::strcmp(name, "select-all") == 0 ? "edit-select-all" : name));
        if (!icon.isNull())
            entry->setIcon(icon);
        entry->setEnabled(enabled);
        return entry;
    };
    const bool selected = anchor_ != cursor_;
    // What a text box can paste: text that is not empty.
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    // The clipboard may offer no MIME data at all, so the pointer is tested first.
    const bool pastable = clipboard && clipboard->hasText() && !clipboard->text().isEmpty();
    connect(add("&Undo", QKeySequence::Undo, "edit-undo", IsUndoAvailable()), &QAction::triggered,
            this, &Memo::Undo);
    connect(add("&Redo", QKeySequence::Redo, "edit-redo", IsRedoAvailable()), &QAction::triggered,
            this, &Memo::Redo);
    menu.addSeparator();
    connect(add("Cu&t", QKeySequence::Cut, "edit-cut", selected), &QAction::triggered, this,
            &Memo::Cut);
    connect(add("&Copy", QKeySequence::Copy, "edit-copy", selected), &QAction::triggered, this,
            [this] { CopySelection(); });
    connect(add("&Paste", QKeySequence::Paste, "edit-paste", pastable), &QAction::triggered, this,
            &Memo::Paste);
    connect(add("Delete", QKeySequence::UnknownKey, "edit-delete", selected), &QAction::triggered,
            this, [this] { DeleteTo(cursor_, MemoEditKind::Other); });
    menu.addSeparator();
    connect(add("Select All", QKeySequence::SelectAll, "select-all",
                ShownCount() > 1 || (ShownCount() == 1 && !DisplayLine(0).isEmpty())),
            &QAction::triggered, this, [this] { SelectAll(); });
    // Blocks until the menu closes, so the menu can live on the stack while its actions run.
    menu.exec(event->globalPos());
}

void Memo::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    RestartBlink();
    viewport()->update();
}

// The cursor is drawn only with focus, so the repaint removes it, and its timer has nothing left
// to do.
void Memo::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    blinkTimer_.stop();
    viewport()->update();
}

// Starts a new blink period with the cursor shown. Without focus the timer stays stopped. A flash
// time of 1000 ms toggles the cursor every 500 ms.
void Memo::RestartBlink() {
    blinkTimer_.stop();
    cursorOn_ = true;
    if (!hasFocus())
        return;
    // As a text box blinks: half the flash time on, half off; a flash time
    // below 2 ms means a steady cursor.
    const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    if (flashTime >= 2)
        blinkTimer_.start(flashTime / 2, this);
    UpdateCursorLine();
}

QPoint Memo::TextPoint(int line, int x) const {
    return {kMemoMargin - horizontalScrollBar()->value() + x,
            kMemoMargin + (line - FirstVisibleLine()) * LineHeight()};
}

QVariant Memo::inputMethodQuery(Qt::InputMethodQuery query) const {
    // What an input method asks of a text box: where to put its window, and
    // the text around the cursor, of the cursor's line.
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle: {
        if (ShownCount() == 0)
            return QRect(kMemoMargin, kMemoMargin, 1, LineHeight());
        QTextLayout layout;
        LayOut(layout, cursor_.line);
        const QPoint at =
            TextPoint(cursor_.line, qRound(layout.lineAt(0).cursorToX(cursor_.column)));
        // The point is in viewport coordinates, while the answer is expected in those of the
        // widget, so it is mapped.
        return QRect(viewport()->mapTo(this, at), QSize(1, LineHeight()));
    }
    case Qt::ImSurroundingText:
        return ShownCount() == 0 ? QString() : DisplayLine(cursor_.line);
    case Qt::ImCursorPosition:
        return cursor_.column;
    case Qt::ImAnchorPosition:
        // Columns count within the surrounding text, which is the cursor's line alone. An anchor
        // on another line has no place in it, so the cursor's column is given, which reads as no
        // selection.
        return anchor_.line == cursor_.line ? anchor_.column : cursor_.column;
    case Qt::ImCurrentSelection:
        return SelectedText();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// Repaints just the cursor's row, which keeps blinking cheap. If the cursor is scrolled out of
// view, the rectangle lies outside the viewport and nothing is painted.
void Memo::UpdateCursorLine() {
    const int row = cursor_.line - verticalScrollBar()->value();
    const int height = LineHeight();
    viewport()->update(0, kMemoMargin + row * height, viewport()->width(), height);
}

void Memo::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        lineHeight_ = 0;
        contentWidth_ = 0;
        byteAdvances_.clear();
        advances_.clear();
        MeasureLikelyWidest(0);
        UpdateScrollBars();
        viewport()->update();
    }
}

} // namespace platform

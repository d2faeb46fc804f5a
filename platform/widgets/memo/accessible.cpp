// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/memo/accessible.h"

#include "platform/widgets/memo/memo.h"
#include "platform/widgets/memo/view.h"
#include "platform/widgets/text_attributes.h"

#include <QGlyphRun>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <limits>
#include <tuple>

namespace platform {

namespace {

// Answers assistive technology's questions about a memo and tells it what changed there. Questions
// arrive as character offsets; PositionOf turns them into line and column through the table of
// line offsets, and OffsetOf turns places back into offsets. Span finds the word, line or other
// unit around an offset, and the three text queries build on it. Changes asked for from outside go
// through replaceText into Memo::Edit, so they take the same path as typing. The Notify members
// run the other way, sending events once the lines, the offset table and the cursor already hold
// the new state.
QAccessibleInterface* MemoAccessibleFactory(const QString& className, QObject* object) {
    // Qt asks with the object's class name first and then with those of its base classes, so a
    // subclass of Memo is matched as well. For other names the null result lets Qt go on to its
    // other factories.
    if (className == QLatin1String("platform::Memo") && object && object->isWidgetType())
        return new MemoAccessible(static_cast<Memo*>(object));
    return nullptr;
}

// Line, paragraph and whole-text requests never get here, as Span answers them first; what is left
// beside words and sentences is treated as characters.
QTextBoundaryFinder::BoundaryType FinderType(QAccessible::TextBoundaryType type) {
    switch (type) {
    case QAccessible::WordBoundary:
        return QTextBoundaryFinder::Word;
    case QAccessible::SentenceBoundary:
        return QTextBoundaryFinder::Sentence;
    default:
        return QTextBoundaryFinder::Grapheme;
    }
}

} // namespace

void InstallMemoAccessibility() {
    // The static is initialised once, even if threads call at the same time, so the factory is not
    // registered twice.
    static const bool installed = [] {
        QAccessible::installFactory(&MemoAccessibleFactory);
        return true;
    }();
    (void)installed;
}

MemoAccessible::MemoAccessible(Memo* memo) : QAccessibleWidget(memo, QAccessible::EditableText) {}

// The result travels as void*, and the text interfaces are separate bases at their own addresses.
// Each cast must therefore name exactly the interface asked for; a plain `this` would point to the
// wrong base.
void* MemoAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString MemoAccessible::text(QAccessible::Text type) const {
    if (type == QAccessible::Value)
        return memo()->Text();
    return QAccessibleWidget::text(type);
}

QAccessible::State MemoAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.multiLine = true;
    s.editable = true;
    s.selectableText = true;
    return s;
}

void MemoAccessible::selection(int index, int* start, int* end) const {
    *start = *end = 0;
    // There is at most one selection, index 0; for another index, or with nothing selected, both
    // ends stay 0.
    if (index != 0 || selectionCount() == 0)
        return;
    const auto [from, to] = Range();
    *start = from;
    *end = to;
}

int MemoAccessible::selectionCount() const {
    const auto [from, to] = Range();
    return from != to ? 1 : 0;
}

void MemoAccessible::addSelection(int start, int end) {
    setSelection(0, start, end);
}

void MemoAccessible::removeSelection(int) {
    // Collapses the selection onto the caret, which itself stays where it is.
    setCursorPosition(cursorPosition());
}

// The first call puts anchor and caret at `start`, the second moves only the caret to `end`. A
// start behind the end thus gives a selection made backwards, which Range puts in order again when
// it is read.
void MemoAccessible::setSelection(int, int start, int end) {
    memo()->SetCursorPosition(PositionOf(start));
    memo()->SetCursorPosition(PositionOf(end), true);
}

int MemoAccessible::cursorPosition() const {
    return memo()->OffsetOf(memo()->CursorPosition());
}

void MemoAccessible::setCursorPosition(int position) {
    setSelection(0, position, position);
}

int MemoAccessible::characterCount() const {
    const Memo* m = memo();
    return m->offsets_.CharacterCount(m->shownLines_, m->ShownCount());
}

QString MemoAccessible::text(int start, int end) const {
    const int count = characterCount();
    start = std::clamp(start, 0, count);
    // The lower bound is the clamped start, so a reversed range comes out empty and is not
    // swapped: with 10 characters, (8, 3) becomes (8, 8).
    end = std::clamp(end, start, count);
    if (start == end)
        return {};
    const Memo* m = memo();
    // Only the lines the range touches are decoded.
    const int first = m->offsets_.LineAt(m->shownLines_, m->ShownCount(), start);
    const int last = m->offsets_.LineAt(m->shownLines_, m->ShownCount(), end);
    const int from = m->offsets_.LineStart(m->shownLines_, first);
    return MemoTextBetween(m->shownLines_, {first, start - from},
                           {last, end - m->offsets_.LineStart(m->shownLines_, last)});
}

MemoAccessible::Line MemoAccessible::LineAt(int offset) const {
    const Memo* m = memo();
    const int count = m->ShownCount();
    // The default Line is an empty last line at offset 0, so in an empty memo Span yields (0, 0).
    if (count == 0)
        return {};
    const int line = m->offsets_.LineAt(m->shownLines_, count, offset);
    return {m->offsets_.LineStart(m->shownLines_, line), m->DisplayLine(line), line == count - 1,
            line};
}

std::pair<int, int> MemoAccessible::Span(int offset, QAccessible::TextBoundaryType type) const {
    const int count = characterCount();
    // An offset equal to the count is valid: the caret can stand behind the last character.
    if (offset < 0 || offset > count)
        return {-1, -1};
    if (type == QAccessible::NoBoundary)
        return {0, count};
    const Line line = LineAt(offset);
    const int length = static_cast<int>(line.text.size());
    // With "ab" and "cd", the line span at offset 1 is (0, 3), break included; at offset 4 it is
    // (3, 5), as no break follows the last line.
    const int breakAfter = line.last ? 0 : 1;
    if (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary)
        return {line.start, line.start + length + breakAfter};
    const int at = offset - line.start;
    if (at >= length) // the line break, or nothing behind the last line
        return {offset, offset + breakAfter};
    // Positions in the finder are columns of this one line. In "foo bar", column 5 gives the word
    // (4, 7), and column 3 gives the blank between the words, (3, 4).
    QTextBoundaryFinder finder(FinderType(type), line.text);
    finder.setPosition(at);
    int from = finder.isAtBoundary() ? at : finder.toPreviousBoundary();
    finder.setPosition(at);
    int to = finder.toNextBoundary();
    // The finder returns -1 when it has no boundary in that direction; the line's own ends stand
    // in for it.
    if (from < 0)
        from = 0;
    if (to < 0 || to > length)
        to = length;
    return {line.start + from, line.start + to};
}

QString MemoAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                                     int* end) const {
    const auto [from, to] = Span(offset, type);
    *start = from;
    *end = to;
    return from < 0 ? QString() : text(from, to);
}

QString MemoAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                                         int* end) const {
    // The character just before this span belongs to the one wanted. With "ab" and "cd", the line
    // at offset 4 is (3, 5), so Span(2) gives (0, 3). Where nothing comes before, the result is
    // the empty span at 0; an offset outside the text keeps its (-1, -1).
    auto [from, to] = Span(offset, type);
    if (from > 0 && type != QAccessible::NoBoundary)
        std::tie(from, to) = Span(from - 1, type);
    else if (from >= 0)
        to = from = 0;
    *start = from;
    *end = to;
    return from < 0 ? QString() : text(from, to);
}

QString MemoAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                                        int* end) const {
    const int count = characterCount();
    // The end of a span is the first offset of the next. With "ab" and "cd", the word at offset 0
    // ends at 2, so the span after it is the line break, (2, 3). Behind the last span the result
    // is empty, at the end of the text.
    auto [from, to] = Span(offset, type);
    if (from >= 0 && to < count && type != QAccessible::NoBoundary)
        std::tie(from, to) = Span(to, type);
    else if (from >= 0)
        from = to = count;
    *start = from;
    *end = to;
    return from < 0 ? QString() : text(from, to);
}

QRect MemoAccessible::characterRect(int offset) const {
    const Memo* m = memo();
    if (offset < 0 || offset > characterCount())
        return {};
    if (m->ShownCount() == 0)
        return {};
    const Line line = LineAt(offset);
    QTextLayout layout;
    m->LayOut(layout, line.row);
    const QTextLine text = layout.lineAt(0);
    const int at = offset - line.start;
    qreal left = text.cursorToX(at);
    qreal right = left + m->fontMetrics().horizontalAdvance(QLatin1Char(' ')); // a line break
    if (at < static_cast<int>(line.text.size())) {
        // The advances of the glyphs of the character the user sees as one
        // (a letter with its marks, a pair of surrogates) where they are
        // drawn: in a run written right to left the caret's x is their
        // right edge. Advances, not ink, since joined letters reach into
        // their neighbours.
        const int from = layout.isValidCursorPosition(at) ? at : layout.previousCursorPosition(at);
        const int to = layout.nextCursorPosition(from);
        qreal glyphsLeft = std::numeric_limits<qreal>::max();
        qreal glyphsRight = std::numeric_limits<qreal>::lowest();
        for (const QGlyphRun& run : layout.glyphRuns(from, to - from)) {
            const QList<QPointF> positions = run.positions();
            const QList<QPointF> advances =
                run.rawFont().advancesForGlyphIndexes(run.glyphIndexes());
            for (qsizetype g = 0; g < positions.size() && g < advances.size(); ++g) {
                glyphsLeft = std::min(glyphsLeft, positions[g].x());
                glyphsRight = std::max(glyphsRight, positions[g].x() + advances[g].x());
            }
        }
        if (glyphsLeft < glyphsRight) {
            left = glyphsLeft;
            right = glyphsRight;
            // A glyph shared with other characters (lam and alef as one):
            // each takes its part of it as the caret splits it.
            const qreal start = text.cursorToX(from);
            const qreal end = text.cursorToX(to);
            if (std::min(start, end) >= left && std::max(start, end) <= right && start != end) {
                left = std::min(start, end);
                right = std::max(start, end);
            }
        }
    }
    // Rounded alike at both ends, neighbours touch without overlapping.
    const int x = qRound(left);
    const QRect rect(m->TextPoint(line.row, x),
                     QSize(std::max(1, qRound(right) - x), m->LineHeight()));
    return QRect(m->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

int MemoAccessible::offsetAtPoint(const QPoint& point) const {
    const Memo* m = memo();
    const QPoint local = m->viewport()->mapFromGlobal(point);
    if (m->ShownCount() == 0 || !m->viewport()->rect().contains(local))
        return -1;
    // Below the last line is no text.
    if ((local.y() - kMemoMargin) / m->LineHeight() + m->FirstVisibleLine() >= m->ShownCount())
        return -1;
    return m->OffsetOf(m->PositionAt(local));
}

// Only the view moves, not the caret or the selection: a screen reader that
// shows the user a piece of text changes nothing the user made.
void MemoAccessible::scrollToSubstring(int start, int) {
    // Only the start of the piece is brought into view; its end is not considered.
    Memo* m = memo();
    if (m->ShownCount() > 0)
        m->EnsureVisible(PositionOf(start));
}

void MemoAccessible::deleteText(int startOffset, int endOffset) {
    replaceText(startOffset, endOffset, QString());
}

void MemoAccessible::insertText(int offset, const QString& text) {
    replaceText(offset, offset, text);
}

// The user's change, made by assistive technology: an undo step, and the
// cursor behind the new text, as typing leaves it.
void MemoAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
    // The offsets may come in either order. Line breaks are unified first because Edit's
    // replacement splits at "\n" alone, and a "\r" would otherwise end up inside a line. The kind
    // Other keeps this from merging with typing before or after it.
    Memo* m = memo();
    const MemoPosition from = m->Clamped(PositionOf(std::min(startOffset, endOffset)));
    const MemoPosition to = m->Clamped(PositionOf(std::max(startOffset, endOffset)));
    m->Edit(from, to, MemoLineBreaks(text), MemoEditKind::Other);
}

// One run for a line's characters and one for its line break, as a text
// box gives them: a screen reader builds the line it speaks from the runs
// it is handed, so every run holds the character at the offset asked for.
QString MemoAccessible::attributes(int offset, int* start, int* end) const {
    offset = AttributeOffset(offset, characterCount(), [this] { return cursorPosition(); });
    if (offset < 0) {
        *start = *end = -1;
        return {};
    }
    const Line line = LineAt(offset);
    const int length = static_cast<int>(line.text.size());
    if (offset < line.start + length) {
        *start = line.start;
        *end = line.start + length;
    } else {
        *start = offset;
        *end = offset + 1;
    }
    return PlainTextAttributes(*memo(), WrittenRightToLeft(line.text));
}

Memo* MemoAccessible::memo() const {
    // The cast holds because the constructor accepts nothing but a Memo.
    return static_cast<Memo*>(widget());
}

std::pair<int, int> MemoAccessible::Range() const {
    const int a = memo()->OffsetOf(memo()->AnchorPosition());
    const int c = memo()->OffsetOf(memo()->CursorPosition());
    return {std::min(a, c), std::max(a, c)};
}

int Memo::OffsetOf(Position position) const {
    if (ShownCount() == 0)
        return 0;
    return offsets_.LineStart(shownLines_, position.line) + position.column;
}

MemoPosition MemoAccessible::PositionOf(int offset) const {
    const Memo* m = memo();
    const int count = m->ShownCount();
    if (count == 0)
        return {};
    offset = std::clamp(offset, 0, characterCount());
    const int line = m->offsets_.LineAt(m->shownLines_, count, offset);
    return {line, offset - m->offsets_.LineStart(m->shownLines_, line)};
}

// What the memo tells assistive technology.

int Memo::AccessibleLength() const {
    // Without a listener the characters are not counted. NotifyRemoved takes the -1 as it takes 0:
    // nothing to report.
    if (!QAccessible::isActive())
        return -1;
    return offsets_.CharacterCount(shownLines_, ShownCount());
}

void Memo::NotifyRemoved(int length) {
    if (length <= 0 || !QAccessible::isActive())
        return;
    // The removed characters themselves are gone; a text box reports as
    // many blanks, and no client needs more than their count.
    QAccessibleTextRemoveEvent removed(this, 0, QString(length, QLatin1Char(' ')));
    QAccessible::updateAccessibility(&removed);
    QAccessibleTextCursorEvent moved(this, 0);
    QAccessible::updateAccessibility(&moved);
}

void Memo::NotifyShown(int first) {
    if (!QAccessible::isActive())
        return;
    // The new text begins where the earlier lines end, before the break that now follows them.
    // After "ab" and "cd", appending "ef" reports "\nef" at offset 5; the first line of an empty
    // memo is reported at 0 without a break.
    const int at = offsets_.CharacterCount(shownLines_, first);
    QString added;
    for (int i = first; i < ShownCount(); ++i) {
        if (i > 0)
            added += QLatin1Char('\n');
        const QString line = DisplayLine(i);
        // The line is decoded here anyway, so its length is handed to the offset table.
        offsets_.Record(i, static_cast<int>(line.size()));
        added += line;
    }
    QAccessibleTextInsertEvent event(this, at, added);
    // The event would otherwise place the caret behind the inserted text, but appended lines do
    // not take it along.
    event.setCursorPosition(OffsetOf(cursor_));
    QAccessible::updateAccessibility(&event);
}

// Called after the lines have changed. The offset of `at` is still right for the removed text,
// because nothing before that place differs.
void Memo::NotifyChanged(Position at, const QString& removed, const QString& inserted) {
    if (!QAccessible::isActive())
        return;
    // Only what changed: a screen reader says the typed character, not the
    // text around it.
    const int offset = OffsetOf(at);
    if (removed.isEmpty()) {
        QAccessibleTextInsertEvent event(this, offset, inserted);
        QAccessible::updateAccessibility(&event);
    } else if (inserted.isEmpty()) {
        QAccessibleTextRemoveEvent event(this, offset, removed);
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextUpdateEvent event(this, offset, removed, inserted);
        QAccessible::updateAccessibility(&event);
    }
}

// The parameters are the places before the change; the members already hold the new ones.
void Memo::NotifyCursor(Position anchor, Position cursor, bool edited) {
    if (!QAccessible::isActive())
        return;
    const int caret = OffsetOf(cursor_);
    // An empty selection that moves with the caret is no change of selection.
    // After an edit the places before it are in another text, where equal
    // places may be other offsets: a selection before or after it changed.
    const bool selected = anchor != cursor || anchor_ != cursor_;
    // The ends are compared in order, so swapping anchor and caret over the same text is no new
    // selection; only the caret event below is sent.
    if (selected && (edited || std::minmax(anchor, cursor) != std::minmax(anchor_, cursor_))) {
        const int a = OffsetOf(anchor_);
        QAccessibleTextSelectionEvent event(this, std::min(a, caret), std::max(a, caret));
        event.setCursorPosition(caret);
        QAccessible::updateAccessibility(&event);
    }
    // After an edit the caret is reported even at an equal line and column, since its offset may
    // differ.
    if (edited || cursor != cursor_) {
        QAccessibleTextCursorEvent event(this, caret);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace platform

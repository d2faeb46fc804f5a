// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A multi-line text box that collects lines, drawn straight from its store of
// lines: appending a line costs a copy of its bytes and a vector push, nothing
// in Qt; the screen catches up once when control returns to the event loop,
// and lays out only the lines in view and, for the scroll range, the few new
// ones whose characters' advances guess them the widest. Long lines scroll
// sideways; nothing wraps.
//
// The user may select, copy and edit as in a text box. The box edits its own
// lines: the first change builds an index of them (shown_lines.h), and each
// edit replaces the lines it touches, nothing else. Text the program added is
// never on the undo stack, so the user cannot undo it away.
//
// The parts, each in a file of its own: the store of lines (line_store.h),
// the lines as shown, edits included (shown_lines.h), the view that draws,
// scrolls and answers keys and mouse (view.h with the view's members of this
// class), the selection and clipboard (selection.h), editing and its undo
// (editing.h) and the accessible interface (accessible.h, with its table of
// where each line starts, text_offsets.h).

#include "platform/widgets/memo/editing.h"
#include "platform/widgets/memo/line_store.h"
#include "platform/widgets/memo/selection.h"
#include "platform/widgets/memo/shown_lines.h"
#include "platform/widgets/memo/text_offsets.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QHash>
#include <QPoint>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

class QTextLayout;
class QTextLine;

namespace platform {

class Memo : public QAbstractScrollArea {
    Q_OBJECT
    /// The box's text as lines separated by "\n"; a .ui sets the designed
    /// text through it (with stdset="0").
    Q_PROPERTY(QString text READ Text WRITE SetText)
public:
    explicit Memo(QWidget* parent = nullptr);
    ~Memo() override;

    /// Empties the box at once, whatever it shows (also designed text, or
    /// what the user typed), forgets the lines appended so far, the edits and
    /// their undo steps.
    void ClearLines();
    /// Appends a copy of one line (exact bytes). It is shown as ToDisplayLine
    /// gives it, one line on screen whatever it holds, when control returns
    /// to the event loop (or at ShowNewLines).
    void AppendLine(std::string_view line);
    /// Makes room for `count` lines in all, so that appending them does not
    /// move the index of lines again and again; a hint, never required.
    void ReserveLines(std::size_t count);
    /// Replaces the lines by the lines of `text` (split at "\n", each stored
    /// as UTF-8) and shows them at once.
    void SetText(const QString& text);

    /// The lines appended since the last ClearLines (exact bytes), shown or
    /// not; what the user types does not change them.
    int LineCount() const { return static_cast<int>(lines_.Size()); }
    /// Valid until the next ClearLines.
    std::string_view Line(int index) const { return lines_.At(static_cast<std::size_t>(index)); }

    /// What the box shows, lines joined by "\n": the shown lines in their
    /// display form, as the user has edited them.
    QString Text() const;
    /// The selected text as Ctrl+C copies it ("" when nothing is selected).
    QString SelectedText() const;
    void SelectAll();
    /// Copies the selection to the clipboard; nothing happens without one.
    void CopySelection() const;
    /// True once the user has changed the text, until the next ClearLines.
    /// Lines appended meanwhile go below the edited ones.
    bool IsEditing() const { return shownLines_.Editing(); }
    /// Replaces the selection by `text` ("\n", "\r", "\r\n", U+2028 and U+2029
    /// break lines)
    /// as the user's change, an undo step of its own: what typing, pasting
    /// and an input method's commit do.
    void InsertText(const QString& text);
    /// The user's last change undone or redone (Ctrl+Z, Ctrl+Y); nothing
    /// happens without one.
    void Undo();
    void Redo();
    bool IsUndoAvailable() const { return !undo_.empty(); }
    bool IsRedoAvailable() const { return !redo_.empty(); }

    /// The cursor's place and line for an input method.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    /// Shows what was appended so far now rather than at the next event.
    void ShowNewLines();

    /// A place in the shown text: a line and a character offset in its
    /// display form. The selection runs from the anchor to the cursor.
    using Position = MemoPosition;
    Position CursorPosition() const { return cursor_; }
    Position AnchorPosition() const { return anchor_; }
    /// Moves the cursor; with `keepAnchor` the selection grows or shrinks
    /// from the anchor, otherwise it is dropped. Out-of-range values are
    /// clamped.
    void SetCursorPosition(Position position, bool keepAnchor = false);
    /// The first line in view.
    int FirstVisibleLine() const;
    /// The height of every row on screen, in pixels: what a text document
    /// gives a line in the memo's font, or more once a line laid out needs
    /// more (a fallback font's taller glyphs).
    int LineHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class MemoAccessible;

    int ShownCount() const { return shownLines_.Count(); }
    QString DisplayLine(int index) const { return shownLines_.Display(index); }
    /// The place after the last character of line `line`.
    Position LineEnd(int line) const {
        return {line, static_cast<int>(DisplayLine(line).size())};
    }
    /// Where `position` lies in the whole text, lines joined by one break
    /// each (accessible.cpp).
    int OffsetOf(Position position) const;

    // The view (view.cpp).
    int FullRowsInView() const;
    void LayOut(QTextLayout& layout, int index) const;
    Position PositionAt(const QPoint& point) const;
    void MeasureLine(int index);
    /// Makes the rows as tall as `line` needs, its glyphs above and below
    /// the baseline all rows share; true when the rows grew taller.
    bool FitRow(const QTextLine& line) const;
    /// How far below the top of its row `line` is drawn, so that its
    /// baseline is the row's.
    qreal BaselineShift(const QTextLine& line) const;
    /// Where the point `x` pixels into line `line`'s text lies in the
    /// viewport: the top of the line, scrolled as the view is.
    QPoint TextPoint(int line, int x) const;
    /// Measures the store's lines from `from` on that are likely the
    /// widest: the few whose characters' advances add up to the most.
    void MeasureLikelyWidest(std::size_t from);
    /// The advances of a line's characters in the memo's font, in 1/64
    /// pixel, added up without laying the line out: near its width, but for
    /// kerning and the shapes letters take beside others.
    std::int64_t GuessWidth(std::string_view line);
    void UpdateScrollBars();
    void EnsureCursorVisible() { EnsureVisible(cursor_); }
    /// Scrolls as little as makes `position` visible.
    void EnsureVisible(Position position);
    /// Where the cursor goes from `from` by one character or word, onward
    /// in the text or back, across line breaks.
    Position Neighbour(Position from, bool onward, bool word) const;
    /// Where the cursor goes from the cursor by a line or a page up or down:
    /// to the place on the target line nearest the x where vertical moves
    /// began, as in a text box.
    Position Vertical(int lines, bool extend);
    void MoveCursor(QKeyEvent* event);
    /// Shows the cursor and starts its blink over, while the memo has the
    /// focus and draws; without the focus no timer runs.
    void RestartBlink();
    void UpdateCursorLine();
    void PasteSelectionAt(const QPoint& point);

    // The selection (selection.cpp).
    /// `position` within the shown lines, and never inside a character the
    /// user sees as one (a pair of surrogates, a letter with its combining
    /// marks): there it goes back to the character's start.
    Position Clamped(Position position) const;
    /// Offers the selection as the X11 primary selection, where the system
    /// has one; nothing happens without a selection.
    void OfferPrimarySelection() const;

    // Editing (editing.cpp).
    /// Answers the keys that change the text; false for any other key.
    bool EditByKey(QKeyEvent* event);
    /// Replaces [from, to) (from <= to) by `text` as the user's change; with
    /// `kind` a step that may merge into the one before (typing, deleting).
    void Edit(Position from, Position to, const QString& text, MemoEditKind kind);
    /// Replaces [from, to), which holds `removed`, by `text` in the lines,
    /// off the undo stack; the cursor goes to the end of `text`, or the
    /// selection runs from `selection`'s first to its second place. The view
    /// and assistive technology are told.
    void Replace(Position from, Position to, const QString& removed, const QString& text,
                 std::optional<std::pair<Position, Position>> selection = std::nullopt);
    /// Removes the selection, or from the cursor to `to` without one.
    void DeleteTo(Position to, MemoEditKind kind);
    void Cut();
    void Paste();

    // The accessible interface (accessible.cpp): what assistive technology
    // is told. AccessibleLength is the text's length, -1 when none listens.
    int AccessibleLength() const;
    void NotifyRemoved(int length);
    /// Lines [first, ShownCount()) were added below the others.
    void NotifyShown(int first);
    /// At `at`, `removed` became `inserted`.
    void NotifyChanged(Position at, const QString& removed, const QString& inserted);
    /// The cursor and the selection moved from `anchor` and `cursor`; after
    /// an edit (`edited`) these are places in the text before it, so the
    /// caret is told in any case.
    void NotifyCursor(Position anchor, Position cursor, bool edited = false);

    MemoLines lines_;
    MemoShownLines shownLines_{lines_}; ///< what the screen knows, edits included
    bool showQueued_ = false;
    mutable MemoTextOffsets offsets_; ///< where the shown lines start in Text()
    int contentWidth_ = 0;       ///< widest line measured so far, in pixels
    /// The advances of printable ASCII (by byte; 0 for any other byte) and
    /// of the other characters met so far, in the memo's font and in 1/64
    /// pixel; empty until needed for the current font.
    std::vector<int> byteAdvances_;
    int escapeAdvance_ = 0;
    QHash<char32_t, int> advances_;
    mutable int lineHeight_ = 0; ///< 0 until measured for the current font
    mutable qreal rowAscent_ = 0;  ///< the rows' room above the baseline
    mutable qreal rowDescent_ = 0; ///< and below it
    QBasicTimer dragTimer_;      ///< a drag held outside the lines scrolls on
    QPoint dragPoint_;
    QBasicTimer blinkTimer_;
    bool cursorOn_ = true;         ///< the blink's phase
    QBasicTimer tripleClickTimer_; ///< a press near a double click selects the line
    QPoint tripleClickPoint_;
    Position anchor_;
    Position cursor_;
    /// The x (in the line, in pixels) that consecutive vertical moves keep
    /// to; below 0 when the last move was none.
    qreal verticalX_ = -1;
    std::vector<MemoEditStep> undo_; ///< the user's changes, the last one last
    std::vector<MemoEditStep> redo_; ///< the changes undone, the last undone last
};

} // namespace platform

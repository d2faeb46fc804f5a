// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What assistive technology reads of the memo: an editable multi-line text,
// its lines as shown, the user's edits included. Offsets count the
// characters of Memo::Text(), one for each line break.
//
// Every query is answered from the line at hand: its start comes from a
// table of the lines' offsets, which follows the edits, its words, sentences
// and characters from that line alone; so no query walks the whole text but
// those that ask for all of it (the whole text, no boundary). Character, word and sentence spans end at the line's
// end, where the line break is a span of its own; a line or paragraph span
// holds the line with its break.
//
// The memo tells assistive technology what a text box tells: text inserted
// when lines are shown, removed when they are cleared, just the changed text
// at each edit, the caret moved and the selection changed. Its members for
// this are in accessible.cpp. The memo stays the one object that has the
// focus, so its name and role hold through editing. What assistive
// technology inserts, deletes or replaces is the user's edit, undone alike.

#include "platform/widgets/memo/selection.h"

#include <QAccessibleWidget>

#include <utility>

namespace platform {

class Memo;

/// Makes QAccessible build a MemoAccessible for every Memo; once per
/// program, further calls do nothing.
void InstallMemoAccessibility();

class MemoAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
public:
    explicit MemoAccessible(Memo* memo);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text type) const override;
    QAccessible::State state() const override;

    void selection(int index, int* start, int* end) const override;
    int selectionCount() const override;
    void addSelection(int start, int end) override;
    void removeSelection(int index) override;
    void setSelection(int index, int start, int end) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int start, int end) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                             int* end) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                            int* end) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                         int* end) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int start, int end) override;
    QString attributes(int offset, int* start, int* end) const override;

    /// Changes the text as the user's edit would, an undo step of its own.
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

private:
    /// One shown line: where it starts in the text, its characters, and
    /// whether it is the last (which has no line break after it).
    struct Line {
        int start = 0;
        QString text;
        bool last = true;
        int row = 0; ///< its index among the shown lines
    };

    Memo* memo() const;
    Line LineAt(int offset) const;
    /// The span of `type` that holds `offset`, as [first, second); an
    /// empty span at the end of the text; (-1, -1) outside it.
    std::pair<int, int> Span(int offset, QAccessible::TextBoundaryType type) const;
    std::pair<int, int> Range() const;
    MemoPosition PositionOf(int offset) const;
};

} // namespace platform

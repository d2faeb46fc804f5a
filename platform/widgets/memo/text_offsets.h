// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where each shown line of the memo starts in its text: the lines in their
// display form joined by one character for each line break, the text a
// screen reader counts in. Built as far as asked and then kept, so that a
// query near the end of 100,000 lines costs a lookup and the line at hand,
// not a walk over every line before it. Appended lines extend it; an edit
// moves the starts behind it (Replaced); clearing the lines must clear it.

#include <cstddef>
#include <vector>

namespace platform {

class MemoShownLines;

class MemoTextOffsets {
public:
    void Clear() { starts_.clear(); }
    /// Where line `line` starts, for 0 <= line <= count; at `count` that is
    /// one past the text's end (as if a break followed the last line).
    int LineStart(const MemoShownLines& lines, int line) const;
    /// The characters of the first `count` lines, breaks between them.
    int CharacterCount(const MemoShownLines& lines, int count) const;
    /// The line of `offset` (clamped to the text); a line's end, where its
    /// break stands, belongs to that line. 0 for no lines.
    int LineAt(const MemoShownLines& lines, int count, int offset) const;
    /// Records the display length of `line` when the table has just reached
    /// it, so that whoever decodes the lines anyway saves a second pass.
    void Record(int line, int length) const;
    /// After lines [first, first + removed) became [first, first + added)
    /// in `lines`: the starts behind them move, so that an edit costs no new
    /// walk over the lines that follow it.
    void Replaced(const MemoShownLines& lines, int first, int removed, int added);

private:
    void ExtendTo(const MemoShownLines& lines, int line) const;
    mutable std::vector<int> starts_; ///< starts_[i]: where line i starts
};

} // namespace platform

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where each shown line of the memo starts in its text: the lines in their
// display form joined by one character for each line break, the text a
// screen reader counts in. Built as far as asked and then kept, so that a
// query near the end of 100,000 lines costs a lookup and the line at hand,
// not a walk over every line before it. Appended lines extend it; clearing
// the lines must clear it.

#include <cstddef>
#include <vector>

namespace platform {

class MemoLines;

class MemoTextOffsets {
public:
    void Clear() { starts_.clear(); }
    /// Where line `line` starts, for 0 <= line <= count; at `count` that is
    /// one past the text's end (as if a break followed the last line).
    int LineStart(const MemoLines& lines, int line) const;
    /// The characters of the first `count` lines, breaks between them.
    int CharacterCount(const MemoLines& lines, int count) const;
    /// The line of `offset` (clamped to the text); a line's end, where its
    /// break stands, belongs to that line. 0 for no lines.
    int LineAt(const MemoLines& lines, int count, int offset) const;
    /// Records the display length of `line` when the table has just reached
    /// it, so that whoever decodes the lines anyway saves a second pass.
    void Record(int line, int length) const;

private:
    void ExtendTo(const MemoLines& lines, int line) const;
    mutable std::vector<int> starts_; ///< starts_[i]: where line i starts
};

} // namespace platform

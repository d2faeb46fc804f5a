// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The memo's lines as exact bytes, kept back to back in blocks that never
// grow past what they reserved, so that a line's bytes never move: a line
// costs its bytes and one view, not a string and its allocation each.
// Nothing here knows Qt or the screen.

#include <cstddef>
#include <string_view>
#include <vector>

namespace platform {

class MemoLines {
public:
    /// Appends a copy of `line`; the views handed out so far stay valid.
    void Append(std::string_view line);
    /// Forgets every line; every view handed out becomes invalid. The first
    /// block stays for the next lines, a big run's others go back.
    void Clear();
    /// Makes room in the index for `count` lines in all; a hint.
    void Reserve(std::size_t count) { lines_.reserve(count); }

    std::size_t Size() const { return lines_.size(); }
    /// Valid until the next Clear.
    std::string_view operator[](std::size_t index) const { return lines_[index]; }
    /// As operator[], but throws std::out_of_range for a bad index.
    std::string_view At(std::size_t index) const { return lines_.at(index); }
    /// The index of the line with the most bytes (the first of equals); 0
    /// when there is none.
    std::size_t Longest() const { return longest_; }
    /// The index of the line that may show as the most characters (the
    /// first of equals); 0 when there is none. A byte shows as one character,
    /// or as an escape of up to four (\xE9) when it is not printable ASCII,
    /// so the line's bytes plus three for each such byte bound its display
    /// length; the line with the highest bound is the likely widest.
    std::size_t Widest() const { return widest_; }

private:
    /// Each block is filled only up to the capacity it reserved, so its
    /// bytes stay where they are.
    std::vector<std::vector<char>> blocks_;
    std::vector<std::string_view> lines_;
    std::size_t longest_ = 0;
    std::size_t widest_ = 0;
    std::size_t widestBound_ = 0; ///< the display bound of lines_[widest_]
};

} // namespace platform

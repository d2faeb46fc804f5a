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

private:
    /// Each block is filled only up to the capacity it reserved, so its
    /// bytes stay where they are.
    std::vector<std::vector<char>> blocks_;
    std::vector<std::string_view> lines_;
};

} // namespace platform

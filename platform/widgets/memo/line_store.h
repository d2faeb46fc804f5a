// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The memo's lines as exact bytes, kept back to back in blocks that never
// move: a line costs its bytes and one view, not a string and its allocation
// each. Past the first small block both the blocks and the index of views
// come in bulk memory, where a big run's fresh pages cost a fault per 2 MiB,
// not per 4 KiB. Nothing here knows Qt or the screen.

#include "platform/core/bulk_memory.h"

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
    std::vector<BulkBlock> blocks_;
    char* free_ = nullptr;      ///< where the next line's bytes go
    std::size_t blockFree_ = 0; ///< bytes left from free_ to the end of its block
    std::vector<std::string_view, BulkAllocator<std::string_view>> lines_;
};

} // namespace platform

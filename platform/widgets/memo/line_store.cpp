// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/memo/line_store.h"

#include <algorithm>

namespace platform {

namespace {

// The first block is enough for the designed line and a small folder; the
// next ones hold tens of thousands of lines each.
constexpr std::size_t kFirstBlockBytes = std::size_t{64} << 10;
constexpr std::size_t kBlockBytes = std::size_t{2} << 20;

} // namespace

void MemoLines::Append(std::string_view line) {
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < line.size()) {
        // A line longer than a block gets a block of its own; the rest of the
        // last block is given up.
        blocks_.emplace_back().reserve(
            std::max(blocks_.empty() ? kFirstBlockBytes : kBlockBytes, line.size()));
    }
    std::vector<char>& block = blocks_.back();
    const char* const at = block.data() + block.size();
    block.insert(block.end(), line.begin(), line.end());
    lines_.emplace_back(at, line.size());
}

void MemoLines::Clear() {
    lines_.clear();
    if (!blocks_.empty()) {
        blocks_.erase(blocks_.begin() + 1, blocks_.end());
        blocks_.front().clear();
    }
}

} // namespace platform

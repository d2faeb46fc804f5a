// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/memo/line_store.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// The first block is enough for the designed line and a small folder; the
// next ones hold tens of thousands of lines each, in whole huge pages.
constexpr std::size_t kFirstBlockBytes = std::size_t{64} << 10;
constexpr std::size_t kBlockBytes = kHugePageBytes;

} // namespace

void MemoLines::Append(std::string_view line) {
    if (line.size() > blockFree_) {
        // A line longer than a block gets a block of its own; the rest of the
        // last block is given up.
        const std::size_t usual = blocks_.empty() ? kFirstBlockBytes : kBlockBytes;
        const BulkBlock& block = blocks_.emplace_back(std::max(usual, line.size()));
        free_ = block.data();
        blockFree_ = block.size();
    }
    char* at = free_;
    if (!line.empty())
        std::memcpy(at, line.data(), line.size());
    free_ += line.size();
    blockFree_ -= line.size();
    lines_.emplace_back(at, line.size());
}

void MemoLines::Clear() {
    lines_.clear();
    if (!blocks_.empty()) {
        blocks_.erase(blocks_.begin() + 1, blocks_.end());
        free_ = blocks_.front().data();
        blockFree_ = blocks_.front().size();
    }
}

} // namespace platform

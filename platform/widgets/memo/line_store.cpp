// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/memo/line_store.h"

#include <algorithm>

namespace platform {

namespace {

// The first block is enough for the designed line and a small folder; the
// next ones hold tens of thousands of lines each.
constexpr std::size_t kFirstBlockBytes = std::size_t{64} << 10;
constexpr std::size_t kBlockBytes = std::size_t{2} << 20;

// A byte outside printable ASCII (0x20 to 0x7E), shown as an escape.
bool IsUnprintable(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte > 0x7E;
}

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
    if (lines_.empty() || line.size() > lines_[longest_].size())
        longest_ = lines_.size();
    const std::size_t bound =
        line.size() + 3 * static_cast<std::size_t>(
                              std::count_if(line.begin(), line.end(), IsUnprintable));
    if (lines_.empty() || bound > widestBound_) {
        widest_ = lines_.size();
        widestBound_ = bound;
    }
    lines_.emplace_back(at, line.size());
}

void MemoLines::Clear() {
    lines_.clear();
    if (!blocks_.empty()) {
        blocks_.erase(blocks_.begin() + 1, blocks_.end());
        blocks_.front().clear();
    }
    longest_ = 0;
    widest_ = 0;
    widestBound_ = 0;
}

} // namespace platform

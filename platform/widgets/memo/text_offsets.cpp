// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/memo/text_offsets.h"

#include "platform/widgets/display.h"
#include "platform/widgets/memo/line_store.h"

#include <algorithm>

namespace platform {

void MemoTextOffsets::ExtendTo(const MemoLines& lines, int line) const {
    if (starts_.empty())
        starts_.push_back(0);
    starts_.reserve(static_cast<std::size_t>(line) + 1);
    while (static_cast<int>(starts_.size()) <= line) {
        const std::size_t i = starts_.size() - 1;
        starts_.push_back(starts_.back() + static_cast<int>(ToDisplayLine(lines[i]).size()) + 1);
    }
}

void MemoTextOffsets::Record(int line, int length) const {
    if (starts_.empty())
        starts_.push_back(0);
    if (static_cast<int>(starts_.size()) == line + 1)
        starts_.push_back(starts_.back() + length + 1);
}

int MemoTextOffsets::LineStart(const MemoLines& lines, int line) const {
    ExtendTo(lines, line);
    return starts_[static_cast<std::size_t>(line)];
}

int MemoTextOffsets::CharacterCount(const MemoLines& lines, int count) const {
    return count == 0 ? 0 : LineStart(lines, count) - 1;
}

int MemoTextOffsets::LineAt(const MemoLines& lines, int count, int offset) const {
    if (count == 0)
        return 0;
    ExtendTo(lines, count);
    // The first line that starts beyond the offset follows the one holding it.
    const auto end = starts_.begin() + count;
    const auto next = std::upper_bound(starts_.begin() + 1, end, offset);
    return static_cast<int>(next - starts_.begin()) - 1;
}

} // namespace platform

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/memo/text_offsets.h"

#include "platform/widgets/memo/shown_lines.h"

#include <algorithm>

namespace platform {

void MemoTextOffsets::ExtendTo(const MemoShownLines& lines, int line) const {
    if (starts_.empty())
        starts_.push_back(0);
    starts_.reserve(static_cast<std::size_t>(line) + 1);
    while (static_cast<int>(starts_.size()) <= line) {
        const std::size_t i = starts_.size() - 1;
        starts_.push_back(starts_.back() + static_cast<int>(lines.Display(static_cast<int>(i)).size()) + 1);
    }
}

void MemoTextOffsets::Record(int line, int length) const {
    if (starts_.empty())
        starts_.push_back(0);
    if (static_cast<int>(starts_.size()) == line + 1)
        starts_.push_back(starts_.back() + length + 1);
}

void MemoTextOffsets::Replaced(const MemoShownLines& lines, int first, int removed, int added) {
    const auto known = static_cast<int>(starts_.size());
    if (known <= first + 1)
        return; // nothing known behind the edit's first line
    if (known <= first + removed) {
        starts_.resize(static_cast<std::size_t>(first) + 1); // the rest is built again on demand
        return;
    }
    // starts_[first + removed] is where the line after the edit started.
    std::vector<int> fresh;
    fresh.reserve(static_cast<std::size_t>(added));
    int start = starts_[static_cast<std::size_t>(first)];
    for (int i = first; i < first + added; ++i) {
        start += static_cast<int>(lines.Display(i).size()) + 1;
        fresh.push_back(start);
    }
    const auto behind = starts_.begin() + first + removed;
    const int shift = start - *behind;
    for (auto it = behind; it != starts_.end(); ++it)
        *it += shift;
    // fresh ends with the start of the line after the edit, which behind
    // already holds.
    const auto at = starts_.erase(starts_.begin() + first + 1, behind + 1);
    starts_.insert(at, fresh.begin(), fresh.end());
}

int MemoTextOffsets::LineStart(const MemoShownLines& lines, int line) const {
    ExtendTo(lines, line);
    return starts_[static_cast<std::size_t>(line)];
}

int MemoTextOffsets::CharacterCount(const MemoShownLines& lines, int count) const {
    return count == 0 ? 0 : LineStart(lines, count) - 1;
}

int MemoTextOffsets::LineAt(const MemoShownLines& lines, int count, int offset) const {
    if (count == 0)
        return 0;
    ExtendTo(lines, count);
    // The first line that starts beyond the offset follows the one holding it.
    const auto end = starts_.begin() + count;
    const auto next = std::upper_bound(starts_.begin() + 1, end, offset);
    return static_cast<int>(next - starts_.begin()) - 1;
}

} // namespace platform

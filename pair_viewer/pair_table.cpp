// SPDX-License-Identifier: GPL-3.0-or-later
#include "pair_table.h"

#include "platform/core/text.h"

namespace pairscope {

std::optional<PairRow> SplitPairName(std::string_view name) {
    const std::size_t at = platform::FindSeparator(name);
    if (at == std::string_view::npos)
        return std::nullopt;
    // For "A - B - C.mp3" the first separator is at 1, so the right part starts at 4 and stays "B
    // - C.mp3".
    std::string_view right = name.substr(at + platform::kSeparator.size());
    // The cut comes before the trim: a long right part keeps its first 255
    // bytes and only then loses its blanks.
    right = right.substr(0, kMaxRightLength);
    return PairRow{platform::Trim(name.substr(0, at)), platform::Trim(right)};
}

PairLayout BuildPairTable(std::span<const std::string_view> names,
                          const std::function<void(PairRow&&)>& addRow) {
    std::size_t rows = 0;
    for (const std::string_view name : names) {
        if (std::optional<PairRow> row = SplitPairName(name)) {
            addRow(std::move(*row));
            ++rows;
        }
    }
    if (rows == 0)
        return {400, false};
    return {713, true};
}

bool RemoveCutText(std::string& left, std::string_view text) {
    if (text.empty())
        return false;
    const std::size_t at = left.find(text);
    if (at == std::string::npos)
        return false;
    left.erase(at, text.size());
    return true;
}

} // namespace pairscope

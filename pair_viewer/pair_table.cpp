// SPDX-License-Identifier: GPL-3.0-or-later
#include "pair_table.h"

#include "platform/core/text.h"

namespace pairscope {

std::optional<PairRow> SplitPairName(std::string_view name) {
    const std::size_t at = name.find(platform::kSeparator);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view right = name.substr(at + platform::kSeparator.size());
    // The cut comes before the trim: a long right part keeps its first 255
    // bytes and only then loses its blanks.
    right = right.substr(0, kMaxRightLength);
    return PairRow{platform::Trim(name.substr(0, at)), platform::Trim(right)};
}

PairLayout LayoutForRows(std::size_t rows) {
    if (rows == 0)
        return {400, false};
    return {713, true};
}

PairTable BuildPairTable(const std::vector<std::string>& names) {
    PairTable table{{}, LayoutForRows(0)};
    for (const std::string& name : names) {
        if (auto row = SplitPairName(name))
            table.Rows.push_back(std::move(*row));
    }
    table.Layout = LayoutForRows(table.Rows.size());
    return table;
}

bool RemoveFirstOccurrence(std::string& text, std::string_view cut) {
    if (cut.empty())
        return false;
    const std::size_t at = text.find(cut);
    if (at == std::string::npos)
        return false;
    text.erase(at, cut.size());
    return true;
}

void RemoveCutText(std::vector<PairRow>& rows, std::string_view text) {
    for (PairRow& row : rows)
        RemoveFirstOccurrence(row.Left, text);
}

} // namespace pairscope

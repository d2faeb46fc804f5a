// SPDX-License-Identifier: GPL-3.0-or-later
// The pair table on any names (the input's NUL-separated parts): a row exists exactly for a
// name holding " - ", and the name is its left part, the separator and its
// right part with only trimmed bytes between them; the cut removes the first
// occurrence and nothing else.

#include "fuzz_check.h"
#include "pair_table.h"
#include "platform/core/text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

bool AllTrimmedAway(std::string_view text) {
    for (const char c : text) {
        if (!IsTrimmedAway(c))
            return false;
    }
    return true;
}

bool IsTrimmed(std::string_view text) {
    return text.empty() || (!IsTrimmedAway(text.front()) && !IsTrimmedAway(text.back()));
}

void CheckRow(std::string_view name, const pairscope::PairRow& row) {
    const std::size_t at = name.find(platform::kSeparator);
    FUZZ_CHECK(at != std::string_view::npos);
    FUZZ_CHECK(IsTrimmed(row.Left) && IsTrimmed(row.Right));
    FUZZ_CHECK(row.Right.size() <= pairscope::kMaxRightLength);

    // name = blanks, Left, blanks, " - ", blanks, Right, blanks, and past the
    // 255 bytes of the right part anything.
    const std::string_view before = name.substr(0, at);
    std::size_t left = 0;
    while (left < before.size() && IsTrimmedAway(before[left]))
        ++left;
    FUZZ_CHECK(before.substr(left, row.Left.size()) == row.Left);
    FUZZ_CHECK(AllTrimmedAway(before.substr(left + row.Left.size())));

    const std::string_view after =
        name.substr(at + platform::kSeparator.size()).substr(0, pairscope::kMaxRightLength);
    std::size_t right = 0;
    while (right < after.size() && IsTrimmedAway(after[right]))
        ++right;
    FUZZ_CHECK(after.substr(right, row.Right.size()) == row.Right);
    FUZZ_CHECK(AllTrimmedAway(after.substr(right + row.Right.size())));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> names;
    for (std::size_t begin = 0; begin <= input.size();) {
        const std::size_t end = std::min(input.find('\0', begin), input.size());
        names.emplace_back(input.substr(begin, end - begin));
        begin = end + 1;
    }

    std::vector<pairscope::PairRow> rows;
    const std::vector<std::string_view> views(names.begin(), names.end());
    const pairscope::PairLayout layout = pairscope::BuildPairTable(
        views, [&](pairscope::PairRow&& row) { rows.push_back(std::move(row)); });
    std::size_t expected = 0;
    for (const std::string& name : names) {
        const auto row = pairscope::SplitPairName(name);
        FUZZ_CHECK(row.has_value() == (name.find(platform::kSeparator) != std::string::npos));
        if (!row)
            continue;
        CheckRow(name, *row);
        FUZZ_CHECK(expected < rows.size());
        FUZZ_CHECK(rows[expected].Left == row->Left);
        FUZZ_CHECK(rows[expected].Right == row->Right);
        ++expected;
    }
    FUZZ_CHECK(rows.size() == expected);
    FUZZ_CHECK(layout.PanelVisible == (expected > 0));

    // The cut: the first name is the text to cut, and it goes from every
    // left part that holds it, once.
    const std::string& cut = names.front();
    for (const pairscope::PairRow& row : rows) {
        const std::string was(row.Left);
        std::string now = was;
        const bool changed = pairscope::RemoveCutText(now, cut);
        const std::size_t at = cut.empty() ? std::string::npos : was.find(cut);
        FUZZ_CHECK(changed == (at != std::string::npos));
        if (at == std::string::npos) {
            FUZZ_CHECK(now == was);
            continue;
        }
        FUZZ_CHECK(now.size() + cut.size() == was.size());
        FUZZ_CHECK(now.compare(0, at, was, 0, at) == 0);
        FUZZ_CHECK(now.compare(at, std::string::npos, was, at + cut.size()) == 0);
    }
    return 0;
}

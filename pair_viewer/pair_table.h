// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pair table: every file name that holds " - " becomes a row of the text
// before its first separator and the text after it. Plain byte strings; no
// toolkit, no file system.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pairscope {

struct PairRow {
    std::string Left;  ///< before the first " - ", trimmed; may be empty
    std::string Right; ///< after it: at most 255 bytes, then trimmed; keeps the extension
};

/// How the window looks for a number of rows.
struct PairLayout {
    int WindowWidth;   ///< outer width in pixels, frame included
    bool PanelVisible; ///< the panel that holds the grid
};

struct PairTable {
    std::vector<PairRow> Rows;
    PairLayout Layout;
};

inline constexpr std::size_t kMaxRightLength = 255;

/// The row of one file name, or nothing when the name holds no " - ".
std::optional<PairRow> SplitPairName(std::string_view name);

/// No rows: 400 wide, panel hidden; one or more: 713 wide, panel shown.
PairLayout LayoutForRows(std::size_t rows);

/// The rows of `names` in their order (names without a separator leave no
/// gap), and the layout for their number.
PairTable BuildPairTable(const std::vector<std::string>& names);

/// Deletes the first occurrence of `cut` from `text`, comparing bytes exactly
/// (so letter case matters). An empty `cut` never occurs. Nothing is trimmed.
/// Returns whether `text` changed.
bool RemoveFirstOccurrence(std::string& text, std::string_view cut);

/// RemoveFirstOccurrence on every row's Left; Right is never touched.
void RemoveCutText(std::vector<PairRow>& rows, std::string_view text);

} // namespace pairscope

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pair table: every file name that holds " - " becomes a row of the text
// before its first separator and the text after it. Plain byte strings; no
// toolkit, no file system.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pairscope {

/// Views of the name the row was split from: no text of its own.
struct PairRow {
    std::string_view Left;  ///< before the first " - ", trimmed; may be empty
    std::string_view Right; ///< after it: at most 255 bytes, then trimmed; keeps the extension
};

/// How the window looks for a number of rows.
struct PairLayout {
    int WindowWidth;   ///< outer width in pixels, frame included
    bool PanelVisible; ///< the panel that holds the grid
};

inline constexpr std::size_t kMaxRightLength = 255;

/// The row of one file name, or nothing when the name holds no " - ".
std::optional<PairRow> SplitPairName(std::string_view name);

/// Hands `addRow` the row of each of `names` that holds " - ", one at a time
/// and in their order (names without a separator leave no gap), for the
/// caller to store where it keeps the table; the row's views lie in `names`.
/// Gives the layout for the number of rows: none, 400 wide with the panel
/// hidden; one or more, 713 wide with the panel shown.
PairLayout BuildPairTable(std::span<const std::string_view> names,
                          const std::function<void(PairRow&&)>& addRow);

/// The cut of one left text: deletes the first occurrence of `text` from
/// `left`, comparing bytes exactly (so letter case matters). An empty `text`
/// never occurs. Nothing is trimmed. Returns whether `left` changed.
bool RemoveCutText(std::string& left, std::string_view text);

} // namespace pairscope

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The drawn memo's selection: two places in its shown lines, the anchor and
// the cursor, and the text between them as a copy gives it. The memo's own
// members that select and copy (SelectedText, SelectAll, CopySelection,
// SetCursorPosition, and clamping a place to the shown lines) are in
// selection.cpp; they work alike before and after the user's first change.

#include <QString>

#include <compare>

namespace platform {

class MemoShownLines;

/// A place in the shown text: a line and a character offset in its display
/// form (ToDisplayLine).
struct MemoPosition {
    int line = 0;
    int column = 0;
    auto operator<=>(const MemoPosition&) const = default;
};

/// The text from `from` to `to` (from <= to) of the shown lines, lines
/// joined by "\n"; places past the shown lines give nothing.
QString MemoTextBetween(const MemoShownLines& lines, MemoPosition from, MemoPosition to);

/// Where text inserted at `at` ends: its last line's end.
MemoPosition MemoEndOf(MemoPosition at, const QString& text);

} // namespace platform

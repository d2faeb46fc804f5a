// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The memo's view: it draws the shown lines from the store, only those in
// view, each laid out on its own without wrapping; scrolls by whole lines
// down and by pixels sideways; moves the cursor and selects by keys and
// mouse. Its members of Memo (painting, scroll bars, keys, mouse, focus,
// the context menu, the place under a point) are in view.cpp; the keys
// that change the text are handed to editing (editing.h).

namespace platform {

/// Room around the text, in pixels, as a text document has it.
inline constexpr int kMemoMargin = 4;

} // namespace platform

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The folder list's two pictures, drawn for this project, each also at twice
// the size for scaled screens, where the small one would be blown up blurred.
// They are compiled in rather than taken from the style: asking the style for
// its folder icons makes Qt read the whole icon theme at start, which cost a
// third of a window's start-up.

#include <QIcon>

namespace platform::icons {

/// A closed yellow folder, 16 pixels square and 32 for scaled screens.
QIcon FolderClosed();
/// The same folder, open: the levels of the current folder's path.
QIcon FolderOpen();

} // namespace platform::icons

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a window manager's close button sends a window, for what starts a
// program and ends it as a user would: the end-to-end tests and the bench's
// start meter. Plain C++ over libX11, without Qt; this header leaves Xlib's
// macros out of those that include it.

struct _XDisplay; // Xlib's Display

namespace testsupport {

/// Asks X window `window` to close (WM_DELETE_WINDOW), through `display`, or
/// through a connection of its own when `display` is null. Without a window
/// manager no one else would, and killing the client would skip its close
/// handler. Whether the request reached the server.
bool RequestClose(unsigned long window, _XDisplay* display = nullptr);

} // namespace testsupport

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The modal boxes: the error box that dispatch shows for an escaped error,
// and the plain message box.

#include <string>

namespace platform {

/// The error box's text: `message`, with "." added when its last byte is
/// above "." (so "...!" and "..." get none).
std::string ErrorBoxText(const std::string& message);

/// The modal error box: captioned with the application title, stop icon, one
/// button "OK", text ErrorBoxText(message); over the active window if there is
/// one. Returns when the user has closed it. Never throws: when no box can be
/// shown (no QApplication), the text goes to standard error instead.
void ShowErrorBox(const std::string& message) noexcept;

/// The plain message box: application title, no icon, one "OK" that is both
/// default and cancel, centred on the screen (also when no window is open),
/// application-modal. Returns when the user has closed it. Without a
/// QApplication the text goes to standard output instead.
void ShowMessage(const std::string& text);

} // namespace platform

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Errors at dispatch. A handler may throw; the place that dispatched the
// event catches it and shows the error box, and the program goes on. No C++
// exception ever crosses Qt's event loop.

#include <exception>
#include <string>
#include <utility>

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

/// Runs `handler`; an exception that escapes it ends it and is shown in the
/// error box.
template <class Handler> void Dispatch(Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& e) {
        ShowErrorBox(e.what());
    } catch (...) {
        ShowErrorBox("Unbekannter Fehler");
    }
}

} // namespace platform

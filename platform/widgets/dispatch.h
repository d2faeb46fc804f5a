// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Errors at dispatch. A handler may throw; the place that dispatched the
// event catches it and shows the error box, and the program goes on. No C++
// exception ever crosses Qt's event loop.

#include "platform/widgets/message_box.h"

#include <exception>
#include <utility>

namespace platform {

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

// SPDX-License-Identifier: GPL-3.0-or-later
#include "close_request.h"

#include <X11/Xlib.h>

namespace testsupport {

// Sends the window a WM_PROTOCOLS client message that carries WM_DELETE_WINDOW, which asks the
// client to close itself.
bool RequestClose(unsigned long window, Display* display) {
    // Stays null when the caller lends a connection, so only one opened here is closed below.
    Display* own = display == nullptr ? XOpenDisplay(nullptr) : nullptr;
    Display* via = display != nullptr ? display : own;
    if (via == nullptr)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(via, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(via, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(via, window, False, NoEventMask, &event);
    // Xlib buffers requests, and a borrowed connection might not send this one soon.
    XFlush(via);
    if (own != nullptr)
        XCloseDisplay(own);
    return sent != 0;
}

} // namespace testsupport

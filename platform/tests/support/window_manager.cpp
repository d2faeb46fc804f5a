// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_manager.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QThread>

#include <X11/Xlib.h>

#include <fstream>

namespace testsupport {

namespace {

constexpr int kTimeoutMs = 20000;
// What twm puts on the root window when it takes over the screen.
constexpr const char* kTwmIsUp = "_MIT_PRIORITY_COLORS";

// Whether the root window carries the property `name`.
bool RootHasProperty(const char* name) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    bool found = false;
    const Atom atom = XInternAtom(display, name, True);
    if (atom != None) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, DefaultRootWindow(display), atom, 0, 0, False,
                               AnyPropertyType, &type, &format, &items, &after, &data) == Success)
            found = type != None;
        if (data != nullptr)
            XFree(data);
    }
    XCloseDisplay(display);
    return found;
}

// Takes the property `name` off the root window: the server keeps it after
// the program that set it has ended.
void DeleteRootProperty(const char* name) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    const Atom atom = XInternAtom(display, name, True);
    if (atom != None)
        XDeleteProperty(display, DefaultRootWindow(display), atom);
    XCloseDisplay(display);
}

// The window manager's frame around `window`: its ancestor right below the
// root; 0 while no window manager has taken the window into a frame.
unsigned long FrameOf(Display* display, unsigned long window) {
    Window current = window;
    for (;;) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, current, &root, &parent, &children, &count) == 0)
            return 0;
        if (children != nullptr)
            XFree(children);
        if (parent == root)
            return current == window ? 0 : current;
        current = parent;
    }
}

} // namespace

TwmSession::TwmSession(const std::string& folder) {
    // twm places new windows itself only when told to (it would wait for the
    // mouse), and the display has only the server's built-in core font.
    const std::string rc = folder + "/twmrc";
    std::ofstream(rc) << "RandomPlacement\nTitleFont \"fixed\"\nResizeFont \"fixed\"\n"
                         "MenuFont \"fixed\"\nIconFont \"fixed\"\nIconManagerFont \"fixed\"\n";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", "C");
    twm_.setProcessEnvironment(environment);
    twm_.setProcessChannelMode(QProcess::ForwardedChannels);
    twm_.start("twm", {"-f", QString::fromStdString(rc)});
    if (!twm_.waitForStarted(kTimeoutMs)) {
        error_ = "twm did not start (tools/deps installs it)";
        return;
    }
    const QDeadlineTimer deadline(kTimeoutMs);
    while (!RootHasProperty(kTwmIsUp) && twm_.state() == QProcess::Running &&
           !deadline.hasExpired())
        QThread::msleep(20);
    if (twm_.state() != QProcess::Running)
        error_ = "twm ended at once";
    else if (!RootHasProperty(kTwmIsUp))
        error_ = "twm did not take over the screen";
}

TwmSession::~TwmSession() {
    if (twm_.state() != QProcess::NotRunning) {
        twm_.terminate();
        if (!twm_.waitForFinished(kTimeoutMs))
            twm_.kill();
        twm_.waitForFinished();
    }
    DeleteRootProperty(kTwmIsUp);
}

QSize OuterSizeOf(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return {};
    QSize size;
    XWindowAttributes frame{};
    const unsigned long id = FrameOf(display, window);
    if (id != 0 && XGetWindowAttributes(display, id, &frame) != 0)
        size = QSize(frame.width + 2 * frame.border_width, frame.height + 2 * frame.border_width);
    XCloseDisplay(display);
    return size;
}

} // namespace testsupport

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// For the tests that look at a real program's window the way a window
// manager frames it: twm on the private X display, and the frame's size.

#include <QProcess>
#include <QSize>

#include <string>

namespace testsupport {

/// twm running on the display while the object lives, started before the
/// program under test as a desktop's would be. It places new windows itself
/// and uses only the server's built-in font.
class TwmSession {
public:
    /// Starts twm (its rc file is written into `folder`) and waits until it
    /// has taken over the screen.
    explicit TwmSession(const std::string& folder);
    ~TwmSession();
    TwmSession(const TwmSession&) = delete;
    TwmSession& operator=(const TwmSession&) = delete;

    /// Whether twm started and took over the screen; else why not.
    bool running() const { return error_.empty(); }
    const std::string& error() const { return error_; }

private:
    QProcess twm_;
    std::string error_;
};

/// The size of X window `window` with everything the window manager drew
/// around it (its frame's border included); an invalid size while it has no
/// frame.
QSize OuterSizeOf(unsigned long window);

} // namespace testsupport

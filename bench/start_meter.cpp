// SPDX-License-Identifier: GPL-3.0-or-later
// bench_start_meter [--hwm] [--click X,Y] [--close] [--cwd DIR] [--timeout SECONDS]
//                   -- PROGRAM [ARGS...]
//
// Starts PROGRAM on the X display in $DISPLAY and prints, on one line, the
// seconds from the fork to the first top-level window it maps, then (with
// --hwm) the peak resident memory in KiB (VmHWM) once the program has settled,
// that is, once its window is up and it has stopped using the processor.
// With --click, the left button is then clicked at X,Y of that window (with
// xdotool), and once the program has settled again its peak memory follows
// on the same line. Afterwards the program is killed, so no close handler
// runs and nothing is saved; with --close it is instead asked to close the
// window, as a window manager's close button does, and must end by itself.
//
// It listens on the root window for SubstructureNotify: without a window
// manager every top-level window is a child of the root, and its MapNotify is
// the moment the server shows it. Exits 1 when nothing is mapped in time.

#include "close_request.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Qt marks its windows with the pid of the process that made them; another
// client on the same display (there should be none) is not counted.
bool BelongsTo(Display* display, Window window, pid_t pid) {
    const Atom netWmPid = XInternAtom(display, "_NET_WM_PID", True);
    if (netWmPid == None)
        return true;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, netWmPid, 0, 1, False, XA_CARDINAL,
                                          &type, &format, &count, &after, &data);
    bool ours = true; // a window without the property cannot be told apart: take it
    if (status == Success && data != nullptr && format == 32 && count == 1)
        ours = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
    if (data != nullptr)
        XFree(data);
    return ours;
}

// Waits for the first MapNotify of a top-level window of `pid`; None on timeout
// or when the program ends first.
Window WaitForMap(Display* display, pid_t pid, Clock::time_point deadline) {
    const int fd = ConnectionNumber(display);
    while (Clock::now() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && event.xmap.event == DefaultRootWindow(display) &&
                !event.xmap.override_redirect && BelongsTo(display, event.xmap.window, pid))
                return event.xmap.window;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return None;
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 5);
    }
    return None;
}

// utime + stime of `pid` in clock ticks, -1 when it cannot be read.
long CpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold blanks; the fields after it do not.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    // Fields 3.. follow the name; utime and stime are fields 14 and 15.
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14)
            utime = std::atol(field.c_str());
        if (number == 15)
            stime = std::atol(field.c_str());
    }
    return utime + stime;
}

long PeakKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

// Settled: neither processor time nor peak memory grew over three polls in a
// row (the first paint of a big list may come well after the map).
void WaitUntilSettled(pid_t pid, Clock::time_point deadline) {
    long lastCpu = -2, lastPeak = -2;
    int quiet = 0;
    while (quiet < 3 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const long cpu = CpuTicks(pid);
        const long peak = PeakKiB(pid);
        quiet = (cpu == lastCpu && peak == lastPeak) ? quiet + 1 : 0;
        lastCpu = cpu;
        lastPeak = peak;
    }
}

// Clicks the left button at `x`,`y` of `window` and waits until xdotool is done.
bool Click(Window window, const std::string& x, const std::string& y) {
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        const std::string id = std::to_string(window);
        execlp("xdotool", "xdotool", "mousemove", "--window", id.c_str(), x.c_str(), y.c_str(),
               "click", "1", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether `pid` ended with status 0 before `deadline`; `reaped` tells whether
// it ended at all.
bool EndsCleanly(pid_t pid, Clock::time_point deadline, bool& reaped) {
    while (Clock::now() < deadline) {
        int status = 0;
        reaped = waitpid(pid, &status, WNOHANG) == pid;
        if (reaped)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

int Usage() {
    std::fprintf(stderr, "usage: bench_start_meter [--hwm] [--click X,Y] [--close] [--cwd DIR] "
                         "[--timeout SECONDS] -- PROGRAM [ARGS...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    bool hwm = false;
    bool closeWindow = false;
    std::string clickX, clickY;
    std::string cwd;
    double timeout = 60;
    int first = 1;
    for (; first < argc; ++first) {
        const std::string arg = argv[first];
        if (arg == "--hwm") {
            hwm = true;
        } else if (arg == "--close") {
            closeWindow = true;
        } else if (arg == "--click" && first + 1 < argc) {
            const std::string at = argv[++first];
            const std::size_t comma = at.find(',');
            if (comma == std::string::npos)
                return Usage();
            clickX = at.substr(0, comma);
            clickY = at.substr(comma + 1);
            hwm = true;
        } else if (arg == "--cwd" && first + 1 < argc) {
            cwd = argv[++first];
        } else if (arg == "--timeout" && first + 1 < argc) {
            timeout = std::atof(argv[++first]);
        } else if (arg == "--") {
            ++first;
            break;
        } else {
            return Usage();
        }
    }
    if (first >= argc)
        return Usage();

    // The program is named as seen from here, not from --cwd.
    std::string program = argv[first];
    if (program.find('/') != std::string::npos) {
        if (char* full = realpath(program.c_str(), nullptr)) {
            program = full;
            std::free(full);
        }
    }

    // Without -noreset the server resets when its last client leaves, and
    // refuses connections for a moment: the previous measurement was that
    // client.
    Display* display = nullptr;
    for (int attempt = 0; attempt < 100 && display == nullptr; ++attempt) {
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (display == nullptr) {
        std::fprintf(stderr, "bench_start_meter: cannot open display '%s'\n",
                     std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("bench_start_meter: fork");
        return 1;
    }
    if (pid == 0) {
        close(ConnectionNumber(display));
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
            std::perror("bench_start_meter: chdir");
            _exit(127);
        }
        execv(program.c_str(), argv + first);
        std::perror("bench_start_meter: exec");
        _exit(127);
    }

    const auto deadline =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
    const Window window = WaitForMap(display, pid, deadline);
    const double mapSeconds = Seconds(Clock::now() - start);
    const bool mapped = window != None;
    long peak = -1, peakAfterClick = -1;
    bool clicked = true;
    if (mapped && hwm) {
        WaitUntilSettled(pid, deadline);
        peak = PeakKiB(pid);
        if (!clickX.empty()) {
            clicked = Click(window, clickX, clickY);
            WaitUntilSettled(pid, deadline);
            peakAfterClick = PeakKiB(pid);
        }
    }
    bool ended = true, reaped = false;
    if (mapped && closeWindow) {
        testsupport::RequestClose(window, display);
        ended = EndsCleanly(pid, Clock::now() + std::chrono::seconds(20), reaped);
    }
    if (!reaped) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    XCloseDisplay(display);
    if (!mapped) {
        std::fprintf(stderr, "bench_start_meter: %s mapped no window\n", argv[first]);
        return 1;
    }
    if (!clicked) {
        std::fprintf(stderr, "bench_start_meter: xdotool could not click\n");
        return 1;
    }
    if (!ended) {
        std::fprintf(stderr, "bench_start_meter: %s did not end cleanly when closed\n",
                     argv[first]);
        return 1;
    }
    std::printf("%.6f", mapSeconds);
    if (hwm)
        std::printf(" %ld", peak);
    if (!clickX.empty())
        std::printf(" %ld", peakAfterClick);
    std::printf("\n");
    return 0;
}

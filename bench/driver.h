// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the window drivers share: the application as the programs set it up,
// and the wait for everything a handler left for the event loop (the memo's
// lines, the layout, the paint into the window's backing store), which is part
// of what the user waits for and so part of every figure.

#include "platform/widgets/form.h"

#include <QApplication>
#include <QCoreApplication>
#include <QtGlobal>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <sys/resource.h>

namespace bench {

/// Handles what is posted, and what that posts in turn, a few rounds deep:
/// the queued memo flush posts a layout, the layout an update, the update a
/// paint.
inline void Settle() {
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

struct Timing {
    double total = 0;   ///< seconds until the result is on the screen
    double handler = 0; ///< of which the handler itself, before the event loop's share
    long faults = 0;    ///< page faults on the way (a fresh page costs microseconds)
};

inline long PageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

/// Runs `action`, settles, and returns the seconds both took. Kept out of
/// line so that a profile can be limited to it:
///   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*bench::Timed*' ...
template <class Action> [[gnu::noinline]] Timing Timed(Action&& action) {
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    const long faults = PageFaults();
    const Clock::time_point start = Clock::now();
    action();
    const Clock::time_point handled = Clock::now();
    Settle();
    const Clock::time_point done = Clock::now();
    return {seconds(done - start), seconds(handled - start), PageFaults() - faults};
}

/// Prints the figures the way tidy_bench reads them, on one line: total and
/// handler in seconds, the page faults, then the counts that tell what the
/// operation left behind (rows, lines, changed cells), which tidy_bench checks
/// before it takes the times.
inline int Report(Timing timing, std::initializer_list<long> results) {
    std::printf("%.9f %.9f %ld", timing.total, timing.handler, timing.faults);
    for (long result : results)
        std::printf(" %ld", result);
    std::printf("\n");
    return 0;
}

/// `version` as the first argument prints Qt's version and nothing else.
inline bool AskedForVersion(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "version") != 0)
        return false;
    std::printf("%s\n", qVersion());
    return true;
}

} // namespace bench

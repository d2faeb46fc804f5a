// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// For the tests that start a built program on the private X display and drive
// its windows from outside, with xdotool, as a user would.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>

namespace testsupport {

/// How long one outside tool (xdotool, import) may take before it counts as hung.
constexpr int kToolTimeoutMs = 20000;

/// The path (raw bytes) of the built program `name`: $TIDY_BIN_DIR/`name`,
/// or ./`name` when the variable is not set.
std::string BuiltProgram(const std::string& name);

/// Why a test cannot drive `programs` (built, see BuiltProgram) on a display
/// here, "" when it can: no X display (tools/with-xvfb gives one), no xdotool
/// (tools/deps installs it), or a program not built. For initTestCase:
///     const std::string problem = EndToEndProblem({"digitpeel"});
///     QVERIFY2(problem.empty(), problem.c_str());
std::string EndToEndProblem(std::initializer_list<const char*> programs = {});

/// Waits until `done` holds, the test's events flowing meanwhile, for at most
/// `timeoutMs` (QTest::qWaitFor); whether it held. It stands in for QTRY_*,
/// which waits twice as long again after a failure to tell whether a longer
/// timeout would have been enough, so that a broken program fails within its
/// waits rather than three times them.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs);

/// QTRY_VERIFY_WITH_TIMEOUT and QTRY_COMPARE_WITH_TIMEOUT that end at their
/// timeout (WaitUntil); on a failure the check is made once more, to report it.
#define TIDY_TRY_VERIFY(expr, timeoutMs)                                                           \
    do {                                                                                           \
        if (!testsupport::WaitUntil([&] { return bool(expr); }, timeoutMs))                        \
            QVERIFY(expr);                                                                         \
    } while (false)
#define TIDY_TRY_COMPARE(actual, expected, timeoutMs)                                              \
    do {                                                                                           \
        if (!testsupport::WaitUntil([&] { return (actual) == (expected); }, timeoutMs))            \
            QCOMPARE(actual, expected);                                                            \
    } while (false)

/// The environment of the programs and tools a test starts: its own, in the
/// C.UTF-8 locale, so that the programs' German titles reach the tools as
/// UTF-8 whatever locale the test was started in.
QProcessEnvironment ChildEnvironment();

/// Runs `program` with `args` (in ChildEnvironment) and returns its standard
/// output; nothing when it could not start, ended other than normally with
/// status 0, or did not end within `timeoutMs` (then it is killed).
std::optional<QByteArray> RunTool(const QString& program, const QStringList& args,
                                  int timeoutMs = kToolTimeoutMs);

/// RunTool for xdotool.
std::optional<QByteArray> Xdotool(const QStringList& args, int timeoutMs = kToolTimeoutMs);

/// The KEY=value lines of `text` (as `xdotool ... --shell` prints them) by
/// key; lines without "=", or with nothing before it, are left out.
std::map<QByteArray, QByteArray> ShellValues(const QByteArray& text);

/// X, Y, WIDTH, HEIGHT (and SCREEN, WINDOW) of an X window, as xdotool gives
/// them; empty when it cannot.
std::map<QByteArray, QByteArray> WindowGeometry(const QString& window);

/// The first visible window of process `pid` whose name matches `nameRegex`,
/// waiting for it (up to kToolTimeoutMs); "" when none came up.
QString WaitForWindowOf(qint64 pid, const QString& nameRegex);

/// A program started for a test, its output on the test's own. When the
/// object goes, a program still running is asked to end, and killed if it
/// has not within 5 s, so that a failing test leaves nothing behind.
class StartedProgram {
public:
    /// Starts `program` in `workingDirectory` (both raw bytes) without
    /// arguments, in ChildEnvironment, and waits until it runs or fails to
    /// start.
    StartedProgram(const std::string& program, const std::string& workingDirectory);
    ~StartedProgram();
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    bool started() const { return started_; }
    QProcess& process() { return process_; }

private:
    QProcess process_;
    bool started_ = false;
};

} // namespace testsupport

// SPDX-License-Identifier: GPL-3.0-or-later
#include "end_to_end.h"

#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <cstdlib>

#include <unistd.h>

namespace testsupport {

// Starts built programs and drives their windows from outside, through xdotool on an X display.
// EndToEndProblem gives the reason why that cannot work, or an empty string, so it belongs before
// any start. Tools and started programs share the environment from ChildEnvironment. A failed tool
// run comes back as nullopt, which the window helpers turn into empty results.
std::string BuiltProgram(const std::string& name) {
    const char* dir = std::getenv("TIDY_BIN_DIR");
    return std::string(dir != nullptr ? dir : ".") + "/" + name;
}

std::string EndToEndProblem(std::initializer_list<const char*> programs) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        return "no X display: run under tools/with-xvfb";
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        return "no xdotool (tools/deps installs it)";
    for (const char* name : programs) {
        const std::string path = BuiltProgram(name);
        if (::access(path.c_str(), X_OK) != 0)
            return path + " is not built (or TIDY_BIN_DIR is not set)";
    }
    return {};
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    return QTest::qWaitFor(done, timeoutMs);
}

QProcessEnvironment ChildEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    // LC_ALL outranks LANG and the single LC_ variables, so the caller's own locale settings do
    // not reach the child.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return environment;
}

std::optional<QByteArray> RunTool(const QString& program, const QStringList& args, int timeoutMs) {
    QProcess tool;
    tool.setProcessEnvironment(ChildEnvironment());
    tool.start(program, args);
    // Also false when the program could not be started, so a missing tool and a timeout both end
    // as nullopt.
    if (!tool.waitForFinished(timeoutMs)) {
        tool.kill();
        tool.waitForFinished();
        return std::nullopt;
    }
    // The exit code means something only after a normal exit, so the status is checked first.
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return tool.readAllStandardOutput();
}

std::optional<QByteArray> Xdotool(const QStringList& args, int timeoutMs) {
    return RunTool(QStringLiteral("xdotool"), args, timeoutMs);
}

std::map<QByteArray, QByteArray> ShellValues(const QByteArray& text) {
    std::map<QByteArray, QByteArray> values;
    for (const QByteArray& line : text.split('\n')) {
        const int eq = line.indexOf('=');
        // Skips lines without "=" or without a key. "X=10" gives "10" under "X"; a repeated key
        // keeps its last value.
        if (eq > 0)
            values[line.left(eq)] = line.mid(eq + 1);
    }
    return values;
}

std::map<QByteArray, QByteArray> WindowGeometry(const QString& window) {
    return ShellValues(Xdotool({"getwindowgeometry", "--shell", window}).value_or(QByteArray()));
}

QString WaitForWindowOf(qint64 pid, const QString& nameRegex) {
    // --all makes the pid and the name both have to match; --sync waits until a window does.
    const QByteArray found = Xdotool({"search", "--sync", "--onlyvisible", "--all", "--pid",
                                      QString::number(pid), "--name", nameRegex})
                                 .value_or(QByteArray());
    // Takes the first of several matches; a failed search gives an empty string.
    return QString::fromLatin1(found.split('\n').value(0).trimmed());
}

StartedProgram::StartedProgram(const std::string& program, const std::string& workingDirectory) {
    process_.setWorkingDirectory(QFile::decodeName(QByteArray::fromStdString(workingDirectory)));
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    process_.setProcessEnvironment(ChildEnvironment());
    process_.start(QFile::decodeName(QByteArray::fromStdString(program)), {});
    started_ = process_.waitForStarted(kToolTimeoutMs);
}

StartedProgram::~StartedProgram() {
    if (process_.state() == QProcess::NotRunning)
        return;
    // Asks first (SIGTERM on Unix) and kills only after 5 seconds, so that the program can end by
    // itself.
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished();
    }
}

} // namespace testsupport

// SPDX-License-Identifier: GPL-3.0-or-later
// The built program as a user's shell starts it, on the private Xvfb display:
// raw-byte arguments through exec, windows found and driven with xdotool.

#include "end_to_end.h"
#include "scratch_folder.h"
#include "test_bytes.h"

#include <QElapsedTimer>
#include <QTest>

#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Args = std::vector<std::string>; // a data column through test_bytes.h

namespace {

const char kMainTitle[] = "^Umbennenen$";
const char kBoxTitle[] = "^prefixdrop$";
const int kStillRunning = -1000;

std::string Program() {
    return testsupport::BuiltProgram("prefixdrop");
}

// The file's content, "<missing>" when there is no such file.
QByteArray ReadFile(const std::string& path) {
    return QByteArray::fromStdString(testsupport::ReadFile(path));
}

// The program, started with exec so that every argument arrives as the exact
// bytes given (a QStringList could not carry names that are not UTF-8).
class Run {
public:
    Run(const Args& args, const std::string& workingDirectory) {
        std::vector<std::string> all = {Program()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : all)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const std::string file = all.front();
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::chdir(workingDirectory.c_str()) != 0)
                ::_exit(126);
            ::execv(file.c_str(), argv.data());
            ::_exit(127);
        }
    }
    ~Run() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0; }

    /// The exit status once the program has ended, kStillRunning while it still
    /// runs after `timeoutMs`.
    int Wait(int timeoutMs) {
        QElapsedTimer timer;
        timer.start();
        while (!status_) {
            int status = 0;
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_)
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            else if (done < 0 && errno != EINTR)
                status_ = -1;
            else if (timer.elapsed() > timeoutMs)
                return kStillRunning;
            else
                QTest::qSleep(20);
        }
        return *status_;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Hears of every top-level window mapped on the display from its creation
// on, so that a window the program shows only for a moment while it runs is
// seen too. The display is the test's own: every window on it is the
// program's.
class MapWatch {
public:
    MapWatch() : display_(XOpenDisplay(nullptr)) {
        if (display_ == nullptr)
            return;
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        // From here on, no map can slip past unseen.
        XSync(display_, False);
    }
    ~MapWatch() {
        if (display_ != nullptr)
            XCloseDisplay(display_);
    }
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;

    bool listening() const { return display_ != nullptr; }

    /// The top-level windows mapped since the watch began, in order, also
    /// those gone again.
    QList<unsigned long> Mapped() {
        if (display_ == nullptr)
            return mapped_;
        // The server has sent every event of what it did before answering.
        XSync(display_, False);
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == MapNotify && event.xmap.event == DefaultRootWindow(display_))
                mapped_.append(event.xmap.window);
        }
        return mapped_;
    }

private:
    Display* display_;
    QList<unsigned long> mapped_;
};

// Runs xdotool; its standard output, trimmed, std::nullopt when it failed or hung.
std::optional<QString> Xdotool(const QStringList& args) {
    const std::optional<QByteArray> output = testsupport::Xdotool(args, 10000);
    if (!output)
        return std::nullopt;
    return QString::fromLocal8Bit(*output).trimmed();
}

// The first mapped window whose name matches, "" when none came up in time.
QString WaitForWindow(const char* nameRegex, int timeoutMs = 20000) {
    QElapsedTimer timer;
    timer.start();
    do {
        const std::optional<QString> found =
            Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--name"), QString::fromLatin1(nameRegex)});
        if (found && !found->isEmpty())
            return found->section(QLatin1Char('\n'), 0, 0);
        QTest::qSleep(100);
    } while (timer.elapsed() < timeoutMs);
    return {};
}

bool Focus(const QString& window) {
    return Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}).has_value();
}

} // namespace

class TestPrefixdropEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        const std::string problem = testsupport::EndToEndProblem({"prefixdrop"});
        QVERIFY2(problem.empty(), problem.c_str());
    }

    void commandLineRun_data() {
        QTest::addColumn<std::string>("folder"); // made under the scratch folder first, "" none
        QTest::addColumn<std::string>("source");
        QTest::addColumn<std::string>("target");
        QTest::addColumn<bool>("relative"); // pass the source relative to the working directory
        QTest::newRow("plain") << std::string() << std::string("Artist - Titel.mp3")
                               << std::string("Titel.mp3") << false;
        QTest::newRow("blanks in the folder")
            << std::string("My Music") << std::string("My Music/Best of - Song 1.ogg")
            << std::string("My Music/Song 1.ogg") << false;
        QTest::newRow("not UTF-8")
            << std::string("caf\xE9") << std::string("caf\xE9/\xC4rzte - \xFF.mp3")
            << std::string("caf\xE9/\xFF.mp3") << false;
        QTest::newRow("leading hyphen")
            << std::string() << std::string("-x - Titel.mp3") << std::string("Titel.mp3") << true;
    }

    // Renamed, content intact, ended at once with status 0, and no window
    // came up while it ran.
    void commandLineRun() {
        QFETCH(std::string, folder);
        QFETCH(std::string, source);
        QFETCH(std::string, target);
        QFETCH(bool, relative);
        const testsupport::ScratchFolder scratch;
        if (!folder.empty())
            QCOMPARE(::mkdir((scratch / folder).c_str(), 0755), 0);
        const std::string content = "ID3 content of " + source;
        QVERIFY(testsupport::WriteNewFile(scratch / source, content));

        MapWatch watch;
        QVERIFY2(watch.listening(), "cannot watch the display");
        QElapsedTimer timer;
        timer.start();
        Run run({relative ? source : scratch / source}, scratch.path());
        QVERIFY(run.started());
        QCOMPARE(run.Wait(15000), 0);
        QVERIFY2(timer.elapsed() < 10000, "the run did not end at once");

        QCOMPARE(ReadFile(scratch / target), QByteArray::fromStdString(content));
        QCOMPARE(ReadFile(scratch / source), QByteArray("<missing>"));
        QCOMPARE(watch.Mapped(), QList<unsigned long>());
    }

    void refusedRun_data() {
        QTest::addColumn<Args>("args");
        // Both files are made first: "A - T.mp3" and "T.mp3".
        QTest::newRow("target exists") << Args{"A - T.mp3"};
        // Were it read as the toolkit's option, the program could not start.
        QTest::newRow("an option of the toolkit") << Args{"-display", "nowhere:0"};
    }

    // The message box comes up (and only it), Return closes it, status 0,
    // both files as they were.
    void refusedRun() {
        QFETCH(Args, args);
        const testsupport::ScratchFolder scratch;
        QVERIFY(testsupport::WriteNewFile(scratch / "A - T.mp3", "new"));
        QVERIFY(testsupport::WriteNewFile(scratch / "T.mp3", "old"));

        MapWatch watch;
        QVERIFY2(watch.listening(), "cannot watch the display");
        Run run(args, scratch.path());
        QVERIFY(run.started());
        const QString box = WaitForWindow(kBoxTitle);
        QVERIFY2(!box.isEmpty(), "no message box");
        // The box is the one window that ever came up: never the main window.
        QCOMPARE(watch.Mapped(), QList<unsigned long>{box.toULong()});
        QCOMPARE(run.Wait(300), kStillRunning);

        QVERIFY(Focus(box));
        QVERIFY(Xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        QCOMPARE(run.Wait(15000), 0);
        QCOMPARE(ReadFile(scratch / "A - T.mp3"), QByteArray("new"));
        QCOMPARE(ReadFile(scratch / "T.mp3"), QByteArray("old"));
    }

    // Started with an empty argument: the window at its place; Enter and Esc
    // do nothing; Tab leads to nach; OK, clicked or pressed by Enter while it
    // has the focus, renames what was typed and ends.
    void manualRun_data() {
        QTest::addColumn<bool>("byEnter");
        QTest::newRow("OK clicked") << false;
        QTest::newRow("Enter on the focused OK") << true;
    }

    void manualRun() {
        QFETCH(bool, byEnter);
        const testsupport::ScratchFolder scratch;
        QVERIFY(testsupport::WriteNewFile(scratch / "a.txt", "a"));

        Run run({""}, scratch.path());
        QVERIFY(run.started());
        const QString window = WaitForWindow(kMainTitle);
        QVERIFY2(!window.isEmpty(), "no window");
        const std::optional<QString> geometry =
            Xdotool({QStringLiteral("getwindowgeometry"), window});
        QVERIFY(geometry);
        QVERIFY2(geometry->contains(QStringLiteral("Position: 285,229")), qPrintable(*geometry));
        QVERIFY2(geometry->contains(QStringLiteral("Geometry: 365x107")), qPrintable(*geometry));

        QVERIFY(Focus(window));
        const auto type = [](const std::string& text) {
            return Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"),
                            QString::fromStdString(text)})
                .has_value();
        };
        QVERIFY(type(scratch / "a.txt"));
        QVERIFY(Xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        QVERIFY(Xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        QCOMPARE(run.Wait(500), kStillRunning); // Enter and Esc end nothing
        QCOMPARE(ReadFile(scratch / "a.txt"), QByteArray("a"));

        QVERIFY(Xdotool({QStringLiteral("key"), QStringLiteral("Tab")}));
        QVERIFY(type("b.txt"));
        if (byEnter)
            QVERIFY(
                Xdotool({QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("Return")}));
        else
            QVERIFY(Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                             QStringLiteral("317"), QStringLiteral("82"), QStringLiteral("click"),
                             QStringLiteral("1")}));
        QCOMPARE(run.Wait(15000), 0);
        // A target without folder lands in the working directory.
        QCOMPARE(ReadFile(scratch / "b.txt"), QByteArray("a"));
        QCOMPARE(ReadFile(scratch / "a.txt"), QByteArray("<missing>"));
    }
};

QTEST_GUILESS_MAIN(TestPrefixdropEndToEnd)
#include "tst_prefixdrop_e2e.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/process.h"
#include "scratch_folder.h"
#include "test_bytes.h"

#include <QElapsedTimer>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using testsupport::Bytes;

namespace {

// The program doubles as its own child. A test starts it again with one of these as first
// argument, and main answers before QTest sees the command line. Except for kPrintCommandLine,
// main also checks the exact argument count, so a mode given too few or too many arguments falls
// through to running the tests.
const char kPrintExecutablePath[] = "--print-executable-path";
const char kPrintCommandLine[] = "--print-command-line";
const char kReplaceSelfThenPrintPath[] = "--replace-self-then-print-executable-path";
const char kPrintUserIniPath[] = "--print-user-ini-path";
const char kStartFileManagerOnX[] = "--start-file-manager-on-x";

// A stand-in for the file manager: it writes its argument count and
// arguments, each ended by a NUL, and its session id, then lingers so that a
// caller who waits for it would be noticed.
std::string RecorderScript(const std::string& folder) {
    // The folder is pasted between single quotes, so its path must not contain one. Both files are
    // written under a .tmp name and then renamed, so whoever waits for "args" or "sid" never reads
    // a half-written file. Field 6 of /proc/<pid>/stat is the session id; cutting at blanks finds
    // it only while the script's own name has no blank. The last exec lets go of inherited pipes
    // before the sleep, so a reader waiting for end of file is not held up by the script.
    return "#!/bin/sh\n"
           "out='" +
           folder +
           "/args'\n"
           "printf '%s\\0' \"$#\" \"$@\" > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n"
           "cut -d' ' -f6 /proc/$$/stat > '" +
           folder + "/sid.tmp' && mv '" + folder + "/sid.tmp' '" + folder +
           "/sid'\n"
           "exec >/dev/null 2>&1 </dev/null\n"
           "sleep 3\n";
}

// Polls every 10 ms and gives up after 10 s. It checks only that the name exists, so the writer
// has to put the finished file in place with a rename.
bool WaitForFile(const std::string& path) {
    QElapsedTimer timer;
    timer.start();
    while (::access(path.c_str(), F_OK) != 0) {
        if (timer.elapsed() > 10000)
            return false;
        ::usleep(10000);
    }
    return true;
}

// NUL is a terminator here, not a separator: "1\0/x\0" gives "1" and "/x", two NULs in a row give
// an empty part, and text after the last NUL is dropped.
std::vector<std::string> SplitAtNul(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    for (std::size_t nul; (nul = text.find('\0', begin)) != std::string::npos; begin = nul + 1)
        parts.push_back(text.substr(begin, nul - begin));
    return parts;
}

// With WNOHANG, waitpid returns 0 while a child still runs and a process id for one that has ended
// but was not reaped. Only -1 with ECHILD means that there is neither. A finished child found here
// is reaped by the call, so a second call could answer differently.
bool NoChildLeft() {
    return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// Runs the copy of this test program at `copy` in one of its child modes
// (through `env` with `environment`, its arguments, when given) and collects
// what it printed; false when it could not run or failed.
bool RunCopy(const std::string& copy, const char* mode, std::string& printed,
             const std::string& environment = {}) {
    // The shell splits `environment` and `mode`, so that each can carry several words, such as a
    // mode and its argument; values with special characters must bring their own quotes. `copy` is
    // quoted here and must not contain a single quote.
    const std::string prefix = environment.empty() ? "" : "env " + environment + " ";
    FILE* out = ::popen((prefix + "'" + copy + "' " + mode).c_str(), "r");
    if (out == nullptr)
        return false;
    char buffer[512];
    std::size_t n;
    // Appending by count keeps NUL bytes in the output. The text is added to what `printed`
    // already holds, so callers pass an empty string.
    while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0)
        printed.append(buffer, n);
    // pclose gives the shell's wait status, which is 0 only when the child exited with 0. A mode
    // that returns 1, or a program that could not be started, therefore gives false.
    return ::pclose(out) == 0;
}

} // namespace

// QTest runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot named without it. The order of the addColumn calls must match the order in which
// `row` streams its values.
class TestProcess : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test row, also when a failed check or a skip has left the test function
    // early, so these process-wide overrides cannot leak into the next row.
    void cleanup() {
        platform::testing::SetFileManagerCommand("");
        platform::testing::SetConfigHome(std::nullopt);
    }

    void iniPath_data() {
        QTest::addColumn<std::string>("exe");
        QTest::addColumn<std::string>("ini");
        const auto row = [](const char* tag, std::string exe, std::string ini) {
            QTest::newRow(tag) << exe << ini;
        };
        row("no extension", "/usr/bin/pairscope", "/usr/bin/pairscope.ini");
        // The extension has to be looked for after the last slash; a search through the whole path
        // would cut at the folder's dot and give "/opt/a.ini".
        row("dot in a folder only", "/opt/a.b/tool", "/opt/a.b/tool.ini");
        row("extension replaced", "/x/tool.bin", "/x/tool.ini");
        row("only the last extension", "/x/tool.v2.bin", "/x/tool.v2.ini");
        row("dot in the folder and the name", "/opt/a.b/tool.bin", "/opt/a.b/tool.ini");
        // A trailing dot counts as an empty extension and is replaced, so the result does not
        // become "tool..ini".
        row("trailing dot", "/x/tool.", "/x/tool.ini");
        row("no folder", "tool.exe", "tool.ini");
        // A path is plain bytes on Linux. A detour through a text type that expects UTF-8 would
        // lose these two.
        row("name not UTF-8", "/x/t\xE9\xFF.bin", "/x/t\xE9\xFF.ini");
    }

    void iniPath() {
        QFETCH(std::string, exe);
        QFETCH(std::string, ini);
        QCOMPARE(Bytes(platform::IniPathFor(exe)), Bytes(ini));
    }

    // The user's own settings file: named after the executable, in the
    // configuration folder the environment names.
    void userIniPath_data() {
        QTest::addColumn<std::string>("exe");
        QTest::addColumn<std::string>("config"); // XDG_CONFIG_HOME; "<unset>"
        QTest::addColumn<std::string>("home");
        QTest::addColumn<std::string>("ini");
        const auto row = [](const char* tag, std::string exe, std::string config, std::string home,
                            std::string ini) {
            QTest::newRow(tag) << exe << config << home << ini;
        };
        row("XDG_CONFIG_HOME", "/usr/bin/pairscope", "/cfg", "/home/u", "/cfg/pairscope.ini");
        row("XDG_CONFIG_HOME with a slash", "/usr/bin/pairscope", "/cfg/", "/home/u",
            "/cfg/pairscope.ini");
        row("unset: ~/.config", "/usr/bin/pairscope", "<unset>", "/home/u",
            "/home/u/.config/pairscope.ini");
        row("empty: ~/.config", "/usr/bin/pairscope", "", "/home/u",
            "/home/u/.config/pairscope.ini");
        // The XDG base directory rules call for absolute paths, so a relative value is treated
        // like an unset one and not resolved against the working directory.
        row("relative: ~/.config", "/usr/bin/pairscope", "cfg", "/home/u",
            "/home/u/.config/pairscope.ini");
        row("extension replaced", "/opt/a.b/viewer.bin", "/cfg", "/home/u", "/cfg/viewer.ini");
        row("a bare name", "pairscope", "/cfg", "/home/u", "/cfg/pairscope.ini");
        row("name not UTF-8", "/x/t\xE9\xFF", "/c\xE9", "/home/u", "/c\xE9/t\xE9\xFF.ini");
    }

    void userIniPath() {
        QFETCH(std::string, exe);
        QFETCH(std::string, config);
        QFETCH(std::string, home);
        QFETCH(std::string, ini);
        // A null pointer stands for an unset variable, as getenv would report it, and stays
        // distinct from an empty value, which has its own row.
        const char* const configHome = config == "<unset>" ? nullptr : config.c_str();
        QCOMPARE(Bytes(platform::UserIniPathFor(exe, configHome, home.c_str())), Bytes(ini));
    }

    // The same read from the environment, in a child, since writing this
    // process's environment could crash a thread that reads it.
    void userIniPathFromTheEnvironment_data() {
        QTest::addColumn<std::string>("environment"); // env's arguments
        QTest::addColumn<std::string>("ini");
        // The child is this test program itself, so the expected names hold only while the
        // executable is called tst_process.
        QTest::newRow("XDG_CONFIG_HOME") << std::string("XDG_CONFIG_HOME=/cfg HOME=/home/u")
                                         << std::string("/cfg/tst_process.ini");
        QTest::newRow("HOME alone") << std::string("-u XDG_CONFIG_HOME HOME=/home/u")
                                    << std::string("/home/u/.config/tst_process.ini");
    }

    void userIniPathFromTheEnvironment() {
        QFETCH(std::string, environment);
        QFETCH(std::string, ini);
        std::string printed;
        QVERIFY(RunCopy(platform::ExecutablePath(), kPrintUserIniPath, printed, environment));
        QCOMPARE(Bytes(printed), Bytes(ini));
    }

    // Beside the executable where a file lies there or the folder takes one;
    // else, and for an executable the system does not name, the user's own.
    void settingsFile_data() {
        QTest::addColumn<std::string>("exe"); // in the scratch folder; "" unknown
        QTest::addColumn<bool>("besideFile");
        QTest::addColumn<bool>("readOnlyFolder");
        QTest::addColumn<std::string>("path"); // in the scratch folder
        QTest::addColumn<bool>("perUser");
        const auto row = [](const char* tag, std::string exe, bool besideFile, bool readOnly,
                            std::string path, bool perUser) {
            QTest::newRow(tag) << exe << besideFile << readOnly << path << perUser;
        };
        row("folder writable", "app/tool.bin", false, false, "app/tool.ini", false);
        // An existing file decides the matter even when its folder takes no new files.
        row("file beside it, folder read-only", "app/tool.bin", true, true, "app/tool.ini", false);
        row("folder read-only", "app/tool.bin", false, true, "cfg/tool.ini", true);
        // The test creates only "app", so "gone" does not exist and cannot take a file.
        row("folder gone", "gone/tool.bin", false, false, "cfg/tool.ini", true);
        // With no executable to name the file after, the name comes from the second argument of
        // SettingsFileFor, "pairscope".
        row("executable unknown", "", false, false, "cfg/pairscope.ini", true);
    }

    void settingsFile() {
        QFETCH(std::string, exe);
        QFETCH(bool, besideFile);
        QFETCH(bool, readOnlyFolder);
        QFETCH(std::string, path);
        QFETCH(bool, perUser);
        // Permission bits do not stop root, so the folder would still take a file and the row
        // would expect the wrong path. The row with a file already beside the executable does not
        // depend on this and still runs.
        if (readOnlyFolder && !besideFile && ::geteuid() == 0)
            QSKIP("root writes into read-only folders");
        const testsupport::ScratchFolder scratch;
        QCOMPARE(::mkdir((scratch / "app").c_str(), 0755), 0);
        if (besideFile)
            QVERIFY(testsupport::WriteNewFile(scratch / "app/tool.ini", ""));
        // This has to follow the creation of tool.ini, which would fail in a folder without write
        // permission.
        if (readOnlyFolder)
            QCOMPARE(::chmod((scratch / "app").c_str(), 0555), 0);
        platform::testing::SetConfigHome(scratch / "cfg");

        // An empty name is passed on as it is, since joining it to the scratch path would no
        // longer say "unknown". Write permission is given back before the comparisons, because a
        // failed one returns at once and would leave the folder read-only.
        const platform::SettingsFile file =
            platform::SettingsFileFor(exe.empty() ? exe : scratch / exe, "pairscope");
        ::chmod((scratch / "app").c_str(), 0755);
        QCOMPARE(Bytes(file.path), Bytes(scratch / path));
        QCOMPARE(file.perUser, perUser);
    }

    void makeFoldersForMakesPrivateFolders() {
        const testsupport::ScratchFolder scratch;
        QCOMPARE(::mkdir((scratch / "there").c_str(), 0755), 0);
        // With the mask at 0, the modes checked below are those MakeFoldersFor asked for. A strict
        // mask such as 077 would turn even a careless 0777 into 0700 and hide the mistake. The
        // mask belongs to the whole process, so it is put back before any check can return.
        const mode_t previous = ::umask(0);
        platform::MakeFoldersFor(scratch / "there/new/deeper/tool.ini");
        ::umask(previous);
        struct stat st;
        QCOMPARE(::stat((scratch / "there").c_str(), &st), 0);
        // A folder that was there before keeps its mode; only new ones become private.
        QCOMPARE(int(st.st_mode & 07777), 0755);
        for (const char* made : {"there/new", "there/new/deeper"}) {
            QCOMPARE(::stat((scratch / made).c_str(), &st), 0);
            QVERIFY(S_ISDIR(st.st_mode));
            QCOMPARE(int(st.st_mode & 07777), 0700);
        }
        // The last part of the path names the file, which must not be created, neither as a file
        // nor as a folder.
        QCOMPARE(::access((scratch / "there/new/deeper/tool.ini").c_str(), F_OK), -1);
    }

    void applicationTitle_data() {
        QTest::addColumn<std::string>("exe");
        QTest::addColumn<std::string>("title");
        const auto row = [](const char* tag, std::string exe, std::string title) {
            QTest::newRow(tag) << exe << title;
        };
        // Unlike the settings file name, which loses only its last extension, the title ends at
        // the first dot: "ABC.Tool.exe" becomes "ABC", then "Abc".
        row("cut at the first dot, rest lower case", "ABC.Tool.exe", "Abc");
        row("plain name", "/usr/bin/pairscope", "pairscope");
        row("inner capitals lowered", "/x/PrefixDrop", "Prefixdrop");
        row("first letter kept as it is", "/x/digitPeel", "digitpeel");
        row("dot in a folder", "/opt/A.B/Tool", "Tool");
        row("digits and signs stay", "/x/T-2000_X", "T-2000_x");
        row("multi-byte first letter", "/x/\xC3\x84RGER", "\xC3\x84rger");
        // Only ASCII letters are lowered: the final Z becomes z, while the two-byte capital
        // \xC3\x96 stays. Lowering it would need knowledge of the encoding, which the next row
        // shows cannot be relied on.
        row("multi-byte letters untouched", "/x/A\xC3\x96\xC3\xA9Z", "A\xC3\x96\xC3\xA9z");
        row("bytes not UTF-8 untouched", "/x/\xE9T\xC9", "\xE9t\xC9");
    }

    void applicationTitle() {
        QFETCH(std::string, exe);
        QFETCH(std::string, title);
        QCOMPARE(Bytes(platform::ApplicationTitle(exe)), Bytes(title));
    }

    void arguments_data() {
        QTest::addColumn<std::vector<std::string>>("args");
        QTest::addColumn<int>("count");
        QTest::addColumn<std::string>("first");
        const auto row = [](const char* tag, std::vector<std::string> args, int count,
                            std::string first) { QTest::newRow(tag) << args << count << first; };
        row("no argument", {"prefixdrop"}, 0, "");
        row("one argument", {"prefixdrop", "Artist - Titel.mp3"}, 1, "Artist - Titel.mp3");
        row("two arguments", {"prefixdrop", "a", "b"}, 2, "a");
        row("an empty argument counts nothing", {"prefixdrop", ""}, 0, "");
        // The first empty argument ends the count, so "b" is not seen and the result is 1, not 2
        // or 3.
        row("counting stops at an empty one", {"prefixdrop", "a", "", "b"}, 1, "a");
        row("nothing after a leading empty one", {"prefixdrop", "", "b"}, 0, "");
        row("a blank is an argument", {"prefixdrop", " "}, 1, " ");
        row("bytes not UTF-8", {"prefixdrop", "\xE9t\xE9 - x"}, 1, "\xE9t\xE9 - x");
        // The list may lack even the program name, so neither function may index it without
        // looking at its size.
        row("not even a program name", {}, 0, "");
    }

    void arguments() {
        QFETCH(std::vector<std::string>, args);
        QFETCH(int, count);
        QFETCH(std::string, first);
        QCOMPARE(platform::ArgumentCount(args), count);
        QCOMPARE(Bytes(platform::FirstArgument(args)), Bytes(first));
    }

    // The command line comes back byte for byte as exec passed it, empty
    // arguments in their places.
    void commandLineFromTheSystem_data() {
        QTest::addColumn<std::vector<std::string>>("args");
        const auto row = [](const char* tag, std::vector<std::string> args) {
            QTest::newRow(tag) << args;
        };
        row("no further argument", {});
        row("blanks and quotes", {"/a b/Artist - Titel.mp3", "\"q\" 'x'"});
        row("not UTF-8", {"caf\xE9 - \xFF"});
        row("empty ones", {"", "a", "", ""});
        row("option look-alikes", {"-platform", "--", "-"});
        row("newline", {"a\nb\n"});
        // Larger than a default Linux pipe holds (65536 bytes), yet below the system's limit of
        // 128 KiB for a single argument.
        row("long", {std::string(100000, 'x')});
    }

    void commandLineFromTheSystem() {
        QFETCH(std::vector<std::string>, args);
        const std::string self = platform::ExecutablePath();
        // The child prints its whole command line, so the program path and the mode flag are part
        // of what is expected back.
        std::vector<std::string> expected = {self, kPrintCommandLine};
        expected.insert(expected.end(), args.begin(), args.end());
        // These pointers lead into the strings of `expected`, which must not be changed or resized
        // until the child has been started. execv needs the closing null pointer.
        std::vector<char*> argv;
        for (std::string& arg : expected)
            argv.push_back(arg.data());
        argv.push_back(nullptr);

        int out[2];
        QCOMPARE(::pipe(out), 0);
        // Forking directly avoids a shell, which would need every argument quoted. The argument
        // array is ready beforehand, so the child makes only plain system calls before execv. If
        // that fails, _exit leaves without running the parent's exit handlers or flushing its
        // copied buffers, and 127 fails the status check below.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            ::execv(self.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        std::string printed;
        char buffer[4096];
        // End of file arrives only because the parent has closed its own copy of the write end;
        // otherwise this loop would wait forever. A read interrupted by a signal is repeated.
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR)
                continue;
            QVERIFY(n > 0);
            printed.append(buffer, std::size_t(n));
        }
        ::close(out[0]);
        // Waiting comes after reading to the end. The other way round, the "long" row would fill
        // the pipe and leave parent and child waiting for each other.
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        const std::vector<std::string> seen = SplitAtNul(printed);
        QCOMPARE(seen.size(), expected.size());
        for (std::size_t i = 0; i < seen.size(); ++i)
            QCOMPARE(Bytes(seen[i]), Bytes(expected[i]));
    }

    void commandLineSeam() {
        const std::vector<std::string> set = {"prefixdrop", "", "x"};
        platform::testing::SetCommandLineArguments(set);
        // The result is kept and the override removed before anything is checked. cleanup() does
        // not reset this one, so a failed check must not be able to skip the reset.
        const std::vector<std::string> seen = platform::CommandLineArguments();
        platform::testing::SetCommandLineArguments(std::nullopt);
        QVERIFY(seen == set);

        // Restored: the real command line names this program first.
        const std::vector<std::string> real = platform::CommandLineArguments();
        QVERIFY(!real.empty());
        QVERIFY(QByteArray::fromStdString(real.front()).endsWith("tst_process"));
    }

    void executablePath() {
        const std::string path = platform::ExecutablePath();
        QVERIFY(!path.empty() && path.front() == '/');
        struct stat mine, reported;
        // stat follows the link to the running file. Comparing device and inode accepts any
        // spelling of the path that leads to the same file.
        QCOMPARE(::stat("/proc/self/exe", &mine), 0);
        QCOMPARE(::stat(path.c_str(), &reported), 0);
        QCOMPARE(reported.st_ino, mine.st_ino);
        QCOMPARE(reported.st_dev, mine.st_dev);
    }

    // A path longer than any first guess at a buffer comes back whole.
    void executablePathOfAnyLength() {
        const testsupport::ScratchFolder scratch;
        std::string folder = scratch.path();
        // Six levels of 201 bytes add 1206 to the scratch path. Each name stays below the usual
        // limit of 255 bytes for one component, and the whole stays well below the 4096 of
        // PATH_MAX. mkdir creates one level at a time.
        for (int i = 0; i < 6; ++i) {
            folder += "/" + std::string(200, char('a' + i));
            QCOMPARE(::mkdir(folder.c_str(), 0755), 0);
        }
        const std::string copy = folder + "/tst_process";
        QVERIFY(testsupport::WriteNewFile(copy, testsupport::ReadFile(platform::ExecutablePath()),
                                          0755));

        std::string printed;
        QVERIFY(RunCopy(copy, kPrintExecutablePath, printed));
        QCOMPARE(Bytes(printed), Bytes(copy));
    }

    // An update that replaces the file of a running program must not move
    // its settings file to "<name> (deleted).ini".
    void executablePathAfterTheFileWasReplaced() {
        const testsupport::ScratchFolder scratch;
        const std::string copy = scratch.path() + "/tst_process";
        QVERIFY(testsupport::WriteNewFile(copy, testsupport::ReadFile(platform::ExecutablePath()),
                                          0755));
        std::string printed;
        QVERIFY(RunCopy(copy, kReplaceSelfThenPrintPath, printed));
        // Linux adds " (deleted)" to the target of /proc/self/exe once the file is unlinked, even
        // when a new file has taken its name. The plain path is expected all the same.
        QCOMPARE(Bytes(printed), Bytes(copy));
    }

    // The folder reaches the program as exactly one argument, byte for byte,
    // whatever a shell would make of it.
    void fileManagerGetsTheFolder_data() {
        QTest::addColumn<std::string>("folder");
        const auto row = [](const char* tag, std::string folder) { QTest::newRow(tag) << folder; };
        row("plain", "/home/user/Musik");
        row("blanks", "/home/user/My Music/Best of");
        row("leading hyphen", "-n");
        row("option look-alike", "--help");
        row("not UTF-8", "/home/user/caf\xE9/\xFF\xFE");
        row("newline", "/tmp/a\nb\n");
        row("shell characters", "/x/'q' \"d\" $HOME `id` ; * | &");
        // An empty folder still has to arrive as one argument, not as none: the recorder then
        // writes "1" followed by an empty part.
        row("empty", "");
    }

    void fileManagerGetsTheFolder() {
        QFETCH(std::string, folder);
        const testsupport::ScratchFolder scratch;
        QVERIFY(
            testsupport::WriteNewFile(scratch / "recorder", RecorderScript(scratch.path()), 0755));
        platform::testing::SetFileManagerCommand(scratch / "recorder");

        QElapsedTimer timer;
        timer.start();
        platform::StartFileManager(folder);
        // The recorder sleeps for 3 s, so a call that waited for it could not stay below 2 s.
        QVERIFY2(timer.elapsed() < 2000, "waited for the file manager");
        // The recorder is normally still asleep at this point, so it must not be a child of this
        // process, running or ended.
        QVERIFY2(NoChildLeft(), "a child is left to reap");

        QVERIFY(WaitForFile(scratch / "args"));
        const std::vector<std::string> args = SplitAtNul(testsupport::ReadFile(scratch / "args"));
        // One part is the argument count and the other is the single argument.
        QCOMPARE(args.size(), std::size_t(2));
        QCOMPARE(Bytes(args[0]), QByteArray("1"));
        QCOMPARE(Bytes(args[1]), Bytes(folder));

        // The script writes this file after "args", so it needs a wait of its own.
        QVERIFY(WaitForFile(scratch / "sid"));
        const long sid = std::atol(testsupport::ReadFile(scratch / "sid").c_str());
        QVERIFY(sid > 0);
        QVERIFY2(sid != long(::getsid(0)), "the file manager shares our session");
    }

    void fileManagerFoundInPath() {
        const testsupport::ScratchFolder scratch;
        QVERIFY(testsupport::WriteNewFile(scratch / "tidy-recorder", RecorderScript(scratch.path()),
                                          0755));
        // A child searches its own PATH: this process's must not be written
        // while other threads may read it.
        const char* path = std::getenv("PATH");
        // The missing folder in front checks that the search goes on past an entry that does not
        // exist. The old PATH stays at the end because the recorder itself needs mv, cut and
        // sleep.
        const std::string search = "/nonexistent:" + scratch.path() + ":" + (path ? path : "");
        std::string printed;
        QVERIFY(RunCopy(platform::ExecutablePath(),
                        (std::string(kStartFileManagerOnX) + " tidy-recorder").c_str(), printed,
                        "PATH='" + search + "'"));
        QVERIFY(WaitForFile(scratch / "args"));
        // The length is given because the literal contains NULs: '1', NUL, '/', 'x', NUL make 5
        // bytes, where the constructor without a length would stop after the first.
        QCOMPARE(Bytes(testsupport::ReadFile(scratch / "args")), QByteArray("1\0/x\0", 5));
    }

    void missingFileManagerIsSilent_data() {
        QTest::addColumn<std::string>("program"); // "@" stands for the scratch folder
        QTest::newRow("no such file") << std::string("@/no-such-program");
        QTest::newRow("not executable") << std::string("@/plain-file");
        QTest::newRow("a folder") << std::string("@");
        QTest::newRow("not in PATH") << std::string("tidy-no-such-program");
    }

    void missingFileManagerIsSilent() {
        QFETCH(std::string, program);
        const testsupport::ScratchFolder scratch;
        // The file exists and has a valid script line but no execute permission, so finding it is
        // not enough to start it.
        QVERIFY(testsupport::WriteNewFile(scratch / "plain-file", "#!/bin/sh\n", 0644));
        // Looking at the first character is fine because no row has an empty program.
        if (program.front() == '@')
            program = scratch.path() + program.substr(1);
        platform::testing::SetFileManagerCommand(program);

        QElapsedTimer timer;
        timer.start();
        platform::StartFileManager("/x");
        QVERIFY(timer.elapsed() < 2000);
        // A failed start must also leave nothing to reap, for instance a helper process that ended
        // when it could not run the program.
        QVERIFY2(NoChildLeft(), "a child is left to reap");
    }
};

// The child modes come first because qExec would try to read these flags as its own options.
int main(int argc, char** argv) {
    // The copy that executablePathOfAnyLength starts reports where it runs from.
    if (argc == 2 && std::strcmp(argv[1], kPrintExecutablePath) == 0) {
        const std::string path = platform::ExecutablePath();
        std::fwrite(path.data(), 1, path.size(), stdout);
        return 0;
    }
    // The child of executablePathAfterTheFileWasReplaced is updated under its
    // feet, then reports where it runs from.
    if (argc == 2 && std::strcmp(argv[1], kReplaceSelfThenPrintPath) == 0) {
        const std::string self = platform::ExecutablePath();
        // Linux refuses to open a running executable for writing, so the name is unlinked first
        // and a new file is created under it; the process keeps running from the old inode.
        // Returning 1 makes RunCopy report failure.
        if (::unlink(self.c_str()) != 0 || !testsupport::WriteNewFile(self, "new version", 0755))
            return 1;
        const std::string path = platform::ExecutablePath();
        std::fwrite(path.data(), 1, path.size(), stdout);
        return 0;
    }
    // The child of userIniPathFromTheEnvironment reports the user's own file.
    if (argc == 2 && std::strcmp(argv[1], kPrintUserIniPath) == 0) {
        // Called without the configuration and home folders, UserIniPathFor takes them from the
        // environment that env prepared for this child.
        const std::string path = platform::UserIniPathFor(platform::ExecutablePath());
        std::fwrite(path.data(), 1, path.size(), stdout);
        return 0;
    }
    // The child of fileManagerFoundInPath starts the file manager named.
    if (argc == 3 && std::strcmp(argv[1], kStartFileManagerOnX) == 0) {
        platform::testing::SetFileManagerCommand(argv[2]);
        platform::StartFileManager("/x");
        // The child may exit before the recorder has written anything, which is why the parent
        // still waits for the "args" file.
        return 0;
    }
    // The child of commandLineFromTheSystem prints what it was started with.
    if (argc >= 2 && std::strcmp(argv[1], kPrintCommandLine) == 0) {
        // The extra byte is the terminating NUL of c_str(), the mark SplitAtNul cuts at; it keeps
        // empty arguments visible. Any number of arguments may follow the flag, hence the
        // open-ended count above.
        for (const std::string& arg : platform::CommandLineArguments())
            std::fwrite(arg.c_str(), 1, arg.size() + 1, stdout);
        return 0;
    }
    TestProcess test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_process.moc"

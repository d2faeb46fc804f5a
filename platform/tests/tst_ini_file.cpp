// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/errors.h"
#include "platform/core/ini_file.h"
#include "real_mounts.h"
#include "scratch_folder.h"
#include "test_bytes.h"

#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using testsupport::Bytes;

namespace {

// Exercises platform::IniFile on real files: a test sets up a fresh scratch folder, usually with a
// tool.ini in it, reads or writes keys through IniFile, and then compares raw bytes and, for many
// writes, inode, mode, links and the folder's listing. Table-driven tests come in pairs, where the
// _data function fills the rows that its namesake fetches with QFETCH, so column names and types
// must agree in both. Changes to process-wide state, such as the umask or the file size limit, are
// undone before results are checked. kMissing marks a row for which no file is created, as opposed
// to an empty one.
const std::string kMissing = "<no file>";

// The largest settings file that is read; a larger one reads as missing.
constexpr std::size_t kMostBytes = 1u << 20;

// Every name is followed by " | ", the last one too, so a lone file gives "tool.ini | " and an
// empty folder gives an empty text. The expected texts put tool.ini before twin.ini and so rely on
// FolderNames returning them in that order.
QByteArray Listing(const std::string& folder) {
    QByteArray text;
    for (const std::string& name : testsupport::FolderNames(folder))
        text += Bytes(name) + " | ";
    return text;
}

// The first `size` bytes of a file, however large it is.
std::string Head(const std::string& path, std::size_t size) {
    std::string head(size, '\0');
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A failed open is carried on as -1, the same value a failed pread gives, so both end in the
    // one error case below.
    const ssize_t n = fd < 0 ? -1 : ::pread(fd, head.data(), size, 0);
    if (fd >= 0)
        ::close(fd);
    // Cuts the buffer to what was really read: a file shorter than `size` gives a shorter text, an
    // error gives an empty one.
    head.resize(n < 0 ? 0 : std::size_t(n));
    return head;
}

// The exact text failedWrite and sizeCap expect from a failed write, compared byte for byte. The
// path goes in as the caller spelled it, so a change of wording in IniFile has to be made here as
// well.
std::string Message(const std::string& path) {
    return "nach " + path + " kann nicht geschrieben werden";
}

// Sets `key`, expecting the one error a failed write raises; returns its text.
std::string WriteError(platform::IniFile& ini, const std::string& value) {
    try {
        // Section and key are fixed; only the value varies between callers.
        ini.WriteString("Start", "Path", value);
    } catch (const platform::Error& error) {
        // Only platform::Error is turned into text. An exception of another type leaves this
        // function and is not mistaken for the expected failure.
        return error.what();
    }
    // Stands for a write that succeeded; sizeCap compares against it.
    return "<no error>";
}

// Keeps the files this process may write to `bytes` while it lives, the way
// a full disk would; writing past it fails with EFBIG instead of a signal.
class FileSizeLimit {
public:
    // Saves the old limit and signal handler first, as the destructor needs both to put the
    // process back.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // Has to come before the limit is lowered: the default action of SIGXFSZ ends the process,
        // while an ignored signal lets the write return an error.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the
        // soft one again without privileges.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the steps in reverse order: the limit goes first, so there is no moment when it still
    // applies while SIGXFSZ has its old handler back.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

} // namespace

class TestIniFile : public QObject {
    Q_OBJECT
private slots:
    void cleanupTestCase() { fat_.reset(); }

    void read_data() {
        QTest::addColumn<std::string>("file");
        QTest::addColumn<std::string>("section");
        QTest::addColumn<std::string>("key");
        QTest::addColumn<std::string>("expected");

        // Section and key come last so that most rows can leave them out. The values are streamed
        // in the order of the columns above, which differs from the order of the parameters.
        const auto row = [](const char* tag, std::string file, std::string expected,
                            std::string section = "Start", std::string key = "Path") {
            QTest::newRow(tag) << file << section << key << expected;
        };
        // "<default>" is what the caller passes as the fallback.
        row("missing file", kMissing, "<default>");
        row("empty file", "", "<default>");
        row("missing section", "[Other]\nPath=/o\n", "<default>");
        row("missing key", "[Start]\nFolder=/f\n", "<default>");
        row("the star", "[Start]\nPath=*\n", "*");
        // A key that is present with nothing after "=" gives an empty text, not the fallback, so
        // callers can tell "set to nothing" from "not set".
        row("empty value is a value", "[Start]\nPath=\n", "");
        row("blank value is empty", "[Start]\nPath=  \t\n", "");
        row("names in another case", "[sTART]\npATH=/x\n", "/x");
        row("caller's names in another case", "[Start]\nPath=/x\n", "/x", "START", "path");
        // Blanks are trimmed around section name, key and value, but the one inside "/x y" stays.
        row("blanks around = and the names", "[ Start ]\n\t Path \t=  /x y \t\n", "/x y");
        // Quotes are how a value keeps blanks at its ends: they are trimmed outside the quotes
        // only, and then the quotes are dropped.
        row("quotes removed", "[Start]\nPath=\" /x \"\n", " /x ");
        row("blanks outside the quotes", "[Start]\nPath =  \"/x\"  \n", "/x");
        // Only the outermost pair goes, so ""/x"" reads as "/x" with its quotes. Writing relies on
        // this to store a value that is itself in quotes.
        row("only one pair of quotes", "[Start]\nPath=\"\"/x\"\"\n", "\"/x\"");
        row("a lone quote stays", "[Start]\nPath=\"/x\n", "\"/x");
        row("inner quotes stay", "[Start]\nPath=/a \"b\" c\n", "/a \"b\" c");
        row("empty quotes", "[Start]\nPath=\"\"\n", "");
        // The first "=" parts key from value and later ones belong to the value. A ";" or "#"
        // starts a comment only at the beginning of a line, leading blanks aside.
        row("= and ; inside the value", "[Start]\nPath=/a=b ; c # d\n", "/a=b ; c # d");
        // The letter d is written as \x64 because a plain d right after \xE9 would be taken as one
        // more hex digit of that escape.
        row("value not UTF-8", "[Start]\nPath=/m\xE9\x64ia/\xFF\n", "/m\xE9\x64ia/\xFF");
        row("comment with ;", "[Start]\n;Path=/c\n", "<default>");
        row("comment with #", "[Start]\n#Path=/c\n", "<default>");
        row("indented comment", "[Start]\n  ; Path=/c\n", "<default>");
        // With its header commented out, Path stands before any section and so belongs to none.
        row("commented section", ";[Start]\nPath=/c\n", "<default>");
        row("same key in another section", "[Other]\nPath=/o\n[Start]\nX=1\n", "<default>");
        row("key in the later section", "[Other]\nPath=/o\n[Start]\nPath=/s\n[Third]\nPath=/t\n",
            "/s");
        row("key before any section", "Path=/top\n[Start]\n", "<default>");
        row("first of two keys", "[Start]\nPath=/a\nPath=/b\n", "/a");
        row("a longer key that starts alike comes first", "[Start]\nPathOld=/o\nPath=/x\n", "/x");
        row("only a longer key that starts alike", "[Start]\nPathOld=/o\n", "<default>");
        row("only a shorter key that starts alike", "[Start]\nPat=/o\n", "<default>");
        row("a longer section that starts alike comes first",
            "[StartOld]\nPath=/o\n[Start]\nPath=/x\n", "/x");
        // The search ends with the first section of that name. Path in the second one is not
        // found, and write_data has the matching row where the key is added to the first.
        row("first of two sections", "[Start]\nX=1\n[Start]\nPath=/b\n", "<default>");
        row("CRLF line ends", "[Start]\r\nPath=/x\r\n", "/x");
        row("CR line ends", "[Start]\rA=1\rPath=/x\rB=2\r", "/x");
        row("CR line end ends a comment", "[Start]\r; note\rPath=/x", "/x");
        row("CR line end ends the section", "[Start]\rA=1\r[Other]\rPath=/o\r", "<default>");
        // The first CR ends the header, and the CRLF after it then ends an empty line, which is
        // skipped.
        row("CR before CRLF is a line of its own", "[Start]\r\r\nPath=/x\r\n", "/x");
        row("no line end at the end", "[Start]\nPath=/x", "/x");
        // The mark has to be passed over, or the first line would not begin with "[" and the
        // section would not be recognised.
        row("byte order mark", "\xEF\xBB\xBF[Start]\nPath=/x\n", "/x");
        row("line without =", "[Start]\nPath\n", "<default>");
        // The two names are the upper and lower case of one letter in UTF-8. Case is ignored for
        // ASCII letters only, so they count as different sections.
        row("non-ASCII letters match only exactly", "[\xC3\x84]\nPath=/x\n", "<default>",
            "\xC3\xA4");
    }

    void read() {
        QFETCH(std::string, file);
        QFETCH(std::string, section);
        QFETCH(std::string, key);
        QFETCH(std::string, expected);
        const testsupport::ScratchFolder scratch;
        const std::string path = scratch / "tool.ini";
        // For kMissing nothing is created, so IniFile is given a path that does not exist.
        if (file != kMissing)
            QVERIFY(testsupport::WriteNewFile(path, file));

        const platform::IniFile ini(path);
        QCOMPARE(Bytes(ini.ReadString(section, key, "<default>")), Bytes(expected));
    }

    void readFromNoFileGivesTheDefault_data() {
        QTest::addColumn<bool>("pipe");
        QTest::newRow("a folder") << false;
        // A plain open of a pipe for reading blocks until someone opens it for writing, and nobody
        // does here, so a reader that opened it that way would hang the test.
        QTest::newRow("a pipe, without waiting for a writer") << true;
    }

    void readFromNoFileGivesTheDefault() {
        QFETCH(bool, pipe);
        const testsupport::ScratchFolder scratch;
        const std::string path = scratch / "tool.ini";
        // Both calls return 0 on success, so one comparison checks whichever was made.
        QCOMPARE(pipe ? ::mkfifo(path.c_str(), 0644) : ::mkdir(path.c_str(), 0755), 0);
        const platform::IniFile ini(path);
        QCOMPARE(Bytes(ini.ReadString("Start", "Path", "*")), QByteArray("*"));
    }

    // Every byte but the one value stays; what is written reads back as it was
    // given.
    void write_data() {
        QTest::addColumn<std::string>("before");
        QTest::addColumn<std::string>("section");
        QTest::addColumn<std::string>("value");
        QTest::addColumn<std::string>("after");
        QTest::addColumn<bool>("onFat"); // on a FAT image through fusefat: no chmod, no links

        const auto row = [](const char* tag, std::string before, std::string value,
                            std::string after, std::string section = "Start") {
            QTest::newRow(tag) << before << section << value << after << false;
            QTest::addRow("%s (fusefat)", tag) << before << section << value << after << true;
        };
        row("creates the file", kMissing, "/x", "[Start]\nPath=/x\n");
        row("empty file", "", "/x", "[Start]\nPath=/x\n");
        row("new section at the end", "; c\n[Other]\nA = 1\n", "/x",
            "; c\n[Other]\nA = 1\n[Start]\nPath=/x\n");
        row("new section after a last line without line end", "[Other]\nA=1", "/x",
            "[Other]\nA=1\n[Start]\nPath=/x\n");
        row("new section after a comment at the end", "[Other]\nA=1\n\n; end", "/x",
            "[Other]\nA=1\n\n; end\n[Start]\nPath=/x\n");
        row("new section in a CRLF file", "[Other]\r\nA=1\r\n", "/x",
            "[Other]\r\nA=1\r\n[Start]\r\nPath=/x\r\n");
        row("replaces the value only",
            "; top\n\n\n[Start]\n; the folder\nPath=/old\n\n[Other]\nk = v\n;end", "/x",
            "; top\n\n\n[Start]\n; the folder\nPath=/x\n\n[Other]\nk = v\n;end");
        row("replaced line drops blanks and quotes, keeps the key's spelling",
            "[start]\n  PATH = \"/old\" \nx = 1\n", "/x", "[start]\nPATH=/x\nx = 1\n");
        row("CRLF of every line kept", "[Other]\r\nA = 1\r\n\r\n[Start]\r\nPath=/old\r\nB=2\r\n",
            "/x", "[Other]\r\nA = 1\r\n\r\n[Start]\r\nPath=/x\r\nB=2\r\n");
        row("mixed line ends kept", "[Start]\nPath=/old\r\nB=2\n", "/x",
            "[Start]\nPath=/x\r\nB=2\n");
        row("replaced last line without line end", "[Start]\nPath=/old", "/x", "[Start]\nPath=/x");
        row("key after the section's last key", "[Start]\nA=1\n\n; about Next\n[Next]\nB=2\n", "/x",
            "[Start]\nA=1\nPath=/x\n\n; about Next\n[Next]\nB=2\n");
        row("key after a header without keys", "[Start]\n; note\n\n[Next]\n", "/x",
            "[Start]\nPath=/x\n; note\n\n[Next]\n");
        row("key after a header at the end without line end", "[Start]", "/x",
            "[Start]\nPath=/x\n");
        row("key after a last key without line end", "[Start]\nA=1", "/x",
            "[Start]\nA=1\nPath=/x\n");
        row("key in a CRLF section", "[Start]\r\nA=1\r\n[Next]\r\n", "/x",
            "[Start]\r\nA=1\r\nPath=/x\r\n[Next]\r\n");
        row("section in another case", "[START]\npath = /old\n", "/x", "[START]\npath=/x\n");
        row("first of two sections", "[Start]\nA=1\n[Start]\nPath=/old\n", "/x",
            "[Start]\nA=1\nPath=/x\n[Start]\nPath=/old\n");
        row("first of two keys", "[Start]\nPath=/a\nPath=/b\n", "/x",
            "[Start]\nPath=/x\nPath=/b\n");
        row("a longer key that starts alike untouched", "[Start]\nPathOld=/o\nPath=/p\n", "/x",
            "[Start]\nPathOld=/o\nPath=/x\n");
        row("a longer key that starts alike is no match", "[Start]\nPathOld=/o\n", "/x",
            "[Start]\nPathOld=/o\nPath=/x\n");
        row("a longer section that starts alike is no match", "[StartOld]\nPath=/o\n", "/x",
            "[StartOld]\nPath=/o\n[Start]\nPath=/x\n");
        row("same key in another section untouched", "[Other]\nPath=/o\n[Start]\nPath=/s\n", "/x",
            "[Other]\nPath=/o\n[Start]\nPath=/x\n");
        row("key before any section untouched", "Path=/top\n[Other]\n", "/x",
            "Path=/top\n[Other]\n[Start]\nPath=/x\n");
        row("commented key untouched", "[Start]\n;Path=/c\n", "/x", "[Start]\nPath=/x\n;Path=/c\n");
        row("byte order mark kept", "\xEF\xBB\xBF[Start]\nPath=/old\n", "/x",
            "\xEF\xBB\xBF[Start]\nPath=/x\n");
        row("non-UTF-8 bytes elsewhere kept", "[\xE9]\nk=\xFF\xFE\n[Start]\nPath=/old\n", "/x",
            "[\xE9]\nk=\xFF\xFE\n[Start]\nPath=/x\n");
        row("value not UTF-8", "[Start]\nPath=/old\n", "/m\xE9\x64ia/\xFF",
            "[Start]\nPath=/m\xE9\x64ia/\xFF\n");
        row("= ; # in the value", "[Start]\nPath=/old\n", "/a=b;c #d", "[Start]\nPath=/a=b;c #d\n");
        row("the star", "[Start]\nPath=/old\n", "*", "[Start]\nPath=*\n");
        row("empty value", "[Start]\nPath=/old\n", "", "[Start]\nPath=\n");
        row("blanks at the ends are quoted", "[Start]\nPath=/old\n", " /x\t",
            "[Start]\nPath=\" /x\t\"\n");
        row("a value in quotes is quoted again", "[Start]\nPath=/old\n", "\"/x\"",
            "[Start]\nPath=\"\"/x\"\"\n");
        row("a lone quote is not", "[Start]\nPath=/old\n", "\"/x", "[Start]\nPath=\"/x\n");
        row("a blank at the start only is quoted", "[Start]\nPath=/old\n", " /x",
            "[Start]\nPath=\" /x\"\n");
        row("a tab at the end only is quoted", "[Start]\nPath=/old\n", "/x\t",
            "[Start]\nPath=\"/x\t\"\n");
        row("value in a CR file", "[Start]\rPath=/old\rB=2\r", "/x", "[Start]\rPath=/x\rB=2\r");
        row("new section in a CR file", "[Other]\rA=1\r", "/x", "[Other]\rA=1\r[Start]\rPath=/x\r");
        row("key in a CR section", "[Start]\rA=1\r[Next]\r", "/x",
            "[Start]\rA=1\rPath=/x\r[Next]\r");
        row("key after a CR header at the end", "[Start]\r", "/x", "[Start]\rPath=/x\r");
        row("the section as the caller spells it", "", "/x", "[sTaRt]\nPath=/x\n", "sTaRt");
    }

    // Each row both ways: a lone file is replaced whole, one with a second
    // link is rewritten where it is (shrinking or growing).
    void write() {
        QFETCH(std::string, before);
        QFETCH(std::string, section);
        QFETCH(std::string, value);
        QFETCH(std::string, after);
        QFETCH(bool, onFat);
        if (onFat && !fat_)
            fat_ = std::make_unique<testsupport::FatMount>();
        if (onFat && !fat_->mounted())
            QSKIP(fat_->reason().c_str());
        for (const bool linked : {false, true}) {
            if (linked && (before == kMissing || onFat))
                continue;
            const testsupport::ScratchFolder local;
            std::string folder = onFat ? *fat_ / "XXXXXX" : local.path();
            QVERIFY(!onFat || ::mkdtemp(folder.data()) != nullptr);
            const struct Gone {
                std::string folder;
                ~Gone() { testsupport::RemoveTree(folder); }
            } gone{onFat ? folder : std::string()};
            const std::string path = folder + "/tool.ini";
            if (before != kMissing)
                QVERIFY(testsupport::WriteNewFile(path, before));
            if (linked)
                QCOMPARE(::link(path.c_str(), (folder + "/twin.ini").c_str()), 0);

            platform::IniFile ini(path);
            ini.WriteString(section, "Path", value);

            QCOMPARE(Bytes(testsupport::ReadFile(path)), Bytes(after));
            QCOMPARE(Bytes(ini.ReadString("start", "PATH", "<default>")), Bytes(value));
            if (linked)
                QCOMPARE(Bytes(testsupport::ReadFile(folder + "/twin.ini")), Bytes(after));
            // The writer holds the old file, locked, while the new one is
            // renamed over it, so fusefat keeps the old one under a hidden
            // name until the close's release reaches it, which may come
            // after the close has returned.
            if (onFat)
                QVERIFY2(testsupport::AwaitReleases(folder), "the replaced file stays hidden");
            QCOMPARE(Listing(folder),
                     QByteArray(linked ? "tool.ini | twin.ini | " : "tool.ini | "));
        }
    }

    // A lone file in a folder that takes a new one is replaced whole; a file
    // with other links, or in a folder that takes no new file, keeps its
    // inode, so its links and the folder stay as they were.
    void writesInPlaceOnlyWhereItMust_data() {
        QTest::addColumn<bool>("linked");
        QTest::addColumn<bool>("readOnlyFolder");
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("one link, folder writable") << false << false << false;
        QTest::newRow("two links") << true << false << true;
        QTest::newRow("folder not writable") << false << true << true;
        QTest::newRow("two links, folder not writable") << true << true << true;
    }

    void writesInPlaceOnlyWhereItMust() {
        QFETCH(bool, linked);
        QFETCH(bool, readOnlyFolder);
        QFETCH(bool, inPlace);
        // Permission bits do not stop root, so the read-only folder would have no effect and the
        // expected result would not hold.
        if (readOnlyFolder && ::geteuid() == 0)
            QSKIP("root writes into read-only folders");
        const testsupport::ScratchFolder scratch;
        const std::string path = scratch / "tool.ini";
        // The old value is longer than the new one, so a rewrite in place must also shorten the
        // file, or the tail of the old text would remain.
        QVERIFY(testsupport::WriteNewFile(path, "; mine\n[Start]\nPath=/a/longer/old/value\n"));
        QCOMPARE(::chmod(path.c_str(), 0640), 0);
        if (linked)
            QCOMPARE(::link(path.c_str(), (scratch / "twin.ini").c_str()), 0);
        struct stat before;
        QCOMPARE(::stat(path.c_str(), &before), 0);
        // Done only after the file and its link exist, since creating either needs a writable
        // folder.
        if (readOnlyFolder)
            QCOMPARE(::chmod(scratch.path().c_str(), 0555), 0);

        // The folder is made writable again straight afterwards, before any check can return early
        // and leave it locked.
        platform::IniFile(path).WriteString("Start", "Path", "/x");
        ::chmod(scratch.path().c_str(), 0755);

        struct stat after;
        QCOMPARE(::stat(path.c_str(), &after), 0);
        // An equal inode number means the file was rewritten in place; a different one means a new
        // file took its name.
        QCOMPARE(after.st_ino == before.st_ino, inPlace);
        QCOMPARE(int(after.st_nlink), linked ? 2 : 1);
        // The mask drops the file type bits that st_mode also holds and keeps the permission,
        // set-id and sticky bits.
        QCOMPARE(int(after.st_mode & 07777), 0640);
        QCOMPARE(Bytes(testsupport::ReadFile(path)), QByteArray("; mine\n[Start]\nPath=/x\n"));
        QCOMPARE(Listing(scratch.path()),
                 QByteArray(linked ? "tool.ini | twin.ini | " : "tool.ini | "));
    }

    // Settings files of a million blank lines, as large as is read at all,
    // are read and written in memory of a small multiple of their size (a
    // list of every line once took 2 GB for 40 MB).
    void memoryStaysNearTheFileSize() {
        const testsupport::ScratchFolder scratch;
        const std::string path = scratch / "tool.ini";
        // Leaves 64 bytes below the cap, enough for the 18 bytes of header and key that follow, so
        // the file is still small enough to be read.
        const std::size_t size = kMostBytes - 64;
        QVERIFY(testsupport::WriteNewFile(path, std::string(size, '\n') + "[Start]\nPath=/old\n"));
        // ru_maxrss is a peak that never falls. Taken after the fixture was written, it already
        // holds that step's memory, and the difference is how far IniFile pushed the peak.
        rusage before{};
        QCOMPARE(::getrusage(RUSAGE_SELF, &before), 0);

        platform::IniFile ini(path);
        ini.WriteString("Start", "Path", "/x");
        QCOMPARE(Bytes(ini.ReadString("Start", "Path", "*")), QByteArray("/x"));

        rusage after{};
        QCOMPARE(::getrusage(RUSAGE_SELF, &after), 0);
        const long grownKiB = after.ru_maxrss - before.ru_maxrss;
        // The bound is ten times the file size. On Linux ru_maxrss counts KiB, hence the division:
        // 10 * 1048512 / 1024 gives 10239 KiB.
        QVERIFY2(grownKiB < long(10 * size / 1024), qPrintable(QString::number(grownKiB) + " KiB"));
        // Skips the blank lines and compares the tail. A blank line lost or added would shift it
        // and fail the comparison as well.
        QCOMPARE(Bytes(testsupport::ReadFile(path).substr(size)), QByteArray("[Start]\nPath=/x\n"));
    }

    void writesTwiceIntoTheSameLine() {
        const testsupport::ScratchFolder scratch;
        platform::IniFile ini(scratch / "tool.ini");
        ini.WriteString("Start", "Path", "/first");
        // The second write must find the line the first one made despite the other letter case. It
        // changes the value and keeps the first spelling.
        ini.WriteString("START", "path", "/second");
        QCOMPARE(Bytes(testsupport::ReadFile(scratch / "tool.ini")),
                 QByteArray("[Start]\nPath=/second\n"));
    }

    void keepsPermissionBits_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("private") << 0600;
        QTest::newRow("group readable") << 0640;
        // With the umask of 022 set below, a newly created file would lose the group write bit and
        // end as 0644, so the old mode has to be set explicitly on a replacement.
        QTest::newRow("group writable, beyond the umask") << 0664;
    }

    void keepsPermissionBits() {
        QFETCH(int, mode);
        const testsupport::ScratchFolder scratch;
        const std::string path = scratch / "tool.ini";
        QVERIFY(testsupport::WriteNewFile(path, "[Start]\nPath=/old\n"));
        QCOMPARE(::chmod(path.c_str(), mode_t(mode)), 0);
        // A fixed umask makes the rows mean the same whatever the environment the tests are
        // started from.
        const mode_t previous = ::umask(022);
        platform::IniFile(path).WriteString("Start", "Path", "/x");
        ::umask(previous);
        struct stat st;
        QCOMPARE(::stat(path.c_str(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), mode);
    }

    // Replaced whole, the file keeps its owner and group: its new inode is
    // made by us, in a folder that may hand it a group of its own.
    void keepsOwnerAndGroup_data() {
        QTest::addColumn<int>("uid");
        QTest::addColumn<int>("gid");
        QTest::addColumn<int>("folderGid"); // -1: the folder gives no group
        QTest::newRow("another user's and group's") << 1234 << 5678 << -1;
        QTest::newRow("ours, another group") << 0 << 5678 << -1;
        QTest::newRow("another user's, our group") << 1234 << 0 << -1;
        // The file has group 0, but new files in this folder would get 5678, so the replacement
        // has to be given its old group back.
        QTest::newRow("ours, in a folder handing new files its group") << 0 << 0 << 5678;
    }

    void keepsOwnerAndGroup() {
        QFETCH(int, uid);
        QFETCH(int, gid);
        QFETCH(int, folderGid);
        if (::geteuid() != 0)
            QSKIP("only root can give the fixture to another user and group");
        const testsupport::ScratchFolder scratch;
        const std::string path = scratch / "tool.ini";
        QVERIFY(testsupport::WriteNewFile(path, "[Start]\nPath=/old\n", 0640));
        QCOMPARE(::chown(path.c_str(), uid_t(uid), gid_t(gid)), 0);
        if (folderGid >= 0) {
            QCOMPARE(::chown(scratch.path().c_str(), 0, gid_t(folderGid)), 0);
            // The leading 2 is the set-group-id bit, which on Linux makes files created in the
            // folder take the folder's group.
            QCOMPARE(::chmod(scratch.path().c_str(), 02755), 0);
        }
        struct stat before;
        QCOMPARE(::stat(path.c_str(), &before), 0);

        platform::IniFile(path).WriteString("Start", "Path", "/x");

        struct stat after;
        QCOMPARE(::stat(path.c_str(), &after), 0);
        QVERIFY(after.st_ino != before.st_ino); // replaced, not rewritten in place
        QCOMPARE(int(after.st_uid), uid);
        QCOMPARE(int(after.st_gid), gid);
        QCOMPARE(int(after.st_mode & 07777), 0640);
        QCOMPARE(Bytes(testsupport::ReadFile(path)), QByteArray("[Start]\nPath=/x\n"));
    }

    void newFileFollowsTheUmask() {
        const testsupport::ScratchFolder scratch;
        const std::string path = scratch / "tool.ini";
        const mode_t previous = ::umask(027);
        platform::IniFile(path).WriteString("Start", "Path", "/x");
        ::umask(previous);
        struct stat st;
        QCOMPARE(::stat(path.c_str(), &st), 0);
        // 0640 is what remains of 0666 once the bits of umask 027 are taken away.
        QCOMPARE(int(st.st_mode & 07777), 0640);
    }

    // A settings file kept elsewhere and linked in stays a link.
    void writesThroughALink_data() {
        QTest::addColumn<std::string>("linkText");
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("relative link") << std::string("real/tool.ini") << true;
        // Here tool.ini leads to second-link and that to real/tool.ini, so following one step only
        // would replace the second link.
        QTest::newRow("link to a link") << std::string("second-link") << true;
        // The folder "real" exists but the file in it does not: the write must create it there and
        // not put a file in place of the link.
        QTest::newRow("dangling link") << std::string("real/tool.ini") << false;
    }

    void writesThroughALink() {
        QFETCH(std::string, linkText);
        QFETCH(bool, targetExists);
        const testsupport::ScratchFolder scratch;
        QCOMPARE(::mkdir((scratch / "real").c_str(), 0755), 0);
        // Relative link texts are resolved from the folder that holds the link, so they work
        // wherever the scratch folder lies.
        QCOMPARE(::symlink("real/tool.ini", (scratch / "second-link").c_str()), 0);
        QCOMPARE(::symlink(linkText.c_str(), (scratch / "tool.ini").c_str()), 0);
        if (targetExists)
            QVERIFY(
                testsupport::WriteNewFile(scratch / "real/tool.ini", "; mine\n[Start]\nPath=/o\n"));

        platform::IniFile(scratch / "tool.ini").WriteString("Start", "Path", "/x");

        // readlink does not end its result with a zero byte; the zeroed buffer, with one byte held
        // back, does that.
        char text[256] = {};
        // Also fails if tool.ini has become a regular file, as readlink then returns -1.
        QCOMPARE(::readlink((scratch / "tool.ini").c_str(), text, sizeof text - 1),
                 ssize_t(linkText.size()));
        QCOMPARE(Bytes(text), Bytes(linkText));
        QCOMPARE(Bytes(testsupport::ReadFile(scratch / "real/tool.ini")),
                 QByteArray(targetExists ? "; mine\n[Start]\nPath=/x\n" : "[Start]\nPath=/x\n"));
        // A temporary file, if one was made next to the target, must be gone.
        QCOMPARE(Listing(scratch / "real"), QByteArray("tool.ini | "));
    }

    // A write that cannot be done says where, in exactly these words, and
    // leaves the old file and no temporary file behind.
    // A section name is trimmed when the file is read, so one with blanks at
    // its ends could be written but never found again: it is refused.
    void sectionThatCannotBeFoundAgain_data() {
        QTest::addColumn<std::string>("section");
        QTest::newRow("blank only") << std::string(" ");
        QTest::newRow("leading blank") << std::string(" Start");
        QTest::newRow("trailing tab") << std::string("Start\t");
    }

    void sectionThatCannotBeFoundAgain() {
        QFETCH(std::string, section);
        const testsupport::ScratchFolder scratch;
        const std::string old = "[Start]\nPath=/old\n";
        QVERIFY(testsupport::WriteNewFile(scratch / "tool.ini", old));
        platform::IniFile ini(scratch / "tool.ini");
        QVERIFY_THROWS_EXCEPTION(platform::Error, ini.WriteString(section, "Path", "/x"));
        // The refusal must come before the file is touched: neither a new section nor a changed
        // value may be found in it.
        QCOMPARE(Bytes(testsupport::ReadFile(scratch / "tool.ini")), Bytes(old));
    }

    void failedWrite_data() {
        QTest::addColumn<std::string>("fileName"); // inside the scratch folder
        QTest::addColumn<std::string>("value");
        QTest::addColumn<int>("mode");    // of tool.ini
        QTest::addColumn<bool>("linked"); // tool.ini has a second link
        QTest::addColumn<bool>("readOnlyFolder");
        QTest::addColumn<bool>("full");

        const auto row = [](const char* tag, std::string fileName, std::string value,
                            int mode = 0644, bool linked = false, bool readOnlyFolder = false,
                            bool full = false) {
            QTest::newRow(tag) << fileName << value << mode << linked << readOnlyFolder << full;
        };
        row("folder missing", "missing/tool.ini", "/x");
        // The folder is never created, so the write fails. The message has to carry the path's
        // bytes unchanged, even those that are no valid UTF-8.
        row("name not UTF-8 in the message", "gone\xE9/t\xFF.ini", "/x");
        row("settings path is a folder", "folder.ini", "/x");
        row("settings path is a pipe", "pipe.ini", "/x");
        // A line break in the value would end the line early, and on reading the rest would be
        // taken as a line of its own.
        row("value of two lines", "tool.ini", "/a\n/b");
        row("value with a CR, which ends a line", "tool.ini", "/a\r/b");
        row("disk full", "tool.ini", std::string(4096, 'x'), 0644, false, false, true);
        row("disk full, new file", "new.ini", std::string(4096, 'x'), 0644, false, false, true);
        // A file with two links is rewritten in place, so old content may already be overwritten
        // when space runs out, and it still has to be there afterwards.
        row("disk full, file with two links", "tool.ini", std::string(4096, 'x'), 0644, true, false,
            true);
        // Replacing a file needs write permission on its folder only, so a 0444 file could be
        // replaced by renaming. The row demands that its protection is respected all the same.
        row("write-protected file", "tool.ini", "/x", 0444);
        row("write-protected file with two links", "tool.ini", "/x", 0444, true);
        row("write-protected file in a read-only folder", "tool.ini", "/x", 0444, false, true);
        row("new file in a read-only folder", "new.ini", "/x", 0644, false, true);
    }

    void failedWrite() {
        QFETCH(std::string, fileName);
        QFETCH(std::string, value);
        QFETCH(int, mode);
        QFETCH(bool, linked);
        QFETCH(bool, readOnlyFolder);
        QFETCH(bool, full);
        if (readOnlyFolder && ::geteuid() == 0)
            QSKIP("root writes into read-only folders");
        const testsupport::ScratchFolder scratch;
        const std::string old = "; old\r\n[Start]\r\nPath=/old\r\n";
        QVERIFY(testsupport::WriteNewFile(scratch / "tool.ini", old));
        if (linked)
            QCOMPARE(::link((scratch / "tool.ini").c_str(), (scratch / "twin.ini").c_str()), 0);
        // The folder and the pipe are made for every row, though just two rows use them, so the
        // setup is the same for all.
        QCOMPARE(::mkdir((scratch / "folder.ini").c_str(), 0755), 0);
        QCOMPARE(::mkfifo((scratch / "pipe.ini").c_str(), 0644), 0);
        const QByteArray before = Listing(scratch.path());
        QCOMPARE(::chmod((scratch / "tool.ini").c_str(), mode_t(mode)), 0);
        // Comes last in the setup, as no entry can be created in the folder after this.
        if (readOnlyFolder)
            QCOMPARE(::chmod(scratch.path().c_str(), 0555), 0);

        // The caller's spelling of the path, "//" and all, is what the user sees.
        const std::string path = scratch.path() + "//" + fileName;
        platform::IniFile ini(path);
        std::string error;
        {
            // An optional lets the limit exist for the "full" rows only. Its block ends before the
            // checks, because the limit holds for every file this process writes, test logs
            // included.
            std::optional<FileSizeLimit> limit;
            // 64 bytes are more than the 27 of the old file and far less than the new value of
            // 4096, so the new text cannot fit while the old one could still be written back.
            if (full)
                limit.emplace(64);
            error = WriteError(ini, value);
        }
        ::chmod(scratch.path().c_str(), 0755);

        QCOMPARE(Bytes(error), Bytes(Message(path)));
        QCOMPARE(Bytes(testsupport::ReadFile(scratch / "tool.ini")), Bytes(old));
        struct stat st;
        QCOMPARE(::stat((scratch / "tool.ini").c_str(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), mode);
        QCOMPARE(int(st.st_nlink), linked ? 2 : 1);
        QCOMPARE(Listing(scratch.path()), before);
        // For the row whose path is a folder, nothing may have been put inside it either.
        QCOMPARE(Listing(scratch / "folder.ini"), QByteArray());
    }

    // Two programs writing at once take turns: each adds keys of its own
    // section, round after round, and in the end every key of both is there
    // once, in one section each, with no line of a half-done write left. Both
    // ways of writing: a file replaced whole makes a waiting writer's locked
    // inode an orphan; one rewritten in place is where lines once doubled.
    void twoWritersAtOnce_data() {
        QTest::addColumn<bool>("linked");
        QTest::newRow("replaced whole") << false;
        QTest::newRow("rewritten in place (a second link)") << true;
    }

    void twoWritersAtOnce() {
        QFETCH(bool, linked);
        const testsupport::ScratchFolder scratch;
        const std::string path = scratch / "tool.ini";
        const std::string start = "; mine\n[Start]\nPath=/old\n";
        QVERIFY(testsupport::WriteNewFile(path, start));
        if (linked)
            QCOMPARE(::link(path.c_str(), (scratch / "twin.ini").c_str()), 0);

        const int rounds = 40;
        int go[2];
        QCOMPARE(::pipe(go), 0);
        std::vector<pid_t> writers;
        for (const char* section : {"One", "Two"}) {
            const pid_t pid = ::fork();
            QVERIFY(pid >= 0);
            if (pid == 0) {
                ::close(go[1]);
                char byte;
                if (::read(go[0], &byte, 1) != 0) {
                    // both start when the pipe closes, whatever read answers
                }
                int status = 0;
                try {
                    platform::IniFile ini(path);
                    for (int i = 0; i < rounds; ++i)
                        ini.WriteString(section, "Key" + std::to_string(i), section);
                } catch (...) {
                    status = 1;
                }
                ::_exit(status);
            }
            writers.push_back(pid);
        }
        ::close(go[0]);
        ::close(go[1]);
        for (const pid_t pid : writers) {
            int status = -1;
            QCOMPARE(::waitpid(pid, &status, 0), pid);
            QVERIFY(WIFEXITED(status));
            QCOMPARE(WEXITSTATUS(status), 0);
        }

        const auto block = [&](const std::string& section) {
            std::string text = "[" + section + "]\n";
            for (int i = 0; i < rounds; ++i)
                text += "Key" + std::to_string(i) + "=" + section + "\n";
            return text;
        };
        const std::string after = testsupport::ReadFile(path);
        if (after != start + block("One") + block("Two"))
            QCOMPARE(Bytes(after), Bytes(start + block("Two") + block("One")));
        if (linked)
            QCOMPARE(Bytes(testsupport::ReadFile(scratch / "twin.ini")), Bytes(after));
        QCOMPARE(Listing(scratch.path()),
                 QByteArray(linked ? "tool.ini | twin.ini | " : "tool.ini | "));
    }

    // A reader waits for a writer a moment only: a lock that another program
    // keeps for ever costs a start a short delay and gives the file as it is.
    void readerDoesNotWaitForEver() {
        const testsupport::ScratchFolder scratch;
        const std::string path = scratch / "tool.ini";
        QVERIFY(testsupport::WriteNewFile(path, "[Start]\nPath=/x\n"));
        // An flock lock belongs to the open file description. A separate open of the same file
        // therefore runs into it, even in the forked child that inherits this descriptor.
        const int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        QVERIFY(holder >= 0);
        QCOMPARE(::flock(holder, LOCK_EX), 0);

        // In a child, so that a reader that waits for ever fails the test
        // instead of hanging it.
        const pid_t pid = ::fork();
        QVERIFY(pid >= 0);
        if (pid == 0) {
            // Only the stored value counts as success; the fallback "*" would mean that the reader
            // gave up on the file instead of reading it despite the lock.
            const std::string value = platform::IniFile(path).ReadString("Start", "Path", "*");
            ::_exit(value == "/x" ? 0 : 1);
        }
        int status = -1;
        pid_t done = 0;
        // 150 rounds of 100 ms make 15 s. With WNOHANG waitpid returns 0 while the child runs, so
        // any other result ends the loop.
        for (int tenths = 0; tenths < 150 && done == 0; ++tenths) {
            done = ::waitpid(pid, &status, WNOHANG);
            if (done == 0)
                ::usleep(100000);
        }
        // Ends and reaps a child that hangs. `done` stays 0, so the check below still reports the
        // timeout.
        if (done == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        ::close(holder);
        QVERIFY2(done == pid, "the reader still waits for the lock after 15 s");
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    // A program that starts while another rewrites the settings file where
    // it is (the file has a second link, or its folder cannot be written)
    // reads the new content once the write is done: the reader's shared lock
    // covers the read, so it neither sees half a file nor falls back to the
    // default.
    void readerWaitsForAWriteInPlace() {
        const testsupport::ScratchFolder scratch;
        const std::string path = scratch / "tool.ini";
        QVERIFY(testsupport::WriteNewFile(path, "[Start]\nPath=/old\n"));
        const int writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        QVERIFY(writer >= 0);
        QCOMPARE(::flock(writer, LOCK_EX), 0);
        const std::string half = "; rewritten\n[Sta";
        QCOMPARE(::ftruncate(writer, 0), 0);
        QCOMPARE(::pwrite(writer, half.data(), half.size(), 0), ssize_t(half.size()));

        int value[2];
        QCOMPARE(::pipe(value), 0);
        const pid_t pid = ::fork();
        QVERIFY(pid >= 0);
        if (pid == 0) {
            ::close(value[0]);
            ::close(writer); // the lock is the writer's, not shared with the reader
            const std::string read =
                platform::IniFile(path).ReadString("Start", "Path", "<default>");
            const bool sent = ::write(value[1], read.data(), read.size()) == ssize_t(read.size());
            ::_exit(sent ? 0 : 1);
        }
        ::close(value[1]);
        // The rest is written only once the reader has the file open, and a
        // moment later: a reader that does not wait has read by then.
        const std::string child = "/proc/" + std::to_string(pid);
        // Read-only, to tell the reader's descriptor from the writer's, which
        // the child inherits and whose number its open may take over.
        const auto readsTheFile = [&](int fd) {
            char target[4096];
            const std::string name = std::to_string(fd);
            const ssize_t n = ::readlink((child + "/fd/" + name).c_str(), target, sizeof target);
            if (n <= 0 || std::string(target, std::size_t(n)) != path)
                return false;
            const std::string info = testsupport::ReadFile(child + "/fdinfo/" + name);
            const std::size_t flags = info.find("flags:");
            return flags != std::string::npos &&
                   (std::strtol(info.c_str() + flags + 6, nullptr, 8) & O_ACCMODE) == O_RDONLY;
        };
        bool reading = false;
        for (int tries = 0; tries < 1000 && !reading; ++tries) {
            for (int fd = 3; fd < 256 && !reading; ++fd)
                reading = readsTheFile(fd);
            if (!reading)
                ::usleep(10000);
        }
        ::usleep(200000);
        const std::string rest = "rt]\nPath=/new\n";
        const bool written =
            ::pwrite(writer, rest.data(), rest.size(), off_t(half.size())) == ssize_t(rest.size());
        ::close(writer); // and with it the lock

        std::string read;
        char buffer[256];
        for (ssize_t n; (n = ::read(value[0], buffer, sizeof buffer)) > 0;)
            read.append(buffer, std::size_t(n));
        ::close(value[0]);
        int status = -1;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        QVERIFY(reading);
        QVERIFY(written);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(Bytes(read), QByteArray("/new"));
    }

    // A settings file is read up to 1 MiB; a larger one (a sparse file of a
    // terabyte, say) reads as missing, costs no memory and never throws, and
    // a write leaves it as it is rather than lose what it holds. Nor may a
    // write take a file past what is read.
    void sizeCap_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<std::string>("value"); // written in place of "/x"
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("written");
        // "/y" is as long as "/x", so the file stays at exactly 1048576 bytes and may be written.
        QTest::newRow("at the cap") << qint64(kMostBytes) << std::string("/y") << true << true;
        // "/yz" is one byte longer and would make 1048577 bytes: the file can still be read, but
        // the write is refused.
        QTest::newRow("at the cap, a write that would pass it")
            << qint64(kMostBytes) << std::string("/yz") << true << false;
        QTest::newRow("one byte past the cap")
            << qint64(kMostBytes) + 1 << std::string("/y") << false << false;
        QTest::newRow("a sparse terabyte")
            << (qint64(1) << 40) << std::string("/y") << false << false;
    }

    void sizeCap() {
        QFETCH(qint64, size);
        QFETCH(std::string, value);
        QFETCH(bool, read);
        QFETCH(bool, written);
        const testsupport::ScratchFolder scratch;
        const std::string path = scratch / "tool.ini";
        const std::string head = "[Start]\nPath=/x\n";
        QVERIFY(testsupport::WriteNewFile(path, head));
        // Extends the file with zero bytes after the 16 bytes of `head`. File systems that support
        // holes store no data for them, but some allow no file this large, hence the skip.
        if (::truncate(path.c_str(), off_t(size)) != 0)
            QSKIP(qPrintable(QStringLiteral("this file system holds no file of %1 bytes: %2")
                                 .arg(size)
                                 .arg(QString::fromLocal8Bit(std::strerror(errno)))));
        struct stat before;
        QCOMPARE(::stat(path.c_str(), &before), 0);

        platform::IniFile ini(path);
        QCOMPARE(Bytes(ini.ReadString("Start", "Path", "<default>")),
                 QByteArray(read ? "/x" : "<default>"));
        QCOMPARE(Bytes(WriteError(ini, value)), Bytes(written ? "<no error>" : Message(path)));

        struct stat after;
        QCOMPARE(::stat(path.c_str(), &after), 0);
        // The size never changes: the write that succeeds swaps values of equal length, and the
        // others must leave the file alone.
        QCOMPARE(qint64(after.st_size), size);
        // Only the first 16 bytes are read, as loading a terabyte whole is out of the question.
        QCOMPARE(Bytes(Head(path, head.size())),
                 Bytes(written ? "[Start]\nPath=" + value + "\n" : head));
        QCOMPARE(Listing(scratch.path()), QByteArray("tool.ini | "));
    }

private:
    // One FAT image for all the rows that write there, mounted when first needed.
    std::unique_ptr<testsupport::FatMount> fat_;
};

QTEST_APPLESS_MAIN(TestIniFile)
#include "tst_ini_file.moc"

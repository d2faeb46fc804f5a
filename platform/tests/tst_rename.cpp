// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/files.h"
#include "scratch_folder.h"

#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(std::string)

namespace {

enum Kind { None, File, Folder, EmptyFolder, LinkToFile, DanglingLink };

// The seam's view of the system: the errno it reports before the call reaches
// the kernel (0 lets it through), and how often it was asked.
int g_refuseWith = 0;
int g_calls = 0;

int SeamRenameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                  unsigned int flags) {
    ++g_calls;
    if (g_refuseWith != 0) {
        errno = g_refuseWith;
        return -1;
    }
    return ::renameat2(olddirfd, oldpath, newdirfd, newpath, flags);
}

std::string Parent(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Every entry below `root`, keyed by its path relative to it, described by
// type, inode, mode and content or link text: a rename keeps all of these,
// a copy or a replaced entry does not.
using Tree = std::map<std::string, std::string>;

void Walk(const std::string& root, const std::string& relative, Tree& tree) {
    const std::string folder = relative.empty() ? root : root + "/" + relative;
    for (const std::string& name : testsupport::FolderNames(folder)) {
        const std::string key = relative.empty() ? name : relative + "/" + name;
        const std::string path = root + "/" + key;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        std::string description =
            " ino=" + std::to_string(st.st_ino) + " mode=" + std::to_string(st.st_mode & 07777);
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
            description = "link" + description + " -> " +
                          std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
        } else if (S_ISDIR(st.st_mode)) {
            description = "folder" + description;
            Walk(root, key, tree);
        } else {
            description = "file" + description + " : " + testsupport::ReadFile(path);
        }
        tree[key] = description;
    }
}

Tree Snapshot(const std::string& root) {
    Tree tree;
    Walk(root, {}, tree);
    return tree;
}

// What the tree must look like once `from` (and all below it) is called `to`.
Tree Moved(const Tree& before, const std::string& from, const std::string& to) {
    Tree after;
    for (const auto& [key, description] : before) {
        if (key == from)
            after[to] = description;
        else if (key.compare(0, from.size() + 1, from + "/") == 0)
            after[to + key.substr(from.size())] = description;
        else
            after[key] = description;
    }
    return after;
}

QByteArray Dump(const Tree& tree) {
    QByteArray text;
    for (const auto& [key, description] : tree)
        text += QByteArray::fromStdString(key + "  " + description + "\n");
    return text;
}

void MakeFolders(const std::string& path) {
    if (path.empty() || ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST)
        return;
    MakeFolders(Parent(path));
    ::mkdir(path.c_str(), 0755);
}

void WriteFile(const std::string& path, const std::string& content) {
    QVERIFY2(testsupport::WriteNewFile(path, content), strerror(errno));
}

void Create(const std::string& root, const std::string& relative, Kind kind) {
    if (kind == None || relative.empty())
        return;
    const std::string path = root + "/" + relative;
    MakeFolders(Parent(path));
    switch (kind) {
    case File:
        WriteFile(path, "content of " + relative);
        break;
    case Folder:
        QCOMPARE(::mkdir(path.c_str(), 0755), 0);
        WriteFile(path + "/inner", "inside " + relative);
        break;
    case EmptyFolder:
        QCOMPARE(::mkdir(path.c_str(), 0755), 0);
        break;
    case LinkToFile:
        QCOMPARE(::symlink((root + "/linked-file").c_str(), path.c_str()), 0);
        break;
    case DanglingLink:
        QCOMPARE(::symlink("no-such-entry", path.c_str()), 0);
        break;
    case None:
        break;
    }
}

const std::string kLong(255, 'n');
const std::string kTooLong(256, 'n');

} // namespace

class TestRename : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        platform::testing::SetRenameat2(nullptr);
        g_refuseWith = 0;
        g_calls = 0;
    }

    // Each case runs twice: through renameat2 itself and through the fallback
    // that file systems without RENAME_NOREPLACE take.
    void collisions_data() {
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<std::string>("from");
        QTest::addColumn<int>("fromKind");
        QTest::addColumn<std::string>("to");
        QTest::addColumn<int>("toKind");
        QTest::addColumn<bool>("relative");
        QTest::addColumn<std::string>("readOnly"); // a folder made read-only after setup
        QTest::addColumn<int>("error");            // 0: the rename succeeds

        for (const bool fallback : {false, true}) {
            const auto row = [fallback](const char* tag, std::string from, Kind fromKind,
                                        std::string to, Kind toKind, int error,
                                        bool relative = false, std::string readOnly = {}) {
                QTest::addRow("%s (%s)", tag, fallback ? "fallback" : "renameat2")
                    << fallback << from << int(fromKind) << to << int(toKind) << relative
                    << readOnly << error;
            };
            // Whatever holds the target stays.
            row("file onto a file", "a", File, "b", File, EEXIST);
            row("file onto a folder", "a", File, "b", Folder, EEXIST);
            row("file onto an empty folder", "a", File, "b", EmptyFolder, EEXIST);
            row("file onto a link to a file", "a", File, "b", LinkToFile, EEXIST);
            row("file onto a dangling link", "a", File, "b", DanglingLink, EEXIST);
            row("folder onto a file", "a", Folder, "b", File, EEXIST);
            row("folder onto a folder", "a", Folder, "b", Folder, EEXIST);
            row("folder onto an empty folder", "a", Folder, "b", EmptyFolder, EEXIST);
            row("empty folder onto an empty folder", "a", EmptyFolder, "b", EmptyFolder, EEXIST);
            row("folder onto a dangling link", "a", Folder, "b", DanglingLink, EEXIST);
            row("link onto a file", "a", LinkToFile, "b", File, EEXIST);
            row("file onto itself", "a", File, "a", None, EEXIST);
            row("folder onto itself", "a", Folder, "a", None, EEXIST);
            row("dangling link onto itself", "a", DanglingLink, "a", None, EEXIST);
            row("file onto a second name of itself", "a", File, "./a", None, EEXIST);

            // Refusals for other reasons leave everything as it was.
            row("missing source", "gone", None, "b", None, ENOENT);
            row("target in a missing folder", "a", File, "nowhere/b", None, ENOENT);
            row("folder into itself", "a", Folder, "a/b", None, EINVAL);
            row("empty source path", "", None, "b", None, ENOENT, true);
            row("empty target path", "a", File, "", None, ENOENT, true);
            row("target name too long", "a", File, kTooLong, None, ENAMETOOLONG);
            row("read-only folder", "ro/a", File, "ro/b", None, EACCES, false, "ro");

            // Free targets: the entry moves, content and identity intact.
            row("file to a free name", "a", File, "b", None, 0);
            row("file into another folder", "a", File, "other/a", None, 0);
            row("folder to a free name", "a", Folder, "b", None, 0);
            row("empty folder to a free name", "a", EmptyFolder, "b", None, 0);
            row("folder into another folder", "a", Folder, "other/a", None, 0);
            row("link moves, not its target", "a", LinkToFile, "b", None, 0);
            row("dangling link to a free name", "a", DanglingLink, "b", None, 0);
            row("relative paths", "a", File, "other/b", None, 0, true);
            row("names not UTF-8", "caf\xE9", File, "\xFF\xFE-\xC3", None, 0);
            row("folder named not UTF-8", "\xE9t\xE9", Folder, "\x80", None, 0);
            row("newline in names", "a\nb", File, "c\nd\n", None, 0);
            row("leading hyphen", "-rf", File, "--", None, 0);
            row("255-byte names", kLong, File, kLong.substr(1) + "m", None, 0);
        }
    }

    void collisions() {
        QFETCH(bool, fallback);
        QFETCH(std::string, from);
        QFETCH(int, fromKind);
        QFETCH(std::string, to);
        QFETCH(int, toKind);
        QFETCH(bool, relative);
        QFETCH(std::string, readOnly);
        QFETCH(int, error);
        if (!readOnly.empty() && ::geteuid() == 0)
            QSKIP("root writes into read-only folders");

        const testsupport::ScratchFolder scratch;
        const std::string root = scratch.path();
        QCOMPARE(::mkdir((root + "/other").c_str(), 0755), 0);
        WriteFile(root + "/linked-file", "the link's target");
        Create(root, from, Kind(fromKind));
        Create(root, to, Kind(toKind));
        if (!readOnly.empty())
            QCOMPARE(::chmod((root + "/" + readOnly).c_str(), 0555), 0);
        const Tree before = Snapshot(root);

        if (fallback) {
            g_refuseWith = EINVAL;
            platform::testing::SetRenameat2(&SeamRenameat2);
        }
        platform::RenameResult result;
        {
            // Inside the scratch folder, so that relative paths resolve there.
            const testsupport::EnterFolder inside(root);
            QVERIFY(inside.entered());
            const auto full = [&](const std::string& path) {
                return relative || path.empty() ? path : root + "/" + path;
            };
            result = platform::RenameNoReplace(full(from), full(to));
        }
        if (fallback)
            QVERIFY(g_calls <= 1);

        QCOMPARE(result.ok, error == 0);
        QCOMPARE(result.error, error);
        const Tree after = Snapshot(root);
        if (error == 0)
            QCOMPARE(Dump(after), Dump(Moved(before, from, to)));
        else
            QCOMPARE(Dump(after), Dump(before));
    }

    // Only a refused flag leads to the fallback; any other refusal of
    // renameat2 is the answer, and the normal path asks renameat2 just once.
    void whichRefusalsFallBack_data() {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<int>("refusal"); // what renameat2 reports; 0: the real call
        QTest::addColumn<bool>("moved");
        for (const bool folder : {false, true}) {
            const auto row = [folder](const char* tag, int refusal, bool moved) {
                QTest::addRow("%s %s", folder ? "folder" : "file", tag)
                    << folder << refusal << moved;
            };
            row("renameat2 works", 0, true);
            row("EINVAL", EINVAL, true);
            row("ENOSYS", ENOSYS, true);
            row("EOPNOTSUPP", EOPNOTSUPP, true);
            row("EXDEV", EXDEV, false);
            row("EACCES", EACCES, false);
            row("EPERM", EPERM, false);
            row("EBUSY", EBUSY, false);
            row("EIO", EIO, false);
        }
    }

    void whichRefusalsFallBack() {
        QFETCH(bool, folder);
        QFETCH(int, refusal);
        QFETCH(bool, moved);

        const testsupport::ScratchFolder scratch;
        const std::string root = scratch.path();
        Create(root, "a", folder ? Folder : File);
        const Tree before = Snapshot(root);

        g_refuseWith = refusal;
        platform::testing::SetRenameat2(&SeamRenameat2);
        const auto result = platform::RenameNoReplace(root + "/a", root + "/b");

        QCOMPARE(g_calls, 1);
        QCOMPARE(result.ok, moved);
        QCOMPARE(result.error, moved ? 0 : refusal);
        QCOMPARE(Dump(Snapshot(root)), Dump(moved ? Moved(before, "a", "b") : before));
    }

    // A folder opened once stays the one worked in: when its path is swapped
    // for another folder afterwards, the rename still happens in the first.
    void descriptorKeepsTheFolder_data() {
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<bool>("folder");
        for (const bool fallback : {false, true})
            for (const bool folder : {false, true})
                QTest::addRow("%s (%s)", folder ? "folder" : "file",
                              fallback ? "fallback" : "renameat2")
                    << fallback << folder;
    }

    void descriptorKeepsTheFolder() {
        QFETCH(bool, fallback);
        QFETCH(bool, folder);
        const testsupport::ScratchFolder scratch;
        const std::string root = scratch.path();
        QCOMPARE(::mkdir((root + "/shown").c_str(), 0755), 0);
        Create(root, "shown/a", folder ? Folder : File);
        const int dir = ::open((root + "/shown").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(dir >= 0);
        QCOMPARE(::rename((root + "/shown").c_str(), (root + "/moved").c_str()), 0);
        QCOMPARE(::mkdir((root + "/shown").c_str(), 0755), 0);
        Create(root, "shown/a", File);
        const Tree before = Snapshot(root);

        if (fallback) {
            g_refuseWith = EINVAL;
            platform::testing::SetRenameat2(&SeamRenameat2);
        }
        const auto result = platform::RenameNoReplaceAt(dir, "a", dir, "b");
        ::close(dir);

        QVERIFY(result.ok);
        QCOMPARE(Dump(Snapshot(root)), Dump(Moved(before, "moved/a", "moved/b")));
    }

    // A NUL inside a path would end it early for the system and name some
    // other entry; such a path is refused before anything is touched.
    void embeddedNulIsRefused_data() {
        QTest::addColumn<bool>("inSource");
        QTest::newRow("in the source") << true;
        QTest::newRow("in the target") << false;
    }

    void embeddedNulIsRefused() {
        QFETCH(bool, inSource);
        const testsupport::ScratchFolder scratch;
        const std::string root = scratch.path();
        Create(root, "a", File);
        const Tree before = Snapshot(root);
        const std::string nul("\0x", 2);
        const auto result = inSource ? platform::RenameNoReplace(root + "/a" + nul, root + "/b")
                                     : platform::RenameNoReplace(root + "/a", root + "/b" + nul);
        QVERIFY(!result.ok);
        QCOMPARE(result.error, EINVAL);
        QCOMPARE(Dump(Snapshot(root)), Dump(before));
    }
};

QTEST_APPLESS_MAIN(TestRename)
#include "tst_rename.moc"

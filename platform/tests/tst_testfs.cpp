// SPDX-License-Identifier: GPL-3.0-or-later
// The tests' FUSE file system does what the tests on it rely on: each option
// refuses exactly its call, and paths are looked up anew on every call.
#include "fuse_mount.h"
#include "scratch_folder.h"

#include <QTest>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum Step { Chmod, RenameNoReplace, Link, TmpFile };

// What `step` answers on the mount: 0 when it works, else its errno.
int Try(const testsupport::FuseMount& mount, Step step) {
    const std::string file = mount / "file";
    int rc = -1;
    switch (step) {
    case Chmod:
        rc = ::chmod(file.c_str(), 0640);
        break;
    case RenameNoReplace:
        rc = ::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, (mount / "renamed").c_str(),
                         RENAME_NOREPLACE);
        break;
    case Link:
        rc = ::link(file.c_str(), (mount / "second").c_str());
        break;
    case TmpFile: {
        const int fd = ::open(mount.path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        rc = fd < 0 ? -1 : 0;
        if (fd >= 0)
            ::close(fd);
        break;
    }
    }
    return rc == 0 ? 0 : errno;
}

} // namespace

class TestTestFs : public QObject {
    Q_OBJECT
private slots:
    void refusals_data() {
        QTest::addColumn<QString>("options");
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("refused");
        const auto row = [](const char* tag, const char* options, Step step, bool refused) {
            QTest::newRow(tag) << QString(options) << int(step) << refused;
        };
        row("chmod works", "", Chmod, false);
        row("chmod refused", "nochmod", Chmod, true);
        row("no-replace rename works", "", RenameNoReplace, false);
        row("no-replace rename refused", "norenameflags", RenameNoReplace, true);
        row("link works", "", Link, false);
        row("link refused", "nolinks", Link, true);
        row("other options leave chmod alone", "norenameflags,nolinks", Chmod, false);
        row("O_TMPFILE never works", "", TmpFile, true);
    }

    void refusals() {
        QFETCH(QString, options);
        QFETCH(int, step);
        QFETCH(bool, refused);
        const testsupport::ScratchFolder backing;
        backing.AddFile("file", "x");
        const testsupport::FuseMount mount(backing.path(), options.toStdString());
        if (!mount.mounted())
            QSKIP(mount.reason().c_str());
        const int error = Try(mount, Step(step));
        if (!refused) {
            QCOMPARE(error, 0);
            return;
        }
        QVERIFY(error != 0);
        if (Step(step) == Chmod || Step(step) == Link)
            QCOMPARE(error, EPERM);
        if (Step(step) == RenameNoReplace)
            QCOMPARE(error, EINVAL);
        // Refused, nothing changed in the backing folder.
        QCOMPARE(backing.Names(), std::vector<std::string>{"file"});
        struct stat st {};
        QCOMPARE(::stat((backing / "file").c_str(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0644));
    }

    // getdents hands out the first N names, then fails with EIO.
    void listingFailsPartWay() {
        const testsupport::ScratchFolder backing;
        for (const char* name : {"a", "b", "c", "d", "e"})
            backing.AddFile(name);
        const testsupport::FuseMount mount(backing.path(), "readdir_fail=3");
        if (!mount.mounted())
            QSKIP(mount.reason().c_str());
        DIR* dir = ::opendir(mount.path().c_str());
        QVERIFY(dir != nullptr);
        int names = 0;
        errno = 0;
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.')
                ++names;
        }
        const int error = errno;
        ::closedir(dir);
        QCOMPARE(names, 3);
        QCOMPARE(error, EIO);
    }

    // A folder replaced on the backing store: a descriptor of the old one,
    // held on the mount, now reaches the new one, as on a network share.
    void folderFollowedByPath() {
        const testsupport::ScratchFolder backing;
        backing.AddFolder("shown");
        backing.AddFile("shown/a", "old");
        const testsupport::FuseMount mount(backing.path());
        if (!mount.mounted())
            QSKIP(mount.reason().c_str());
        const int dir = ::open((mount / "shown").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(dir >= 0);
        QCOMPARE(::rename((backing / "shown").c_str(), (backing / "moved").c_str()), 0);
        backing.AddFolder("shown");
        backing.AddFile("shown/a", "new");
        const int rc = ::renameat(dir, "a", dir, "b");
        ::close(dir);
        QCOMPARE(rc, 0);
        QCOMPARE(backing.Read("shown/b"), std::string("new"));
        QCOMPARE(backing.Read("moved/a"), std::string("old"));
    }
};

QTEST_APPLESS_MAIN(TestTestFs)
#include "tst_testfs.moc"

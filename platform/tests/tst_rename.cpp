// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuse_mount.h"
#include "platform/core/rename.h"
#include "real_mounts.h"
#include "scratch_folder.h"
#include "test_bytes.h"

#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <errno.h> // program_invocation_short_name
#include <fcntl.h>
#include <map>
#include <memory>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

enum Kind {
    None,
    File,
    Folder,
    EmptyFolder,
    LinkToFile,
    DanglingLink,
    EmptyFile,
    BigFile,   // more than one chunk of the copy
    SetIdFile, // mode 6741, owned by nobody when the test runs as root
    Fifo,
};

// The system calls the seams stand in front of.
// Write counts every call that puts data into the copy, copy_file_range's
// included, so that a fault or an action "at the nth write" does not depend
// on which way the data goes; CopyRange counts copy_file_range alone.
enum Call {
    NoReplaceRename,
    PlainRename,
    Link,
    Unlink,
    Write,
    Fsync,
    CopyRange,
    Chown,
    Chmod,
    Pread, // the source read anew before it goes
    kCalls
};

// A seam refuses the `nth` call of its kind (0: every call) with `error`;
// copy_file_range given the error 0 copies nothing, as a kernel's copy that
// stops short before the end.
struct Fault {
    int call;
    int error;
    int nth = 0;
};
using Faults = std::vector<Fault>;

Faults g_faults;
int g_calls[kCalls] = {};

// Something done by another process, in the instant a seam is called for
// the nth time (0: never): what the move must notice or survive.
struct Action {
    int call = Write;
    int nth = 0;
    void (*act)() = nullptr;
};
Action g_action;

bool Refused(Call call) {
    const int n = ++g_calls[call];
    if (g_action.act != nullptr && g_action.call == call && g_action.nth == n)
        g_action.act();
    for (const Fault& fault : g_faults) {
        if (fault.call == call && (fault.nth == 0 || fault.nth == n)) {
            errno = fault.error;
            return true;
        }
    }
    return false;
}

// The renames' system calls, each refused as g_faults say; a placeholder
// made calls `placeholderDone` where a test sets it.
class Seams : public platform::testing::SystemCalls {
public:
    void (*placeholderDone)(int dir, const char* name) = nullptr;

    int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                  unsigned int flags) override {
        if (Refused((flags & RENAME_NOREPLACE) != 0 ? NoReplaceRename : PlainRename))
            return -1;
        return SystemCalls::renameat2(olddirfd, oldpath, newdirfd, newpath, flags);
    }
    int linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
               int flags) override {
        return Refused(Link) ? -1
                             : SystemCalls::linkat(olddirfd, oldpath, newdirfd, newpath, flags);
    }
    int unlinkat(int dirfd, const char* path, int flags) override {
        return Refused(Unlink) ? -1 : SystemCalls::unlinkat(dirfd, path, flags);
    }
    ssize_t write(int fd, const void* data, size_t size) override {
        return Refused(Write) ? -1 : SystemCalls::write(fd, data, size);
    }
    int fsync(int fd) override { return Refused(Fsync) ? -1 : SystemCalls::fsync(fd); }
    ssize_t copyFileRange(int in, off_t* inOffset, int out, off_t* outOffset, size_t size,
                          unsigned int flags) override {
        if (Refused(CopyRange))
            return errno == 0 ? 0 : -1; // a fault without an error: the copy stops short
        return Refused(Write)
                   ? -1
                   : SystemCalls::copyFileRange(in, inOffset, out, outOffset, size, flags);
    }
    int fchown(int fd, uid_t owner, gid_t group) override {
        return Refused(Chown) ? -1 : SystemCalls::fchown(fd, owner, group);
    }
    int fchmod(int fd, mode_t mode) override {
        return Refused(Chmod) ? -1 : SystemCalls::fchmod(fd, mode);
    }
    ssize_t pread(int fd, void* data, size_t size, off_t at) override {
        struct stat st;
        if (!namedBeforeRead.empty() && ::lstat(namedBeforeRead.c_str(), &st) == 0)
            copyNamedDuringRead = true;
        return Refused(Pread) ? -1 : SystemCalls::pread(fd, data, size, at);
    }
    /// Where set, whether anything stood at this name during a pread.
    std::string namedBeforeRead;
    bool copyNamedDuringRead = false;
    void placeholderMade(int dir, const char* name) override {
        if (placeholderDone != nullptr)
            placeholderDone(dir, name);
    }
};
Seams g_seams;

void UseSeams(Faults faults) {
    g_faults = std::move(faults);
    std::fill(std::begin(g_calls), std::end(g_calls), 0);
    platform::testing::UseSystemCalls(&g_seams);
}

// The ways a rename can go, each forced through the seams.
enum Route { Native, ByLink, ByPlaceholder };
Faults FaultsFor(Route route) {
    Faults faults;
    if (route != Native)
        faults.push_back({NoReplaceRename, EINVAL});
    if (route == ByPlaceholder)
        faults.push_back({Link, EPERM});
    return faults;
}
const char* RouteName(Route route) {
    return route == Native ? "renameat2" : route == ByLink ? "link" : "placeholder";
}

std::string Parent(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Every entry below `root`, keyed by its path relative to it, described by
// type, mode, owner, content or link text, the modification time of all but
// folders and, with `identity`, the inode: a rename keeps all of these, a copy
// keeps all but the inode, a replaced entry keeps nothing.
using Tree = std::map<std::string, std::string>;

void Walk(const std::string& root, const std::string& relative, bool identity, Tree& tree) {
    const std::string folder = relative.empty() ? root : root + "/" + relative;
    for (const std::string& name : testsupport::FolderNames(folder)) {
        const std::string key = relative.empty() ? name : relative + "/" + name;
        const std::string path = root + "/" + key;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        std::string description = (identity ? " ino=" + std::to_string(st.st_ino) : "") +
                                  " mode=" + std::to_string(st.st_mode & 07777) +
                                  " owner=" + std::to_string(st.st_uid) + ":" +
                                  std::to_string(st.st_gid);
        if (!S_ISDIR(st.st_mode))
            description += " mtime=" + std::to_string(st.st_mtim.tv_sec) + "." +
                           std::to_string(st.st_mtim.tv_nsec);
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
            description = "link" + description + " -> " +
                          std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
        } else if (S_ISDIR(st.st_mode)) {
            description = "folder" + description;
            Walk(root, key, identity, tree);
        } else if (S_ISREG(st.st_mode)) {
            description = "file" + description + " : " + testsupport::ReadFile(path);
        } else {
            description = "special" + description;
        }
        tree[key] = description;
    }
}

Tree Snapshot(const std::string& root, bool identity = true) {
    Tree tree;
    Walk(root, {}, identity, tree);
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

// Each name in `folder` with its content, "name=content|"; this process's
// hidden names (".<program>-<random>.<ending>") as ".*.<ending>", since
// their random part cannot be foreseen.
QByteArray Contents(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const std::string& name : testsupport::FolderNames(folder)) {
        const std::optional<std::string> ending = testsupport::OwnHiddenEnding(name);
        entries.emplace_back(ending ? ".*" + *ending : name,
                             testsupport::ReadFile(folder + "/" + name));
    }
    std::sort(entries.begin(), entries.end());
    QByteArray out;
    for (const auto& [name, content] : entries)
        out += testsupport::Bytes(name) + '=' + testsupport::Bytes(content) + '|';
    return out;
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
    case EmptyFile:
        WriteFile(path, {});
        break;
    case BigFile: {
        std::string content(300001, '\0');
        for (std::size_t i = 0; i < content.size(); ++i)
            content[i] = char(i * 7 % 251);
        WriteFile(path, content);
        break;
    }
    case SetIdFile:
        WriteFile(path, "set-id " + relative);
        if (::geteuid() == 0)
            QCOMPARE(::chown(path.c_str(), 65534, 65534), 0);
        QCOMPARE(::chmod(path.c_str(), 06741), 0);
        break;
    case Fifo:
        QCOMPARE(::mkfifo(path.c_str(), 0644), 0);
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
    // A time of its own, to the nanosecond, that a copy must keep.
    if (kind != Folder && kind != EmptyFolder) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 123456789}};
        QCOMPARE(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
}

// A fresh folder on another file system than `near`, removed with its content
// when the object goes; its path is empty when the machine offers none that
// this user can write.
class ForeignFolder {
public:
    explicit ForeignFolder(const std::string& near) {
        struct stat home;
        if (::stat(near.c_str(), &home) != 0)
            return;
        for (const std::string& base :
             {std::string("/dev/shm"), "/run/user/" + std::to_string(::getuid()),
              std::string("/tmp"), std::string("/var/tmp")}) {
            struct stat st;
            if (::stat(base.c_str(), &st) != 0 || st.st_dev == home.st_dev)
                continue;
            std::string pattern = base + "/tst_rename.XXXXXX";
            if (::mkdtemp(pattern.data()) != nullptr) {
                path_ = pattern;
                return;
            }
        }
    }
    ~ForeignFolder() {
        if (!path_.empty())
            testsupport::RemoveTree(path_);
    }
    ForeignFolder(const ForeignFolder&) = delete;
    ForeignFolder& operator=(const ForeignFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Where the target folder of a move across file systems lies: beside the
// source with the seam answering EXDEV (the copy then may go through
// copy_file_range), on another file system (a tmpfs), on the tests' FUSE
// file system (no O_TMPFILE there, so the copy takes a hidden name), on a
// FAT image through fusefat; or where the source lies: on an sshfs mount
// (moved off it) with the target on the disk, or the other way round.
enum Place { Seam, OtherFileSystem, Fuse, OffSshfs, OntoSshfs, Fat };
const char* PlaceName(Place place) {
    static const char* const kNames[] = {"seam",      "other file system", "FUSE",
                                         "off sshfs", "onto sshfs",        "onto fusefat"};
    return kNames[place];
}

class Across {
public:
    explicit Across(Place place, const std::string& options = {}) : here_(scratch_ / "here") {
        switch (place) {
        case Seam:
            there_ = scratch_ / "there";
            ::mkdir(there_.c_str(), 0755);
            faults_ = {{NoReplaceRename, EXDEV}};
            break;
        case OtherFileSystem:
            foreign_ = std::make_unique<ForeignFolder>(scratch_.path());
            there_ = foreign_->path();
            if (there_.empty())
                skip_ = "no writable file system other than the scratch folder's";
            break;
        case Fuse:
            ::mkdir((scratch_ / "backing").c_str(), 0755);
            real_ = std::make_unique<testsupport::FuseMount>(scratch_ / "backing", options);
            there_ = real_->path();
            break;
        case OffSshfs:
        case OntoSshfs: {
            auto sshfs = std::make_unique<testsupport::SshfsMount>();
            served_ = sshfs->served();
            real_ = std::move(sshfs);
            (place == OffSshfs ? here_ : there_) = *real_ / "folder";
            (place == OffSshfs ? there_ : here_) = scratch_ / "local";
            if (real_->mounted())
                ::mkdir(serverSide(*real_ / "folder").c_str(), 0755);
            break;
        }
        case Fat:
            real_ = std::make_unique<testsupport::FatMount>(64);
            there_ = real_->path();
            break;
        }
        if (real_ && !real_->mounted()) {
            skip_ = real_->reason();
            return;
        }
        ::mkdir(here_.c_str(), 0755);
        ::mkdir(there_.c_str(), 0755);
    }
    /// Why the test cannot run here; "" when it can.
    const std::string& skip() const { return skip_; }
    const std::string& here() const { return here_; }
    const std::string& there() const { return there_; }
    /// The seams' faults that make this place another file system.
    const Faults& faults() const { return faults_; }
    /// Where another process on the server reaches `path`, which may lie on
    /// the sshfs mount: in the served folder itself, not through the mount.
    std::string serverSide(const std::string& path) const {
        if (served_.empty() || path.compare(0, real_->path().size(), real_->path()) != 0)
            return path;
        return served_ + path.substr(real_->path().size());
    }

private:
    testsupport::ScratchFolder scratch_;
    std::string here_;
    std::string there_;
    std::string skip_;
    std::string served_;
    Faults faults_;
    std::unique_ptr<ForeignFolder> foreign_;
    std::unique_ptr<testsupport::RealMount> real_;
};

// The content of a file, or "-> text" of a link; "<missing>" when neither.
std::string Describe(const std::string& path) {
    char text[4096];
    const ssize_t n = ::readlink(path.c_str(), text, sizeof text);
    if (n >= 0)
        return "-> " + std::string(text, static_cast<std::size_t>(n));
    return testsupport::ReadFile(path);
}

// What other processes do to the move's source and target while it runs;
// each leaves in g_left what the source must hold afterwards.
std::string g_source;
std::string g_target;
std::string g_left;

void AppendToSource() {
    const int fd = ::open(g_source.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "one more line\n", 14), ssize_t(14));
    ::close(fd);
    g_left = Describe(g_source);
}
void RewriteSourceInPlace() {
    const int fd = ::open(g_source.c_str(), O_WRONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE(::pwrite(fd, "X", 1, 0), ssize_t(1));
    ::close(fd);
    g_left = Describe(g_source);
}
// Waits (a moment at most) until the clock the kernel stamps change times
// with has passed `time`, so that a change made now shows in the change time.
void WaitPast(const struct timespec& time) {
    for (int tries = 0; tries < 2000; ++tries) {
        struct timespec now;
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec > time.tv_sec || (now.tv_sec == time.tv_sec && now.tv_nsec > time.tv_nsec))
            return;
        ::usleep(1000);
    }
}
// A tag editor set to keep file times: the same number of bytes rewritten,
// then the modification time put back; only the change time tells.
void RewriteSourceKeepingTimes() {
    const int fd = ::open(g_source.c_str(), O_WRONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    struct stat was;
    QCOMPARE(::fstat(fd, &was), 0);
    WaitPast(was.st_ctim);
    QCOMPARE(::pwrite(fd, "X", 1, 0), ssize_t(1));
    const struct timespec times[2] = {was.st_atim, was.st_mtim};
    QCOMPARE(::futimens(fd, times), 0);
    ::close(fd);
    g_left = Describe(g_source);
}
// An editor's atomic save: a new file under a temporary name, renamed over.
void SaveOverSource() {
    QVERIFY(testsupport::WriteNewFile(g_source + "~", "saved by the editor"));
    QCOMPARE(::rename((g_source + "~").c_str(), g_source.c_str()), 0);
    g_left = Describe(g_source);
}
void ReplaceSourceLink() {
    QCOMPARE(::unlink(g_source.c_str()), 0);
    QCOMPARE(::symlink("somewhere else", g_source.c_str()), 0);
    g_left = Describe(g_source);
}
void TakeTarget() {
    QVERIFY(testsupport::WriteNewFile(g_target, "theirs"));
    g_left = Describe(g_source);
}
void Die() {
    ::raise(SIGKILL);
}

enum Doing { Appends, RewritesInPlace, SavesOver, ReplacesLink, TakesTarget, RewritesKeepingTimes };
// What another process does to a file system's placeholder.
enum { WritesInto, Swaps, EmptiesKeepingTime };
void (*const kActs[])() = {AppendToSource,    RewriteSourceInPlace, SaveOverSource,
                           ReplaceSourceLink, TakeTarget,           RewriteSourceKeepingTimes};

// Bytes at the start and in the middle of a 16 MiB file; the rest is holes.
constexpr off_t kSparseSize = 16 << 20;
constexpr off_t kSparseMiddle = 8 << 20;

std::string SparseContent() {
    std::string content(static_cast<std::size_t>(kSparseSize), '\0');
    content.replace(0, 4, "head");
    content.replace(static_cast<std::size_t>(kSparseMiddle), 6, "middle");
    return content;
}

void WriteSparse(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::pwrite(fd, "head", 4, 0), ssize_t(4));
    QCOMPARE(::pwrite(fd, "middle", 6, kSparseMiddle), ssize_t(6));
    QCOMPARE(::ftruncate(fd, kSparseSize), 0);
    ::close(fd);
}

const std::string kLong(255, 'n');
const std::string kTooLong(256, 'n');

} // namespace

Q_DECLARE_METATYPE(Faults)

class TestRename : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        platform::testing::UseSystemCalls(nullptr);
        g_seams.placeholderDone = nullptr;
        g_faults.clear();
        g_action = {};
    }

    // Each case runs three times: through renameat2 itself, and through the
    // two fallbacks of file systems without RENAME_NOREPLACE: with hard links
    // and without them.
    void collisions_data() {
        QTest::addColumn<int>("route");
        QTest::addColumn<std::string>("from");
        QTest::addColumn<int>("fromKind");
        QTest::addColumn<std::string>("to");
        QTest::addColumn<int>("toKind");
        QTest::addColumn<bool>("relative");
        QTest::addColumn<std::string>("readOnly"); // a folder made read-only after setup
        QTest::addColumn<int>("error");            // 0: the rename succeeds

        for (const Route route : {Native, ByLink, ByPlaceholder}) {
            const auto row = [route](const char* tag, std::string from, Kind fromKind,
                                     std::string to, Kind toKind, int error, bool relative = false,
                                     std::string readOnly = {}) {
                QTest::addRow("%s (%s)", tag, RouteName(route))
                    << int(route) << from << int(fromKind) << to << int(toKind) << relative
                    << readOnly << error;
            };
            // Whatever holds the target stays.
            row("file onto a file", "a", File, "b", File, EEXIST);
            row("file onto a folder", "a", File, "b", Folder, EEXIST);
            row("file onto an empty folder", "a", File, "b", EmptyFolder, EEXIST);
            row("file onto a link to a file", "a", File, "b", LinkToFile, EEXIST);
            row("file onto a dangling link", "a", File, "b", DanglingLink, EEXIST);
            row("empty file onto an empty file", "a", EmptyFile, "b", EmptyFile, EEXIST);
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
            row("empty file to a free name", "a", EmptyFile, "b", None, 0);
            row("file into another folder", "a", File, "other/a", None, 0);
            row("folder to a free name", "a", Folder, "b", None, 0);
            row("empty folder to a free name", "a", EmptyFolder, "b", None, 0);
            row("folder into another folder", "a", Folder, "other/a", None, 0);
            row("link moves, not its target", "a", LinkToFile, "b", None, 0);
            row("dangling link to a free name", "a", DanglingLink, "b", None, 0);
            row("fifo to a free name", "a", Fifo, "b", None, 0);
            row("relative paths", "a", File, "other/b", None, 0, true);
            row("names not UTF-8", "caf\xE9", File, "\xFF\xFE-\xC3", None, 0);
            row("folder named not UTF-8", "\xE9t\xE9", Folder, "\x80", None, 0);
            row("newline in names", "a\nb", File, "c\nd\n", None, 0);
            row("leading hyphen", "-rf", File, "--", None, 0);
            row("255-byte names", kLong, File, kLong.substr(1) + "m", None, 0);
        }
    }

    void collisions() {
        QFETCH(int, route);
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

        UseSeams(FaultsFor(Route(route)));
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
        QVERIFY(g_calls[NoReplaceRename] <= 1);

        QCOMPARE(result.ok, error == 0);
        QCOMPARE(result.error, error);
        const Tree after = Snapshot(root);
        if (error == 0)
            QCOMPARE(Dump(after), Dump(Moved(before, from, to)));
        else
            QCOMPARE(Dump(after), Dump(before));
    }

    // Which refusal leads where: only a refused flag leads to the fallbacks,
    // and there only a link() that the file system cannot do leads to the
    // placeholder; another file system leads to a copy (files only); any
    // other refusal is the answer. The normal path asks renameat2 just once.
    void whichRefusalsFallBack_data() {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<int>("refusal");     // what renameat2 reports; 0: the real call
        QTest::addColumn<int>("linkRefusal"); // what link reports; 0: the real call
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("error");
        enum { Renamed, Copied, Unchanged };
        for (const bool folder : {false, true}) {
            const auto row = [folder](const char* tag, int refusal, int outcome,
                                      int linkRefusal = 0) {
                QTest::addRow("%s %s", folder ? "folder" : "file", tag)
                    << folder << refusal << linkRefusal << outcome
                    << (outcome == Unchanged ? (linkRefusal != 0 ? linkRefusal : refusal) : 0);
            };
            row("renameat2 works", 0, Renamed);
            row("EINVAL", EINVAL, Renamed);
            row("ENOSYS", ENOSYS, Renamed);
            row("EOPNOTSUPP", EOPNOTSUPP, Renamed);
            row("EACCES", EACCES, Unchanged);
            row("EPERM", EPERM, Unchanged);
            row("EBUSY", EBUSY, Unchanged);
            row("EIO", EIO, Unchanged);
            // A folder never moves across file systems; a file is copied.
            row("EXDEV", EXDEV, folder ? Unchanged : Copied);
            if (folder)
                continue;
            // No hard links either: a placeholder, and still a rename.
            row("EINVAL, link EPERM", EINVAL, Renamed, EPERM);
            row("EINVAL, link EOPNOTSUPP", EINVAL, Renamed, EOPNOTSUPP);
            row("EINVAL, link ENOSYS", EINVAL, Renamed, ENOSYS);
            row("EINVAL, link EMLINK", EINVAL, Renamed, EMLINK);
            row("EINVAL, link EXDEV", EINVAL, Copied, EXDEV);
            // Refusals that a rename would meet too.
            row("EINVAL, link EACCES", EINVAL, Unchanged, EACCES);
            row("EINVAL, link EROFS", EINVAL, Unchanged, EROFS);
            row("EINVAL, link ENOSPC", EINVAL, Unchanged, ENOSPC);
            row("EINVAL, link EIO", EINVAL, Unchanged, EIO);
        }
    }

    void whichRefusalsFallBack() {
        QFETCH(bool, folder);
        QFETCH(int, refusal);
        QFETCH(int, linkRefusal);
        QFETCH(int, outcome);
        QFETCH(int, error);
        enum { Renamed, Copied, Unchanged };

        const testsupport::ScratchFolder scratch;
        const std::string root = scratch.path();
        Create(root, "a", folder ? Folder : File);
        const Tree before = Snapshot(root);
        const Tree beforeContent = Snapshot(root, false);

        Faults faults;
        if (refusal != 0)
            faults.push_back({NoReplaceRename, refusal});
        if (linkRefusal != 0)
            faults.push_back({Link, linkRefusal});
        UseSeams(faults);
        const auto result = platform::RenameNoReplace(root + "/a", root + "/b");

        QCOMPARE(g_calls[NoReplaceRename], 1);
        QCOMPARE(result.error, error);
        QCOMPARE(result.ok, error == 0);
        if (outcome == Renamed)
            QCOMPARE(Dump(Snapshot(root)), Dump(Moved(before, "a", "b")));
        else if (outcome == Copied)
            QCOMPARE(Dump(Snapshot(root, false)), Dump(Moved(beforeContent, "a", "b")));
        else
            QCOMPARE(Dump(Snapshot(root)), Dump(before));
    }

    // A step of a fallback or of a copy that fails leaves everything as it
    // was: no second name, no placeholder, no partial copy, and the source in
    // its place. The error reported is the failing step's.
    void failingStepLeavesNothing_data() {
        QTest::addColumn<Faults>("faults");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("error");
        const Faults byLink = FaultsFor(ByLink);
        const Faults byPlaceholder = FaultsFor(ByPlaceholder);
        const Faults across = {{NoReplaceRename, EXDEV}};
        const auto plus = [](Faults faults, Fault more) {
            faults.push_back(more);
            return faults;
        };
        const auto row = [](const char* tag, Faults faults, Kind kind, int error) {
            QTest::newRow(tag) << faults << int(kind) << error;
        };

        row("link: no right to write (EACCES, also as root)", plus(byLink, {Link, EACCES}), File,
            EACCES);
        row("link: read-only file system", plus(byLink, {Link, EROFS}), File, EROFS);
        row("link: in/out error", plus(byLink, {Link, EIO}), File, EIO);
        row("link: unlink of the source fails", plus(byLink, {Unlink, EACCES, 1}), File, EACCES);
        row("link: unlink of a link's old name fails", plus(byLink, {Unlink, EBUSY, 1}), LinkToFile,
            EBUSY);
        row("placeholder: the rename over it fails", plus(byPlaceholder, {PlainRename, EACCES}),
            File, EACCES);
        row("placeholder: the rename over it finds the name taken",
            plus(byPlaceholder, {PlainRename, EEXIST}), File, EEXIST);
        row("placeholder: the rename of a link over it fails",
            plus(byPlaceholder, {PlainRename, EBUSY}), LinkToFile, EBUSY);
        row("folder placeholder: the rename over it fails", plus(byLink, {PlainRename, EACCES}),
            Folder, EACCES);
        row("copy: the first write fails", plus(across, {Write, ENOSPC, 1}), File, ENOSPC);
        row("copy: a later write fails", plus(across, {Write, EIO, 2}), BigFile, EIO);
        row("copy: the copy's sync fails", plus(across, {Fsync, EIO, 1}), File, EIO);
        row("copy: the folder's sync fails", plus(across, {Fsync, EIO, 2}), File, EIO);
        row("copy: the source cannot be removed", plus(across, {Unlink, EACCES, 1}), File, EACCES);
        row("copy: copy_file_range fails", plus(across, {CopyRange, EIO}), File, EIO);
        row("copy: the owner change fails otherwise", plus(across, {Chown, EIO}), File, EIO);
        row("copy: the mode change fails otherwise", plus(across, {Chmod, EIO}), File, EIO);
        row("copy: a link's source cannot be removed", plus(across, {Unlink, EACCES, 1}),
            LinkToFile, EACCES);
        row("copy: the folder of a link cannot be synced", plus(across, {Fsync, EIO, 1}),
            LinkToFile, EIO);
    }

    void failingStepLeavesNothing() {
        QFETCH(Faults, faults);
        QFETCH(int, kind);
        QFETCH(int, error);
        const testsupport::ScratchFolder scratch;
        const std::string root = scratch.path();
        QCOMPARE(::mkdir((root + "/other").c_str(), 0755), 0);
        WriteFile(root + "/linked-file", "the link's target");
        Create(root, "a", Kind(kind));
        const Tree before = Snapshot(root);

        UseSeams(faults);
        const auto result = platform::RenameNoReplace(root + "/a", root + "/other/b");

        QCOMPARE(result.ok, false);
        QCOMPARE(result.error, error);
        QCOMPARE(Dump(Snapshot(root)), Dump(before));
    }

    // An interrupted write is no failure: the copy goes on where it stopped.
    void copyRetriesInterruptedWrites() {
        const testsupport::ScratchFolder scratch;
        const std::string root = scratch.path();
        Create(root, "a", BigFile);
        const Tree before = Snapshot(root, false);
        UseSeams({{NoReplaceRename, EXDEV}, {Write, EINTR, 1}, {Write, EINTR, 3}});
        const auto result = platform::RenameNoReplace(root + "/a", root + "/b");
        QVERIFY(result.ok);
        QCOMPARE(Dump(Snapshot(root, false)), Dump(Moved(before, "a", "b")));
    }

    // A move to another file system: to a real one (a tmpfs) where the
    // machine has one, and through the seam within one file system. The copy
    // keeps content, mode, owner and time; it never replaces anything there.
    void acrossFileSystems_data() {
        QTest::addColumn<bool>("real");
        QTest::addColumn<int>("fromKind");
        QTest::addColumn<int>("toKind");
        QTest::addColumn<int>("error");
        for (const bool real : {false, true}) {
            const auto row = [real](const char* tag, Kind fromKind, Kind toKind, int error) {
                QTest::addRow("%s (%s)", tag, real ? "other file system" : "seam")
                    << real << int(fromKind) << int(toKind) << error;
            };
            row("file", File, None, 0);
            row("empty file", EmptyFile, None, 0);
            row("file of more than one chunk", BigFile, None, 0);
            row("set-id file of another owner", SetIdFile, None, 0);
            row("link, as a link", LinkToFile, None, 0);
            row("dangling link, as a link", DanglingLink, None, 0);

            row("folder", Folder, None, EXDEV);
            row("empty folder", EmptyFolder, None, EXDEV);
            row("fifo", Fifo, None, EXDEV);

            row("file onto a file", File, File, EEXIST);
            row("file onto a folder", File, Folder, EEXIST);
            row("file onto an empty folder", File, EmptyFolder, EEXIST);
            row("file onto a link to a file", File, LinkToFile, EEXIST);
            row("file onto a dangling link", File, DanglingLink, EEXIST);
            row("link onto a file", LinkToFile, File, EEXIST);
            row("link onto a dangling link", DanglingLink, DanglingLink, EEXIST);
            row("missing source", None, None, ENOENT);
        }
    }

    void acrossFileSystems() {
        QFETCH(bool, real);
        QFETCH(int, fromKind);
        QFETCH(int, toKind);
        QFETCH(int, error);
        const testsupport::ScratchFolder scratch;
        const std::string here = scratch.path();
        const ForeignFolder foreign(here);
        if (real && foreign.path().empty())
            QSKIP("no writable file system other than the scratch folder's");
        const std::string there = real ? foreign.path() : scratch / "there";
        if (!real) {
            QCOMPARE(::mkdir((scratch / "here").c_str(), 0755), 0);
            QCOMPARE(::mkdir(there.c_str(), 0755), 0);
        }
        const std::string source = real ? here : scratch / "here";
        WriteFile(source + "/linked-file", "the link's target");
        Create(source, "a", Kind(fromKind));
        Create(there, "b", Kind(toKind));
        const Tree sourceBefore = Snapshot(source, false);
        const Tree thereBefore = Snapshot(there);

        if (!real)
            UseSeams({{NoReplaceRename, EXDEV}});
        const auto result = platform::RenameNoReplace(source + "/a", there + "/b");

        QCOMPARE(result.error, error);
        QCOMPARE(result.ok, error == 0);
        if (error != 0) {
            QCOMPARE(Dump(Snapshot(source, false)), Dump(sourceBefore));
            QCOMPARE(Dump(Snapshot(there)), Dump(thereBefore));
            return;
        }
        Tree sourceAfter = sourceBefore;
        sourceAfter.erase("a");
        Tree thereAfter = Snapshot(there, false);
        QCOMPARE(Dump(Snapshot(source, false)), Dump(sourceAfter));
        QCOMPARE(Dump(thereAfter), Dump(Tree{{"b", sourceBefore.at("a")}}));
    }

    // What a target cannot hold is given up, as onto a USB stick, and the
    // move succeeds; a copy whose owner is not kept gets no set-id bits. The
    // kernel's copy refused, read/write does it.
    void copyKeepsWhatTheTargetHolds_data() {
        QTest::addColumn<Faults>("faults");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("mode");       // -1: the source's
        QTest::addColumn<bool>("moverOwns"); // the copy is the mover's, not the source owner's
        const auto row = [](const char* tag, Faults faults, Kind kind, int mode, bool moverOwns) {
            faults.push_back({NoReplaceRename, EXDEV});
            QTest::newRow(tag) << faults << int(kind) << mode << moverOwns;
        };
        row("everything kept", {}, SetIdFile, -1, false);
        row("owner refused (EPERM): no set-id bits", {{Chown, EPERM}}, SetIdFile, 0741, true);
        row("owner refused (EOPNOTSUPP): no set-id bits", {{Chown, EOPNOTSUPP}}, SetIdFile, 0741,
            true);
        row("mode refused (EPERM)", {{Chmod, EPERM}}, SetIdFile, 0600, false);
        row("mode refused (EOPNOTSUPP)", {{Chmod, EOPNOTSUPP}}, SetIdFile, 0600, false);
        row("copy_file_range stops short", {{CopyRange, 0, 2}}, BigFile, -1, false);
        for (const int refusal : {EXDEV, EINVAL, ENOSYS, EOPNOTSUPP})
            QTest::addRow("copy_file_range refused (%s)", strerrorname_np(refusal))
                << Faults{{NoReplaceRename, EXDEV}, {CopyRange, refusal}} << int(BigFile) << -1
                << false;
    }

    void copyKeepsWhatTheTargetHolds() {
        QFETCH(Faults, faults);
        QFETCH(int, kind);
        QFETCH(int, mode);
        QFETCH(bool, moverOwns);
        const testsupport::ScratchFolder scratch;
        Create(scratch.path(), "a", Kind(kind));
        struct stat source;
        QCOMPARE(::stat((scratch / "a").c_str(), &source), 0);
        const std::string content = scratch.Read("a");

        UseSeams(faults);
        const auto result = platform::RenameNoReplace(scratch / "a", scratch / "b");

        QCOMPARE(result.error, 0);
        QVERIFY(result.ok);
        QCOMPARE(scratch.Names(), std::vector<std::string>{"b"});
        QCOMPARE(testsupport::Bytes(scratch.Read("b")), testsupport::Bytes(content));
        struct stat copy;
        QCOMPARE(::stat((scratch / "b").c_str(), &copy), 0);
        QCOMPARE(copy.st_mode & 07777, mode < 0 ? source.st_mode & 07777 : mode_t(mode));
        QCOMPARE(copy.st_uid, moverOwns ? ::geteuid() : source.st_uid);
        QCOMPARE(copy.st_mtim.tv_sec, source.st_mtim.tv_sec);
        QCOMPARE(copy.st_mtim.tv_nsec, source.st_mtim.tv_nsec);
    }

    // Another process at work on the source or the target while the move
    // runs: the source goes only if it is still the file (or link) that was
    // copied, the copy goes again otherwise, and what the other process made
    // stays as it made it. Nothing is left in the target folder, not even a
    // hidden copy.
    void changedDuringTheMove_data() {
        QTest::addColumn<int>("place");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("call"); // the seam call at which the other process acts
        QTest::addColumn<int>("nth");
        QTest::addColumn<int>("doing");
        QTest::addColumn<int>("error");
        for (const Place place : {Seam, OtherFileSystem, Fuse, OffSshfs, OntoSshfs}) {
            const auto row = [place](const char* tag, Kind kind, Call call, int nth, Doing doing,
                                     int error) {
                QTest::addRow("%s (%s)", tag, PlaceName(place))
                    << int(place) << int(kind) << int(call) << nth << int(doing) << error;
            };
            row("source grown during the copy", BigFile, Write, 2, Appends, EBUSY);
            row("source saved over during the copy", BigFile, Write, 2, SavesOver, EBUSY);
            row("source rewritten in place before the copy's sync", File, Fsync, 1, RewritesInPlace,
                EBUSY);
            row("source rewritten in place, its times put back, before the copy's sync", File,
                Fsync, 1, RewritesKeepingTimes, EBUSY);
            row("source saved over before its removal", File, Fsync, 2, SavesOver, EBUSY);
            // The client reads on through its handle to the old file; only
            // a source that may answer from a cache is read anew.
            if (place == OffSshfs)
                row("source saved over during the second read", BigFile, Pread, 1, SavesOver,
                    EBUSY);
            // The server would follow the link's text into the mount that
            // waits for it, on this one machine.
            if (place != OffSshfs && place != OntoSshfs)
                row("link replaced before its removal", LinkToFile, Fsync, 1, ReplacesLink, EBUSY);
            row("target taken during the copy", BigFile, Write, 1, TakesTarget, EEXIST);
        }
    }

    void changedDuringTheMove() {
        QFETCH(int, place);
        QFETCH(int, kind);
        QFETCH(int, call);
        QFETCH(int, nth);
        QFETCH(int, doing);
        QFETCH(int, error);
        const Across across{Place(place)};
        if (!across.skip().empty())
            QSKIP(across.skip().c_str());
        WriteFile(across.here() + "/linked-file", "the link's target");
        Create(across.here(), "a", Kind(kind));
        // The other process works on the server, where a mount is served.
        g_source = across.serverSide(across.here() + "/a");
        g_target = across.serverSide(across.there() + "/b");
        g_left = "<not acted>";

        UseSeams(across.faults());
        g_seams.namedBeforeRead = across.there() + "/b";
        g_seams.copyNamedDuringRead = false;
        g_action = {call, nth, kActs[doing]};
        const auto result = platform::RenameNoReplace(across.here() + "/a", across.there() + "/b");
        g_seams.namedBeforeRead.clear();

        QCOMPARE(result.error, error);
        QVERIFY(!result.ok);
        QCOMPARE(testsupport::Bytes(Describe(g_source)), testsupport::Bytes(g_left));
        // Changed during the copy or its second read, the source is refused
        // before the copy is named: no rename but the move's own first one,
        // no link.
        if ((Call(call) == Write || Call(call) == Pread) && error == EBUSY)
            QVERIFY(g_calls[NoReplaceRename] <= 1 && g_calls[Link] == 0);
        const bool taken = Doing(doing) == TakesTarget;
        // The source is read anew before the copy has its name, so a refused
        // copy never stands under it.
        QVERIFY(taken || !g_seams.copyNamedDuringRead);
        QVERIFY2(testsupport::AwaitReleases(across.serverSide(across.there())),
                 "a removed file's hidden name is still there");
        QCOMPARE(
            testsupport::Join(testsupport::FolderNames(across.serverSide(across.there()))),
            testsupport::Join(taken ? std::vector<std::string>{"b"} : std::vector<std::string>{}));
        if (taken)
            QCOMPARE(testsupport::ReadFile(g_target), std::string("theirs"));
    }

    // A move killed half way (SIGKILL in the middle of the copy) leaves the
    // source as it was and nothing under the final name; an unnamed copy
    // leaves nothing at all, a hidden one only its hidden name, which tells
    // which program made it.
    void killedMidCopy_data() {
        QTest::addColumn<int>("place");
        QTest::newRow("unnamed copy (other file system)") << int(OtherFileSystem);
        QTest::newRow("hidden copy (FUSE, no O_TMPFILE)") << int(Fuse);
    }

    void killedMidCopy() {
        QFETCH(int, place);
        const Across across{Place(place)};
        if (!across.skip().empty())
            QSKIP(across.skip().c_str());
        Create(across.here(), "a", BigFile);
        const Tree before = Snapshot(across.here());

        const pid_t child = ::fork();
        if (child == 0) {
            UseSeams({});
            g_action = {Write, 2, Die};
            platform::RenameNoReplace(across.here() + "/a", across.there() + "/b");
            ::_exit(0);
        }
        QVERIFY(child > 0);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "the move was not killed");

        QCOMPARE(Dump(Snapshot(across.here())), Dump(before));
        const std::vector<std::string> left = testsupport::FolderNames(across.there());
        if (Place(place) != Fuse) {
            QCOMPARE(testsupport::Join(left), QByteArray());
            return;
        }
        QCOMPARE(int(left.size()), 1);
        const std::string& hidden = left.front();
        QVERIFY2(hidden.rfind(".tst_rename-", 0) == 0 && hidden.size() > 5 &&
                     hidden.compare(hidden.size() - 5, 5, ".part") == 0,
                 hidden.c_str());
    }

    // Between the placeholder's creation and the rename over it, another
    // process writes into it or puts its own file there: the rename does not
    // happen, what it wrote stays, and the source stays too. A rename over
    // the placeholder that finds the name taken removes the placeholder.
    void placeholderTakenDuringTheWindow_data() {
        QTest::addColumn<int>("doing");
        QTest::addColumn<std::string>("left"); // at the target afterwards
        QTest::newRow("written into (O_TRUNC)") << int(WritesInto) << std::string("their data");
        QTest::newRow("swapped for their own file") << int(Swaps) << std::string("their file");
        QTest::newRow("opened as theirs (O_TRUNC), its time put back")
            << int(EmptiesKeepingTime) << std::string();
    }

    void placeholderTakenDuringTheWindow() {
        QFETCH(int, doing);
        QFETCH(std::string, left);
        const testsupport::ScratchFolder scratch;
        Create(scratch.path(), "a", File);
        const std::string source = scratch.Read("a");

        UseSeams(FaultsFor(ByPlaceholder));
        static int s_doing;
        s_doing = doing;
        g_seams.placeholderDone = [](int dir, const char* name) {
            if (s_doing == Swaps) {
                QCOMPARE(::unlinkat(dir, name, 0), 0);
                const int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                QVERIFY(fd >= 0);
                QCOMPARE(::write(fd, "their file", 10), ssize_t(10));
                ::close(fd);
                return;
            }
            if (s_doing == EmptiesKeepingTime) {
                struct stat was;
                QCOMPARE(::fstatat(dir, name, &was, AT_SYMLINK_NOFOLLOW), 0);
                WaitPast(was.st_ctim);
                const int fd = ::openat(dir, name, O_WRONLY | O_TRUNC | O_CLOEXEC);
                QVERIFY(fd >= 0);
                const struct timespec times[2] = {was.st_atim, was.st_mtim};
                QCOMPARE(::futimens(fd, times), 0);
                ::close(fd);
                return;
            }
            const int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, "their data", 10), ssize_t(10));
            ::close(fd);
        };
        const auto result = platform::RenameNoReplace(scratch / "a", scratch / "b");

        QVERIFY(!result.ok);
        QCOMPARE(result.error, EEXIST);
        QCOMPARE(g_calls[PlainRename], 0);
        QCOMPARE(scratch.Read("a"), source);
        QCOMPARE(scratch.Read("b"), left);
    }

    // Holes stay holes: only the data is copied, and a trailing hole keeps
    // the size. Through copy_file_range (the seam, one file system), through
    // read/write (the kernel's copy refused, and onto a tmpfs), and onto FUSE.
    void sparseFileKeepsHoles_data() {
        QTest::addColumn<int>("place");
        QTest::addColumn<bool>("kernelRefused");
        QTest::addColumn<bool>("endsInHole");
        QTest::newRow("copy_file_range (seam)") << int(Seam) << false << true;
        QTest::newRow("read/write (seam, copy_file_range refused)") << int(Seam) << true << true;
        QTest::newRow("other file system") << int(OtherFileSystem) << false << true;
        QTest::newRow("FUSE") << int(Fuse) << false << true;
        // No holes on FAT, and fusefat refuses every ftruncate: the file
        // still arrives whole, with its size.
        QTest::newRow("FAT through fusefat") << int(Fat) << false << true;
        QTest::newRow("FAT through fusefat, ending in data") << int(Fat) << false << false;
    }

    void sparseFileKeepsHoles() {
        QFETCH(int, place);
        QFETCH(bool, kernelRefused);
        QFETCH(bool, endsInHole);
        const Across across{Place(place)};
        if (!across.skip().empty())
            QSKIP(across.skip().c_str());
        const std::string source = across.here() + "/sparse";
        WriteSparse(source);
        std::string content = SparseContent();
        if (!endsInHole) {
            content.replace(content.size() - 4, 4, "tail");
            const int fd = ::open(source.c_str(), O_WRONLY | O_CLOEXEC);
            QCOMPARE(::pwrite(fd, "tail", 4, kSparseSize - 4), ssize_t(4));
            ::close(fd);
        }
        struct stat st;
        QCOMPARE(::stat(source.c_str(), &st), 0);
        if (st.st_blocks * 512 >= 1 << 20)
            QSKIP("the scratch folder's file system keeps no holes");

        Faults faults = across.faults();
        if (kernelRefused)
            faults.push_back({CopyRange, EXDEV});
        UseSeams(faults);
        const std::string target = across.there() + "/sparse";
        const auto result = platform::RenameNoReplace(source, target);

        QCOMPARE(result.error, 0);
        QVERIFY(result.ok);
        QCOMPARE(::stat(target.c_str(), &st), 0);
        QCOMPARE(st.st_size, kSparseSize);
        if (Place(place) != Fat)
            QVERIFY2(st.st_blocks * 512 < 1 << 20,
                     qPrintable(QString("%1 bytes on disk").arg(st.st_blocks * 512)));
        QVERIFY(testsupport::ReadFile(target) == content);
        QCOMPARE(testsupport::Join(testsupport::FolderNames(across.there())),
                 QByteArray("sparse|"));
    }

    // The user's extended attributes go with the copy where the target can
    // hold them.
    void extendedAttributesKept_data() {
        QTest::addColumn<int>("place");
        for (const Place place : {Seam, OtherFileSystem, Fuse})
            QTest::newRow(PlaceName(place)) << int(place);
    }

    void extendedAttributesKept() {
        QFETCH(int, place);
        const Across across{Place(place)};
        if (!across.skip().empty())
            QSKIP(across.skip().c_str());
        const std::string probe = across.there() + "/probe";
        WriteFile(probe, {});
        const bool held = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
        QCOMPARE(::unlink(probe.c_str()), 0);
        const std::string source = across.here() + "/a";
        WriteFile(source, "tagged");
        if (!held || ::setxattr(source.c_str(), "user.tidy.tag", "kept", 4, 0) != 0)
            QSKIP("one of the two file systems holds no user.* attributes");

        UseSeams(across.faults());
        const std::string target = across.there() + "/b";
        QVERIFY(platform::RenameNoReplace(source, target).ok);

        char value[16] = {};
        QCOMPARE(::getxattr(target.c_str(), "user.tidy.tag", value, sizeof value), ssize_t(4));
        QCOMPARE(std::string(value), std::string("kept"));
    }

    // File capabilities, like set-id bits, go with the owner only: a copy
    // the mover owns would otherwise run with rights its owner never gave.
    void capabilitiesOnlyWithTheOwner_data() {
        QTest::addColumn<bool>("ownerRefused");
        QTest::newRow("owner kept") << false;
        QTest::newRow("owner refused") << true;
    }

    void capabilitiesOnlyWithTheOwner() {
        QFETCH(bool, ownerRefused);
        const testsupport::ScratchFolder scratch;
        Create(scratch.path(), "a", File);
        // VFS_CAP_REVISION_2 with CAP_NET_BIND_SERVICE permitted.
        const unsigned int capability[5] = {0x02000000u, 1u << 10, 0, 0, 0};
        if (::setxattr((scratch / "a").c_str(), "security.capability", capability,
                       sizeof capability, 0) != 0)
            QSKIP(qPrintable(QString("cannot give a file capabilities here (needs CAP_SETFCAP): ") +
                             strerror(errno)));

        Faults faults = {{NoReplaceRename, EXDEV}};
        if (ownerRefused)
            faults.push_back({Chown, EPERM});
        UseSeams(faults);
        QVERIFY(platform::RenameNoReplace(scratch / "a", scratch / "b").ok);

        const bool kept =
            ::getxattr((scratch / "b").c_str(), "security.capability", nullptr, 0) > 0;
        QCOMPARE(kept, !ownerRefused);
    }

    // A move onto a file system like a USB stick or a network share (the
    // tests' FUSE file system): without chmod, rename flags or hard links
    // the file still arrives whole with its time, never over anything, and
    // no hidden copy stays behind. And back from there to the disk.
    void moveOverFuse_data() {
        QTest::addColumn<QString>("options");
        QTest::addColumn<bool>("outward"); // from the disk onto the mount
        QTest::addColumn<int>("toKind");
        QTest::addColumn<int>("error");
        const auto row = [](const char* tag, const char* options, bool outward, Kind toKind,
                            int error) {
            QTest::newRow(tag) << QString(options) << outward << int(toKind) << error;
        };
        row("chmod refused", "nochmod", true, None, 0);
        row("rename flags refused", "norenameflags", true, None, 0);
        row("hard links refused", "nolinks", true, None, 0);
        row("rename flags and hard links refused", "norenameflags,nolinks", true, None, 0);
        row("all refused, onto a file", "norenameflags,nolinks,nochmod", true, File, EEXIST);
        row("all refused, onto a dangling link", "norenameflags,nolinks", true, DanglingLink,
            EEXIST);
        row("from the mount to the disk", "nochmod,norenameflags,nolinks", false, None, 0);
    }

    void moveOverFuse() {
        QFETCH(QString, options);
        QFETCH(bool, outward);
        QFETCH(int, toKind);
        QFETCH(int, error);
        const Across across{Fuse, options.toStdString()};
        if (!across.skip().empty())
            QSKIP(across.skip().c_str());
        const std::string from = outward ? across.here() : across.there();
        const std::string to = outward ? across.there() : across.here();
        Create(from, "a", BigFile);
        Create(to, "b", Kind(toKind));
        const Tree fromBefore = Snapshot(from, false);
        const Tree toBefore = Snapshot(to, false);
        const std::string content = testsupport::ReadFile(from + "/a");

        const auto result = platform::RenameNoReplace(from + "/a", to + "/b");

        QCOMPARE(result.error, error);
        QCOMPARE(result.ok, error == 0);
        if (error != 0) {
            QCOMPARE(Dump(Snapshot(from, false)), Dump(fromBefore));
            QCOMPARE(Dump(Snapshot(to, false)), Dump(toBefore));
            return;
        }
        QCOMPARE(testsupport::Join(testsupport::FolderNames(from)), QByteArray());
        QCOMPARE(testsupport::Join(testsupport::FolderNames(to)), QByteArray("b|"));
        QVERIFY(testsupport::ReadFile(to + "/b") == content);
        struct stat copy;
        QCOMPARE(::stat((to + "/b").c_str(), &copy), 0);
        QCOMPARE(copy.st_mtim.tv_sec, time_t(1000000000));
        QCOMPARE(copy.st_mtim.tv_nsec, 123456789L);
    }

    // A file the server saved anew an instant before the move, while the
    // client still has the old one's attributes: the move measures changes
    // against the file it opened, so the new file moves, whole.
    void movedOffSshfsRightAfterTheServerSavedIt() {
        const Across across{OffSshfs};
        if (!across.skip().empty())
            QSKIP(across.skip().c_str());
        Create(across.here(), "a", BigFile);
        struct stat cached;
        QCOMPARE(::stat((across.here() + "/a").c_str(), &cached), 0);
        g_source = across.serverSide(across.here() + "/a");
        SaveOverSource();

        const auto result = platform::RenameNoReplace(across.here() + "/a", across.there() + "/b");

        QCOMPARE(result.error, 0);
        QVERIFY(result.ok);
        QCOMPARE(testsupport::ReadFile(across.there() + "/b"), std::string("saved by the editor"));
        const std::string served = g_source.substr(0, g_source.size() - 2);
        QVERIFY2(testsupport::AwaitReleases(served), "a removed file's hidden name is still there");
        QCOMPARE(testsupport::Join(testsupport::FolderNames(served)), QByteArray());
    }

    // A folder opened once stays the one worked in: when its path is swapped
    // for another folder afterwards, the rename still happens in the first.
    void descriptorKeepsTheFolder_data() {
        QTest::addColumn<int>("route");
        QTest::addColumn<bool>("folder");
        for (const Route route : {Native, ByLink, ByPlaceholder})
            for (const bool folder : {false, true})
                QTest::addRow("%s (%s)", folder ? "folder" : "file", RouteName(route))
                    << int(route) << folder;
    }

    void descriptorKeepsTheFolder() {
        QFETCH(int, route);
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

        UseSeams(FaultsFor(Route(route)));
        const auto result = platform::RenameNoReplaceAt(dir, "a", dir, "b");
        ::close(dir);

        QVERIFY(result.ok);
        QCOMPARE(Dump(Snapshot(root)), Dump(Moved(before, "moved/a", "moved/b")));
    }

    // Where the folder is found by its path, another folder may be put there
    // at any step of a rename by link, and may hold a file of the old name:
    // that file is never removed, whether the swap comes before the old name
    // is renamed away or after the folder's marker was asked. The new name
    // stays where it was linked, for by the end it may be that folder's.
    void folderSwappedDuringTheRename_data() {
        QTest::addColumn<int>("swapAt"); // the seam in front of which the folders swap; -1: none
        QTest::addColumn<bool>("othersOld"); // the other folder's file is named "01 a", else "a"
        QTest::addColumn<int>("refused");    // a seam refused once with EIO; -1: none
        QTest::addColumn<int>("error");
        QTest::addColumn<QByteArray>("atPath"); // the folder at the path afterwards
        QTest::addColumn<QByteArray>("movedAway");
        const auto row = [](const char* tag, int swapAt, bool othersOld, int error,
                            const char* atPath, const char* movedAway, int refused = -1) {
            QTest::newRow(tag) << swapAt << othersOld << refused << error << QByteArray(atPath)
                               << QByteArray(movedAway);
        };
        row("no swap", -1, true, 0, "a=ours|", "01 a=them|");
        row("before the link", Link, true, EBUSY, "01 a=them|a=them|", ".*.run=|01 a=ours|");
        row("before the old name goes, none of its name there", PlainRename, false, ENOENT,
            "a=them|", ".*.run=|01 a=ours|a=ours|");
        row("before the old name goes, one of its name there", PlainRename, true, EBUSY,
            "01 a=them|", ".*.run=|01 a=ours|a=ours|");
        row("before the hidden name goes", Unlink, true, ENOENT, "01 a=them|",
            ".*.old=ours|.*.run=|a=ours|");
        row("no swap, the hidden name's removal refused", -1, false, EIO, "01 a=ours|a=ours|",
            "a=them|", Unlink);
    }

    void folderSwappedDuringTheRename() {
        QFETCH(int, swapAt);
        QFETCH(bool, othersOld);
        QFETCH(int, refused);
        QFETCH(int, error);
        QFETCH(QByteArray, atPath);
        QFETCH(QByteArray, movedAway);
        const testsupport::ScratchFolder scratch;
        const std::string root = scratch.path();
        QCOMPARE(::mkdir((root + "/backing").c_str(), 0755), 0);
        QCOMPARE(::mkdir((root + "/backing/Album").c_str(), 0755), 0);
        QCOMPARE(::mkdir((root + "/backing/Other").c_str(), 0755), 0);
        // Alike in all a look shows: only the marker tells the folders apart.
        const std::string ours = root + "/backing/Album/01 a";
        const std::string theirs = root + "/backing/Other/" + (othersOld ? "01 a" : "a");
        WriteFile(ours, "ours");
        WriteFile(theirs, "them");
        const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, ours.c_str(), times, 0), 0);
        QCOMPARE(::utimensat(AT_FDCWD, theirs.c_str(), times, 0), 0);
        const testsupport::FuseMount mount(root + "/backing");
        if (!mount.mounted())
            QSKIP(mount.reason().c_str());
        g_source = root + "/backing";

        Faults faults = FaultsFor(ByLink);
        if (refused >= 0)
            faults.push_back({refused, EIO, 1});
        UseSeams(faults);
        if (swapAt >= 0)
            g_action = {
                swapAt, 1, [] {
                    QCOMPARE(::rename((g_source + "/Album").c_str(), (g_source + "/Old").c_str()),
                             0);
                    QCOMPARE(::rename((g_source + "/Other").c_str(), (g_source + "/Album").c_str()),
                             0);
                }};
        const auto result =
            platform::RenameNoReplace(mount.path() + "/Album/01 a", mount.path() + "/Album/a");

        QCOMPARE(result.error, error);
        QCOMPARE(result.ok, error == 0);
        QCOMPARE(Contents(root + "/backing/Album"), atPath);
        QCOMPARE(Contents(root + "/backing/" + (swapAt >= 0 ? "Old" : "Other")), movedAway);
    }

    // A marker the rename cannot make, or cannot look at right after making
    // it (it could not be told from another file later), stops the rename
    // before the link, and leaves nothing behind; so does a look at the old
    // name that the server does not answer, for without it the new name
    // could not be checked.
    void lookThatFailsStopsTheRename_data() {
        QTest::addColumn<bool>("atMarker"); // the failing look is the marker's, else the old name's
        QTest::addColumn<int>("looksPassed"); // looks at that name before the one that fails
        QTest::newRow("the marker's creation fails") << true << 0;
        QTest::newRow("the look after the marker's creation fails") << true << 1;
        // The kernel passes on two looks at the old name before the move's
        // own, which comes before the link.
        QTest::newRow("the look at the old name fails") << false << 2;
    }

    void lookThatFailsStopsTheRename() {
        QFETCH(bool, atMarker);
        QFETCH(int, looksPassed);
        const testsupport::ScratchFolder scratch;
        const std::string root = scratch.path();
        QCOMPARE(::mkdir((root + "/backing").c_str(), 0755), 0);
        QCOMPARE(::mkdir((root + "/backing/Album").c_str(), 0755), 0);
        WriteFile(root + "/backing/Album/01 a", "ours");
        const std::string failing =
            atMarker ? std::string(".") + program_invocation_short_name + "-*.run" : "01 a";
        const testsupport::FuseMount mount(
            root + "/backing", "lookfail=" + failing + ",lookpass=" + std::to_string(looksPassed));
        if (!mount.mounted())
            QSKIP(mount.reason().c_str());

        UseSeams(FaultsFor(ByLink));
        const auto result =
            platform::RenameNoReplace(mount.path() + "/Album/01 a", mount.path() + "/Album/a");

        QVERIFY(!result.ok);
        QCOMPARE(result.error, EIO);
        QCOMPARE(Contents(root + "/backing/Album"), QByteArray("01 a=ours|"));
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

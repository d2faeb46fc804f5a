// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/posix_io.h"

#include "platform/core/errors.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// The longest path handed to one system call; longer ones are walked in
// pieces of at most this many bytes.
constexpr std::size_t kOneCall = PATH_MAX - 1;

// Opens `path` however long it is: a path the system takes whole is opened in
// one call; a longer one piece by piece, each piece ending at a "/", each
// opened relative to the folder the piece before it reached. Resolving
// "a/../b" in pieces gives what the kernel gives in one go, since ".." is
// taken from the folder reached, not from the text.
int OpenFolderFd(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) {
        errno = ENOENT;
        return -1;
    }
    if (path.size() <= kOneCall)
        return open(path.c_str(), kFolderFlags);
    int at = AT_FDCWD;
    std::size_t begin = 0;
    if (path[0] == '/') {
        at = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (at < 0)
            return -1;
        begin = path.find_first_not_of('/');
    }
    while (begin != std::string::npos && begin < path.size()) {
        std::size_t end = path.size();
        if (end - begin > kOneCall) {
            end = path.rfind('/', begin + kOneCall);
            if (end == std::string::npos || end <= begin) {
                // One name longer than any piece: the system refuses it.
                if (at != AT_FDCWD)
                    ::close(at);
                errno = ENAMETOOLONG;
                return -1;
            }
        }
        const bool last = end == path.size();
        const std::string piece = path.substr(begin, end - begin);
        const int next =
            openat(at, piece.c_str(), last ? kFolderFlags : O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int err = errno;
        if (at != AT_FDCWD)
            ::close(at);
        if (next < 0) {
            errno = err;
            return -1;
        }
        if (last)
            return next;
        at = next;
        begin = path.find_first_not_of('/', end);
    }
    // Only slashes after the last piece: the folder reached is the one meant.
    const int fd = openat(at, ".", kFolderFlags);
    const int err = errno;
    if (at != AT_FDCWD)
        ::close(at);
    errno = err;
    return fd;
}

// The path of the folder `fd`, found the long way: in each parent, the entry
// that is this folder, up to the root. Needs read access to every folder
// above, as the system's own getcwd did before it named folders itself.
std::string ClimbToRoot(int fd) {
    struct stat root;
    struct stat here;
    if (stat("/", &root) != 0 || fstat(fd, &here) != 0)
        return {};
    std::vector<std::string> names;
    int current = openat(fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    while (current >= 0 && !(here.st_dev == root.st_dev && here.st_ino == root.st_ino)) {
        const int parent = openat(current, "..", kFolderFlags);
        ::close(current);
        current = -1;
        struct stat up;
        if (parent < 0 || fstat(parent, &up) != 0) {
            if (parent >= 0)
                ::close(parent);
            return {};
        }
        if (up.st_dev == here.st_dev && up.st_ino == here.st_ino) {
            ::close(parent);
            return {}; // a root that is not "/": the folder cannot be named from here
        }
        const int scan = dup(parent);
        DIR* dir = scan >= 0 ? fdopendir(scan) : nullptr;
        if (dir == nullptr) {
            if (scan >= 0)
                ::close(scan);
            ::close(parent);
            return {};
        }
        bool found = false;
        while (const dirent* entry = readdir(dir)) {
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            // A mount point's entry carries the inode below the mount: ask
            // the system when the inode alone cannot decide.
            if (entry->d_ino != here.st_ino && up.st_dev == here.st_dev)
                continue;
            struct stat st;
            if (fstatat(parent, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                st.st_dev == here.st_dev && st.st_ino == here.st_ino) {
                names.emplace_back(name);
                found = true;
                break;
            }
        }
        closedir(dir);
        if (!found) {
            ::close(parent);
            return {};
        }
        here = up;
        current = parent;
    }
    if (current >= 0)
        ::close(current);
    if (names.empty())
        return "/";
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        path += '/';
        path += *it;
    }
    return path;
}

} // namespace

OpenFolder::~OpenFolder() {
    if (fd_ >= 0)
        ::close(fd_);
}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

FolderId OpenFolder::id() const {
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0)
        return {};
    return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

FolderId OpenFolder::currentId() const {
    if (fd_ < 0) {
        errno = EBADF;
        return {};
    }
    // A file system that caches attributes (NFS, SMB, FUSE) asks its server.
    struct stat st;
    if (StatNow(fd_, "", AT_EMPTY_PATH, st) != 0)
        return {};
    return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

bool OpenFolder::followsPaths() const {
    return FollowsPaths(fd_);
}

bool FollowsPaths(int fd) {
    // f_type values as <linux/magic.h> names them; some are missing there.
    static constexpr unsigned long kByPath[] = {
        0x65735546, // FUSE (sshfs, rclone, gvfs, virtiofs, ...)
        0x6969,     // NFS
        0x517B,     // SMB
        0xFE534D42, // SMB2
        0xFF534D42, // CIFS
        0x00C36400, // Ceph
        0x01021997, // 9P
        0x5346414F, // OpenAFS
        0x6B414653, // kAFS
        0x73757245, // Coda
        0x564C,     // NCP
    };
    struct statfs st;
    if (fd < 0 || fstatfs(fd, &st) != 0)
        return false;
    const auto type = static_cast<unsigned long>(st.f_type);
    return std::find(std::begin(kByPath), std::end(kByPath), type) != std::end(kByPath);
}

bool CannotHoldAttribute(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
}

OpenFolder OpenFolderByPath(const std::string& path) {
    OpenFolder folder = TryOpenFolderByPath(path);
    if (!folder.isOpen())
        throw InOutError::FromErrno(errno);
    return folder;
}

OpenFolder TryOpenFolderByPath(const std::string& path) {
    return OpenFolder(OpenFolderFd(path));
}

std::string CurrentDirectory() {
    std::string buffer(256, '\0');
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()) != nullptr) {
            buffer.resize(buffer.find('\0'));
            return buffer;
        }
        if (errno == ERANGE && buffer.size() < kOneCall) {
            buffer.assign(buffer.size() * 2, '\0');
            continue;
        }
        if (errno != ENAMETOOLONG && errno != ERANGE)
            return {}; // the working directory is gone or cannot be named
        // Deeper than the system names: climb from it by descriptors.
        const int fd = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return {};
        return FolderPath(OpenFolder(fd));
    }
}

std::string FolderPath(const OpenFolder& folder) {
    if (!folder.isOpen())
        return {};
    // The kernel names a folder up to a page's length; only deeper ones are
    // climbed name by name.
    if (std::optional<std::string> path = ReadLink("/proc/self/fd/" + std::to_string(folder.fd()));
        path && !path->empty() && (*path)[0] == '/') {
        struct stat named;
        struct stat held;
        if (stat(path->c_str(), &named) == 0 && fstat(folder.fd(), &held) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            return *path;
    }
    return ClimbToRoot(folder.fd());
}

void ChangeDirectory(const std::string& folder) {
    // A path with a NUL byte cannot name anything; chdir would see only its
    // first part and could enter the wrong folder.
    if (folder.find('\0') != std::string::npos)
        throw InOutError::FromErrno(ENOENT);
    if (chdir(folder.c_str()) == 0)
        return;
    if (errno != ENAMETOOLONG || folder.size() < kOneCall)
        throw InOutError::FromErrno(errno);
    ChangeDirectory(OpenFolderByPath(folder));
}

void ChangeDirectory(const OpenFolder& folder) {
    if (fchdir(folder.fd()) != 0)
        throw InOutError::FromErrno(errno);
}

bool ReadAll(int fd, std::string& out, std::size_t limit) {
    char buffer[8192];
    std::size_t total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            total += static_cast<std::size_t>(n);
            if (total > limit) {
                errno = EFBIG;
                return false;
            }
            out.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            return true;
        } else if (errno != EINTR) {
            return false;
        }
    }
}

std::optional<std::string> ReadLink(const std::string& path) {
    return ReadLinkAt(AT_FDCWD, path);
}

std::optional<std::string> ReadLinkAt(int dir, const std::string& name) {
    std::string text(256, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(dir, name.c_str(), text.data(), text.size());
        if (n < 0)
            return std::nullopt;
        if (static_cast<std::size_t>(n) < text.size()) {
            text.resize(static_cast<std::size_t>(n));
            return text;
        }
        // The text may have been cut at the buffer's end: ask again.
        text.resize(text.size() * 2);
    }
}

// What the file system itself says of an entry now: a network or FUSE client
// answers a plain stat from what it cached, which may not yet show another
// client's write. Where statx is missing, the plain answer has to do.
int StatNow(int dir, const char* name, int flags, struct stat& out) {
    struct statx now;
    if (::statx(dir, name, flags | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &now) != 0)
        return errno == ENOSYS ? ::fstatat(dir, name, &out, flags) : -1;
    out = {};
    out.st_dev = makedev(now.stx_dev_major, now.stx_dev_minor);
    out.st_ino = now.stx_ino;
    out.st_mode = now.stx_mode;
    out.st_uid = now.stx_uid;
    out.st_gid = now.stx_gid;
    out.st_size = static_cast<off_t>(now.stx_size);
    out.st_atim = {now.stx_atime.tv_sec, now.stx_atime.tv_nsec};
    out.st_mtim = {now.stx_mtime.tv_sec, now.stx_mtime.tv_nsec};
    out.st_ctim = {now.stx_ctime.tv_sec, now.stx_ctime.tv_nsec};
    return 0;
}

FileLook LookOf(const struct stat& st) {
    return {st.st_mode, st.st_uid, st.st_gid, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

bool LookAt(int dir, const char* name, FileLook& out) {
    struct stat st;
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    out = LookOf(st);
    return true;
}

bool LookNow(int dir, const char* name, FileLook& out) {
    struct stat st;
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    // Only a plain file is opened: a device's open may act, and a fifo's
    // (without O_NONBLOCK) wait.
    if (S_ISREG(st.st_mode)) {
        const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            const int rc = StatNow(fd, "", AT_EMPTY_PATH, st);
            const int error = errno;
            ::close(fd);
            errno = error;
            if (rc != 0)
                return false;
            out = LookOf(st);
            return true;
        }
        if (errno != EACCES && errno != EPERM)
            return false;
    }
    if (StatNow(dir, name, AT_SYMLINK_NOFOLLOW, st) != 0)
        return false;
    out = LookOf(st);
    return true;
}

} // namespace platform

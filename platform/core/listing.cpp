// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/errors.h"
#include "platform/core/files.h"
#include "platform/core/text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Case-insensitive for ASCII letters only: other bytes (and so every byte of a
// multi-byte sequence) compare as they are, which keeps the order total and
// independent of the locale. Names equal but for case fall back to their raw
// bytes, so "a" and "A" always come out in the same order.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(AsciiLower(a[i]));
        const unsigned char y = static_cast<unsigned char>(AsciiLower(b[i]));
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y)
            return x < y;
    }
    return false;
}

// d_type answers for nearly every entry on local file systems; only links and
// file systems that do not fill it in cost a stat, so big folders stay cheap.
bool IsFolder(int dirFd, const dirent& entry) {
    if (entry.d_type == DT_DIR)
        return true;
    if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK)
        return false;
    struct stat st;
    // Following links: a link to a folder is a folder; a dangling link (or an
    // entry gone since readdir) is not one.
    if (fstatat(dirFd, entry.d_name, &st, 0) != 0)
        return false;
    return S_ISDIR(st.st_mode);
}

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// The longest path handed to one system call; longer ones are walked in
// pieces of at most this many bytes.
constexpr std::size_t kOneCall = PATH_MAX - 1;

dirent* SystemReaddir(DIR* dir) {
    return readdir(dir);
}

std::atomic<testing::ReaddirFn> g_readdir{&SystemReaddir};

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

OpenFolder OpenFolderByPath(const std::string& path) {
    const int fd = OpenFolderFd(path);
    if (fd < 0)
        throw InOutError::FromErrno(errno);
    return OpenFolder(fd);
}

FolderListing ListFolder(const std::string& folder) {
    const int fd = OpenFolderFd(folder);
    if (fd < 0) {
        FolderListing listing;
        listing.error = errno;
        return listing;
    }
    const OpenFolder open(fd);
    return ListFolder(open);
}

FolderListing ListFolder(const OpenFolder& folder) {
    FolderListing listing;
    listing.folder = folder.id();
    // readdir moves the position of the descriptor it reads; a copy of its
    // own leaves the caller's untouched.
    const int fd = folder.isOpen() ? openat(folder.fd(), ".", kFolderFlags) : -1;
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (dir == nullptr) {
        listing.error = folder.isOpen() ? errno : EBADF;
        if (fd >= 0)
            ::close(fd);
        return listing;
    }
    const auto next = g_readdir.load(std::memory_order_relaxed);
    for (;;) {
        errno = 0;
        const dirent* entry = next(dir);
        if (entry == nullptr) {
            // The end and a failure look alike but for errno.
            listing.error = errno;
            break;
        }
        // "." and ".." are hidden too.
        if (entry->d_name[0] == '.')
            continue;
        if (IsFolder(fd, *entry))
            listing.folders.emplace_back(entry->d_name);
        else
            listing.files.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(listing.files.begin(), listing.files.end(), LessIgnoringCase);
    std::sort(listing.folders.begin(), listing.folders.end(), LessIgnoringCase);
    return listing;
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

bool ReadAll(int fd, std::string& out) {
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            out.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0)
            return true;
        else if (errno != EINTR)
            return false;
    }
}

std::optional<std::string> ReadLink(const std::string& path) {
    std::string text(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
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

namespace testing {
void SetReaddir(ReaddirFn fn) {
    g_readdir.store(fn != nullptr ? fn : &SystemReaddir, std::memory_order_relaxed);
}
} // namespace testing

} // namespace platform

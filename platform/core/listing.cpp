// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/listing.h"

#include "platform/core/text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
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

dirent* SystemReaddir(DIR* dir) {
    return readdir(dir);
}

std::atomic<testing::ReaddirFn> g_readdir{&SystemReaddir};

} // namespace

FolderListing ListFolder(const std::string& folder) {
    const OpenFolder open = TryOpenFolderByPath(folder);
    if (!open.isOpen()) {
        FolderListing listing;
        listing.error = errno;
        return listing;
    }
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


namespace testing {
void SetReaddir(ReaddirFn fn) {
    g_readdir.store(fn != nullptr ? fn : &SystemReaddir, std::memory_order_relaxed);
}
} // namespace testing

} // namespace platform

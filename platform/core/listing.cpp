// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/errors.h"
#include "platform/core/files.h"
#include "platform/core/text.h"

#include <algorithm>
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

} // namespace

FolderListing ListFolder(const std::string& folder) {
    FolderListing listing;
    if (folder.empty() || folder.find('\0') != std::string::npos)
        return listing;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return listing;
    const int fd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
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
        if (errno != ERANGE)
            return {}; // the working directory is gone or cannot be named
        buffer.assign(buffer.size() * 2, '\0');
    }
}

void ChangeDirectory(const std::string& folder) {
    // A path with a NUL byte cannot name anything; chdir would see only its
    // first part and could enter the wrong folder.
    if (folder.find('\0') != std::string::npos)
        throw InOutError(InOutCodeFromErrno(ENOENT));
    if (chdir(folder.c_str()) != 0)
        throw InOutError(InOutCodeFromErrno(errno));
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

} // namespace platform

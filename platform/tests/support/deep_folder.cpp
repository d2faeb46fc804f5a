// SPDX-License-Identifier: GPL-3.0-or-later
#include "deep_folder.h"

#include "platform/core/posix_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Builds a chain of nested folders whose full path has an exact length in bytes, which may be more
// than one system call accepts as a path. The constructor therefore steps down one descriptor at a
// time and keeps the last in bottom_, and the methods that add, list and read work relative to it.
// The destructor goes back to base_ and removes the chain from top_, its first folder.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

[[noreturn]] void Fail(const char* what, const std::string& name) {
    throw std::runtime_error(std::string(what) + " " + name + ": " + std::strerror(errno));
}

std::vector<std::string> NamesAt(int fd) {
    std::vector<std::string> names;
    // Opening "." gives a descriptor with a read position of its own, so each call lists from the
    // start, and closedir closes this one while the caller's stays open.
    const int copy = openat(fd, ".", kFolderFlags);
    DIR* dir = copy >= 0 ? fdopendir(copy) : nullptr;
    if (dir == nullptr) {
        if (copy >= 0)
            close(copy);
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Removes `name` in the folder `parent` and all below it, never following links.
void RemoveAt(int parent, const std::string& name) {
    // A file or a link fails to open with these flags and is unlinked by name instead.
    const int fd = openat(parent, name.c_str(), kFolderFlags | O_NOFOLLOW);
    if (fd < 0) {
        unlinkat(parent, name.c_str(), 0);
        return;
    }
    // Entries can only be removed from a folder with write permission, which a test may have taken
    // away.
    fchmod(fd, 0700);
    // Depth first, since AT_REMOVEDIR works only on an empty folder.
    for (const std::string& inner : NamesAt(fd))
        RemoveAt(fd, inner);
    close(fd);
    unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

} // namespace

DeepFolder::DeepFolder(const std::string& base, std::size_t length) : base_(base) {
    // The least that can be added is "/" and a name of one byte.
    if (length < base.size() + 2)
        throw std::runtime_error("no deep folder of " + std::to_string(length) + " bytes in " + base);
    path_ = base;
    int at = open(base.c_str(), kFolderFlags);
    if (at < 0)
        Fail("open", base);
    while (path_.size() < length) {
        // "/" and a name of 200 bytes at most; never leave a single byte,
        // which a "/" alone would have to fill.
        std::size_t size = std::min<std::size_t>(200, length - path_.size() - 1);
        // From a base of 10 bytes to a length of 212, a name of 200 would end at 211 and leave one
        // byte. Cut to 199 it ends at 210, and "/d" fills the rest.
        if (length - path_.size() - 1 - size == 1)
            --size;
        const std::string name(size, 'd');
        if (top_.empty())
            top_ = name;
        if (mkdirat(at, name.c_str(), 0755) != 0)
            Fail("mkdir", path_ + "/" + name);
        const int next = openat(at, name.c_str(), kFolderFlags);
        close(at);
        if (next < 0)
            Fail("open", path_ + "/" + name);
        at = next;
        path_ += "/" + name;
    }
    bottom_ = at;
}

DeepFolder::~DeepFolder() {
    close(bottom_);
    // Only the bottom descriptor was kept, so the removal has to start again from the base.
    const int fd = open(base_.c_str(), kFolderFlags);
    if (fd >= 0) {
        RemoveAt(fd, top_);
        close(fd);
    }
}

void DeepFolder::AddFile(const std::string& name, const std::string& content) const {
    const int fd = openat(bottom_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        Fail("create", name);
    // A short write counts as a failure too.
    const bool written =
        write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    close(fd);
    if (!written)
        Fail("write", name);
}

void DeepFolder::AddFolder(const std::string& name) const {
    if (mkdirat(bottom_, name.c_str(), 0755) != 0)
        Fail("mkdir", name);
}

void DeepFolder::AddLink(const std::string& name, const std::string& target) const {
    if (symlinkat(target.c_str(), bottom_, name.c_str()) != 0)
        Fail("symlink", name);
}

std::vector<std::string> DeepFolder::Names() const {
    return NamesAt(bottom_);
}

std::string DeepFolder::Read(const std::string& name) const {
    const int fd = openat(bottom_, name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<missing>";
    std::string content;
    platform::ReadAll(fd, content);
    close(fd);
    return content;
}

} // namespace testsupport

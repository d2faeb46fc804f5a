// SPDX-License-Identifier: GPL-3.0-or-later
#include "scratch_folder.h"

#include "platform/core/posix_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <errno.h> // program_invocation_short_name
#include <stdexcept>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Gives tests a temporary folder to fill, read and list, which is removed with the object,
// together with free functions for files and the working directory. The free functions report
// trouble in their result (false, "<missing>", an empty list), while the ScratchFolder methods
// that create or list turn it into an exception through Fail. Fail takes its text from errno, so
// whatever runs between a failed call and Fail has to preserve it.
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
    throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

// The names in `folder` in the order readdir gives them; false when it cannot
// be opened.
bool ReadNames(const std::string& folder, std::vector<std::string>& names) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // RemoveTree descends into each name it gets, so "." would make it recurse into the same
        // folder and ".." would lead it out of the tree.
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return true;
}

} // namespace

void RemoveTree(const std::string& path) {
    struct stat st {};
    // lstat, not stat: a symbolic link is removed itself, and what it points to stays untouched.
    if (::lstat(path.c_str(), &st) != 0)
        return;
    // The owner gets full rights first, since a folder a test made unreadable or unwritable could
    // not be emptied.
    if (S_ISDIR(st.st_mode)) {
        ::chmod(path.c_str(), (st.st_mode & 07777) | S_IRWXU);
        // All names first: removing while reading may make readdir skip some.
        std::vector<std::string> names;
        ReadNames(path, names);
        for (const std::string& name : names)
            RemoveTree(path + "/" + name);
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

bool WriteNewFile(const std::string& path, const std::string& content, mode_t mode) {
    // O_EXCL makes an existing name fail with EEXIST, even a dangling link, so nothing is
    // overwritten. The umask still applies to `mode`.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < content.size()) {
        // write may take less than asked: if 4 of 10 bytes go out, the next round sends the
        // remaining 6.
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // close may change errno, and callers build their message from it.
            const int err = errno;
            ::close(fd);
            errno = err;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0;
}

std::string ReadFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A marker rather than "", so that a comparison in a test can tell a missing file from an
    // empty one.
    if (fd < 0)
        return "<missing>";
    std::string content;
    platform::ReadAll(fd, content);
    ::close(fd);
    return content;
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    ReadNames(folder, names);
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> OwnHiddenEnding(const std::string& name) {
    const std::string own = std::string(".") + program_invocation_short_name + "-";
    constexpr std::size_t kRandom = 8;
    // After the prefix come 8 characters that are passed over, and then at least one more. For a
    // program "t", ".t-abcd1234.tmp" gives ".tmp", while ".t-abcd1234" gives nothing.
    if (name.compare(0, own.size(), own) != 0 || name.size() <= own.size() + kRandom)
        return std::nullopt;
    return name.substr(own.size() + kRandom);
}

ScratchFolder::ScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tidy-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        Fail("mkdtemp", pattern);
    char* real = ::realpath(pattern.c_str(), nullptr);
    if (real == nullptr) {
        // The destructor does not run when a constructor throws, so the folder is removed here,
        // with errno kept for the message.
        const int err = errno;
        RemoveTree(pattern);
        errno = err;
        Fail("realpath", pattern);
    }
    path_ = real;
    std::free(real);
}

ScratchFolder::~ScratchFolder() {
    RemoveTree(path_);
}

void ScratchFolder::AddFile(const std::string& name, const std::string& content,
                            mode_t mode) const {
    const std::string path = *this / name;
    if (!WriteNewFile(path, content, mode))
        Fail("create", path);
}

void ScratchFolder::AddFolder(const std::string& name) const {
    const std::string path = *this / name;
    if (::mkdir(path.c_str(), 0755) != 0)
        Fail("mkdir", path);
}

void ScratchFolder::AddLink(const std::string& name, const std::string& target) const {
    const std::string path = *this / name;
    if (::symlink(target.c_str(), path.c_str()) != 0)
        Fail("symlink", path);
}

void ScratchFolder::Remove(const std::string& name) const {
    RemoveTree(*this / name);
}

std::vector<std::string> ScratchFolder::Names() const {
    std::vector<std::string> names;
    // Unlike FolderNames, this throws when the folder cannot be opened, so an empty list really
    // means an empty folder.
    if (!ReadNames(path_, names))
        Fail("opendir", path_);
    std::sort(names.begin(), names.end());
    return names;
}

std::string ScratchFolder::Read(const std::string& name) const {
    return ReadFile(*this / name);
}

std::string WorkingDirectory() {
    // glibc sizes the buffer itself: deep folders outgrow any fixed guess.
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr)
        return {};
    std::string path = cwd;
    std::free(cwd);
    return path;
}

KeepWorkingDirectory::KeepWorkingDirectory() : saved_(WorkingDirectory()) {}

KeepWorkingDirectory::~KeepWorkingDirectory() {
    // An empty saved_ means the starting folder was not known, so there is nowhere to return to.
    if (saved_.empty() || ::chdir(saved_.c_str()) == 0)
        return;
    std::fprintf(stderr, "cannot return to %s: %s\n", saved_.c_str(), std::strerror(errno));
    // Leaves the present folder even so, as it may be a scratch folder about to be removed.
    if (::chdir("/") != 0) {
        // nowhere left to go: the line above has told where the test is stuck
    }
}

EnterFolder::EnterFolder(const std::string& folder) : entered_(::chdir(folder.c_str()) == 0) {}

} // namespace testsupport

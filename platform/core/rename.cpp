// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef _GNU_SOURCE
#define _GNU_SOURCE // renameat2 and RENAME_NOREPLACE
#endif

#include "platform/core/files.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

int SystemRenameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                    unsigned int flags) {
    return ::renameat2(olddirfd, oldpath, newdirfd, newpath, flags);
}

std::atomic<testing::Renameat2Fn> g_renameat2{&SystemRenameat2};

RenameResult Ok() {
    return {true, 0};
}
RenameResult Failed(int error) {
    return {false, error};
}

bool FlagRefused(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// A second name first, then the old one goes: link() refuses atomically when
// anything (even a dangling link) holds `to`, so nothing there can be lost.
RenameResult MoveByLink(int fromDir, const char* from, int toDir, const char* to) {
    if (::linkat(fromDir, from, toDir, to, 0) != 0)
        return Failed(errno);
    if (::unlinkat(fromDir, from, 0) != 0) {
        const int error = errno;
        ::unlinkat(toDir, to, 0); // the entry keeps its old name; drop the second one
        return Failed(error);
    }
    return Ok();
}

// rename() may replace a folder only by an *empty* folder, so an exclusive
// mkdir() of `to` first claims the name: if anything exists there, mkdir fails
// with EEXIST and nothing is touched. The rename then only ever replaces our
// own placeholder. Should someone fill the placeholder in between, rename()
// fails (ENOTEMPTY/EEXIST) and rmdir() leaves their entries alone. The race
// that remains: another process removes our placeholder and puts its own
// *empty* folder at `to` in the instant between mkdir and rename; that empty
// folder is then replaced. No file can be lost that way.
RenameResult MoveFolderByPlaceholder(int fromDir, const char* from, int toDir, const char* to) {
    if (::mkdirat(toDir, to, 0700) != 0)
        return Failed(errno);
    if (::renameat(fromDir, from, toDir, to) != 0) {
        const int error = errno;
        ::unlinkat(toDir, to, AT_REMOVEDIR);
        return Failed(error);
    }
    return Ok();
}

} // namespace

RenameResult RenameNoReplace(const std::string& from, const std::string& to) {
    return RenameNoReplaceAt(AT_FDCWD, from, AT_FDCWD, to);
}

RenameResult RenameNoReplaceAt(int fromDir, const std::string& from, int toDir,
                               const std::string& to) {
    if (from.empty() || to.empty())
        return Failed(ENOENT);
    // c_str() would silently cut such a path short and name another entry.
    if (from.find('\0') != std::string::npos || to.find('\0') != std::string::npos)
        return Failed(EINVAL);

    // The common case is exactly this one call: digitpeel renames whole
    // folders of files, so nothing may be looked up before it.
    const auto rename_noreplace = g_renameat2.load(std::memory_order_relaxed);
    if (rename_noreplace(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0)
        return Ok();
    const int error = errno;
    if (!FlagRefused(error))
        return Failed(error);

    // The file system does not know RENAME_NOREPLACE. Plain rename() would
    // replace the target, so it is never used on its own.
    struct stat source;
    if (::fstatat(fromDir, from.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0)
        return Failed(errno);
    if (S_ISDIR(source.st_mode))
        return MoveFolderByPlaceholder(fromDir, from.c_str(), toDir, to.c_str());
    return MoveByLink(fromDir, from.c_str(), toDir, to.c_str());
}

namespace testing {
void SetRenameat2(Renameat2Fn fn) {
    g_renameat2.store(fn != nullptr ? fn : &SystemRenameat2, std::memory_order_relaxed);
}
} // namespace testing

} // namespace platform

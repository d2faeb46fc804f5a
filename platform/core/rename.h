// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rename that never replaces anything, on raw byte names: what callers
// pass is what the system calls receive.

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace platform {

struct RenameResult {
    bool ok = false;
    int error = 0; ///< errno of the refusal when !ok
};

/// Gives the entry at `from` the path `to` (either may be relative to the
/// working directory, `to` may lie in another folder). Never replaces
/// anything that exists at `to`: file, folder, link or dangling link. A path
/// renamed onto itself fails with EEXIST.
///
/// Uses renameat2(RENAME_NOREPLACE). Where the file system refuses that flag
/// (EINVAL, ENOSYS, EOPNOTSUPP) it falls back to link()+unlink() for
/// non-folders, and for folders to an exclusive mkdir() of `to` followed by
/// rename() over that empty placeholder, which the kernel allows only while
/// the placeholder is still empty. Where link() is missing too (EPERM,
/// EOPNOTSUPP, ENOSYS, EMLINK), a non-folder takes an exclusively created
/// empty file at `to` as its placeholder.
///
/// When `to` lies on another file system (EXDEV), a file is copied into a
/// target created exclusively, with its mode, times and, where the system
/// allows, its owner; the copy is synced and only then is the source removed.
/// A link is made anew with the same text. Any failing step removes the
/// partial target and leaves the source. A folder, device, fifo or socket is
/// refused with EXDEV.
RenameResult RenameNoReplace(const std::string& from, const std::string& to);

/// The same, with `from` relative to the open folder `fromDir` and `to`
/// relative to `toDir` (either may be AT_FDCWD; an absolute path ignores its
/// descriptor). Working from a folder opened once keeps a run in that folder
/// even when its path is swapped or is longer than the system takes.
RenameResult RenameNoReplaceAt(int fromDir, const std::string& from, int toDir,
                               const std::string& to);

namespace testing {
/// Seams in front of the system calls the rename makes, so that tests can
/// make any step fail; nullptr restores the system's call. Every rename goes
/// through the renameat2 seam, plain ones with flags 0.
using Renameat2Fn = int (*)(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                            unsigned int flags);
void SetRenameat2(Renameat2Fn fn);
using LinkatFn = int (*)(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                         int flags);
void SetLinkat(LinkatFn fn);
using UnlinkatFn = int (*)(int dirfd, const char* path, int flags);
void SetUnlinkat(UnlinkatFn fn);
using WriteFn = ssize_t (*)(int fd, const void* data, size_t size);
void SetWrite(WriteFn fn);
using FsyncFn = int (*)(int fd);
void SetFsync(FsyncFn fn);
} // namespace testing

} // namespace platform

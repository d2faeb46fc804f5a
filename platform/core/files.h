// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File-system work on raw byte names. Nothing here decodes a name: what
// readdir gives is what callers get back, and what they pass is what the
// system calls receive.

#include <dirent.h>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

/// The identity of a folder on disk: which file system, which inode.
struct FolderId {
    unsigned long long device = 0;
    unsigned long long inode = 0;

    bool operator==(const FolderId&) const = default;
};

/// One folder's entries, each list sorted ignoring ASCII case (ties by bytes).
struct FolderListing {
    std::vector<std::string> files;   ///< not a folder, not hidden; links to files and dangling links included
    std::vector<std::string> folders; ///< non-hidden subfolders, links to folders included
    /// 0 when the folder was read to its end; otherwise the errno of the
    /// failure (open, or readdir partway), and the lists hold only what was
    /// read before it.
    int error = 0;
    /// The folder that was read (zero when it could not be opened).
    FolderId folder;
};

/// An open folder (O_DIRECTORY), closed when the object goes. Working from
/// one keeps a run in the folder it opened, whatever happens to its path, and
/// makes the path's length irrelevant.
class OpenFolder {
public:
    OpenFolder() = default;
    explicit OpenFolder(int fd) : fd_(fd) {}
    ~OpenFolder();
    OpenFolder(OpenFolder&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    OpenFolder& operator=(OpenFolder&& other) noexcept;
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    int fd() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    /// Device and inode of the folder; zero when it is not open.
    FolderId id() const;

private:
    int fd_ = -1;
};

/// Opens the folder at `path` (absolute, or relative to the working
/// directory), however long the path: beyond what one system call takes, it
/// is walked in pieces. Links are followed. Throws InOutError::FromErrno
/// when it cannot be opened: missing (also "" or a path
/// with a NUL byte), not a folder, no access, a name too long.
OpenFolder OpenFolderByPath(const std::string& path);

/// Lists `folder` with readdir. Hidden entries (a name beginning with ".") are
/// left out. A folder that cannot be opened gives empty lists and its errno.
FolderListing ListFolder(const std::string& folder);
/// The same for a folder that is open already.
FolderListing ListFolder(const OpenFolder& folder);

/// The process's working directory, as the system spells it, however long;
/// "" when it cannot be named (it was removed, or a folder above it cannot be
/// read).
std::string CurrentDirectory();

/// The full path of an open folder, as the system spells it (links resolved),
/// however long; "" when it cannot be named.
std::string FolderPath(const OpenFolder& folder);

/// Makes `folder` the working directory, however long its path. Throws
/// InOutError::FromErrno when it cannot be entered; nothing changes then.
void ChangeDirectory(const std::string& folder);
/// The same for a folder that is open already.
void ChangeDirectory(const OpenFolder& folder);

/// Appends everything that can be read from `fd` until its end to `out`,
/// retrying interrupted reads; false when a read fails (what was read before
/// stays in `out`). Works for files that report no size, such as /proc's.
bool ReadAll(int fd, std::string& out);

/// The text of the symbolic link at `path`, however long; nothing when it is
/// no link or cannot be read.
std::optional<std::string> ReadLink(const std::string& path);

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
/// Replaces readdir in the listings, so that tests can make a listing fail
/// partway; nullptr restores it.
using ReaddirFn = struct dirent* (*)(DIR* dir);
void SetReaddir(ReaddirFn fn);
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

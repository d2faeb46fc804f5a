// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Plain POSIX helpers on raw byte names: open folders, the working
// directory, whole reads and link texts. Nothing here decodes a name: what
// the system gives is what callers get back, and what they pass is what the
// system calls receive.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace platform {

/// fstatat(dir, name, &out, flags) as the file system itself answers it now,
/// not from what a network or FUSE client cached (statx with
/// AT_STATX_FORCE_SYNC; the plain fstatat where statx is missing). Fills the
/// device, inode, mode, owner, size and the three times. 0, or -1 with errno.
int StatNow(int dir, const char* name, int flags, struct stat& out);

/// What an entry shows of itself that a server keeps for it too: its type
/// and mode, owner, size and modification time; not its inode, which a FUSE
/// client (sshfs) makes up per path.
struct FileLook {
    unsigned mode = 0;
    unsigned owner = 0;
    unsigned group = 0;
    long long size = 0;
    long long mtime = 0;
    long mtimeNanoseconds = 0;

    bool operator==(const FileLook&) const = default;
};

/// The look at `name` (relative to `dir`, links not followed) as the file
/// system answers it, from its client's cache where it keeps one. False,
/// with errno, when it cannot be had.
bool LookAt(int dir, const char* name, FileLook& out);
/// What a look at `st` shows.
FileLook LookOf(const struct stat& st);
/// The same, asked of the server where the file system keeps a cache: a
/// file is opened anew by name (a FUSE or network client then asks its
/// server for the file at that name now) and looked at through that
/// descriptor; anything else, or a file this user may not open, by the name.
bool LookNow(int dir, const char* name, FileLook& out);

/// The identity of a folder on disk: which file system, which inode.
struct FolderId {
    unsigned long long device = 0;
    unsigned long long inode = 0;

    bool operator==(const FolderId&) const = default;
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
    /// The same as the folder's file system reports it now, asked anew where
    /// it keeps a cache (a network or FUSE file system); zero, with errno
    /// telling why, when it cannot be asked (the folder is gone on a server).
    FolderId currentId() const;
    /// Whether the folder's file system is one (FUSE, NFS, SMB/CIFS, Ceph,
    /// 9P, AFS, Coda, NCP) whose server may find the folder by its path: a
    /// folder replaced there is then what this open folder works in. False
    /// for local file systems, and when it cannot be told.
    bool followsPaths() const;

private:
    int fd_ = -1;
};

/// The same rule as OpenFolder::followsPaths() for the file system of any
/// open descriptor: one that may answer from what its client cached.
bool FollowsPaths(int fd);

/// Whether a refused chmod, chown or change of times means the file system
/// keeps no such attribute of its own (FAT answers EPERM, others EOPNOTSUPP,
/// a FUSE driver without the call ENOSYS), so that a file there goes
/// without it, as a copy onto a USB stick does.
bool CannotHoldAttribute(int error);

/// Opens the folder at `path` (absolute, or relative to the working
/// directory), however long the path: beyond what one system call takes, it
/// is walked in pieces. Links are followed. Throws InOutError::FromErrno
/// when it cannot be opened: missing (also "" or a path
/// with a NUL byte), not a folder, no access, a name too long.
OpenFolder OpenFolderByPath(const std::string& path);
/// The same without throwing: a folder that is not open when `path` cannot
/// be opened, with errno telling why.
OpenFolder TryOpenFolderByPath(const std::string& path);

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
/// Also false (errno EFBIG) when there are more than `limit` bytes to read:
/// `out` then holds at most `limit` bytes more than it did.
bool ReadAll(int fd, std::string& out, std::size_t limit = SIZE_MAX);

/// The text of the symbolic link at `path`, however long; nothing when it is
/// no link or cannot be read (errno then tells why).
std::optional<std::string> ReadLink(const std::string& path);
/// The same for `name` relative to the open folder `dir` (or AT_FDCWD).
std::optional<std::string> ReadLinkAt(int dir, const std::string& name);

} // namespace platform

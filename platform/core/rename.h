// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rename that never replaces anything, on raw byte names: what callers
// pass is what the system calls receive.

#include "platform/core/posix_io.h"

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace platform {

class FolderMarker;

/// A folder whose file system finds folders by their paths, as a caller
/// that works in it knows it.
struct KnownFolder {
    const FolderMarker& marker; ///< placed in the folder that holds the old name
    const FileLook& from;       ///< what the old name showed an instant ago, asked of the server
};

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
/// non-folders (where the file system finds folders by their paths, the old
/// name is first renamed to a hidden name, ".<program>-<random>.old", that
/// goes only while the folder at the path still holds its marker, and is
/// otherwise given back its old name; a kill in between leaves the file that
/// hidden name beside its new one), and for folders to an exclusive mkdir()
/// of `to` followed by rename() over that empty placeholder, which the kernel
/// allows only while the placeholder is still empty. Where link() is missing
/// too (EPERM, EOPNOTSUPP, ENOSYS, EMLINK), a non-folder takes an exclusively
/// created empty file at `to` as its placeholder.
///
/// When `to` lies on another file system (EXDEV), a file is copied, its data
/// only (holes stay holes; copy_file_range where the kernel takes it), into
/// an unnamed file in the target's folder (O_TMPFILE), with its mode, times,
/// owner and extended attributes (user.*, the access ACL, and the file
/// capabilities with the owner) where the target can hold them; what it
/// refuses with EPERM, EOPNOTSUPP, ENOTSUP or ENOSYS is given up (as on FAT),
/// any other refusal fails the move; a trailing hole whose ftruncate is
/// refused gets its last byte written. A copy whose owner could not be kept
/// gets no set-id bits and no capabilities. The complete, synced copy gets
/// its name by linkat(), which never replaces anything, only while the entry
/// at `from` is still the file that was copied (same device and inode, same
/// size, modification and change time as when the copy began, by the open
/// file and by the name, as statx with AT_STATX_FORCE_SYNC answers); then,
/// and only if that still holds, is the source removed; if it changed, the
/// move fails with EBUSY and the copy goes. Where the source's file system
/// may answer from what its client cached (FUSE and network file systems, as
/// OpenFolder::followsPaths() tells them), the source is opened anew by name
/// and read to its end before the copy is named, and goes only if it holds
/// byte for byte what the copy holds and, opened anew by name once more after
/// that read and again right before the removal, still shows the mode, owner,
/// group, size and modification time it showed when the read began (EBUSY
/// otherwise, or the error of that read); moves from local file systems skip
/// both. What no system call closes: a new file put at `from` in the instant
/// between the last look and the removal is removed in its place; where the
/// file system tells no more than sshfs does, so is one that agrees in all it
/// tells (the same size, saved within the same second). A link is made anew
/// with the same text and goes by the same rule. Any failing step removes the
/// copy and leaves the source.
///
/// Where the target's file system has no O_TMPFILE (FAT, many FUSE and
/// network file systems), the copy is written under an exclusively created
/// hidden name in the target's folder, ".<program>-<8 random letters and
/// digits>.part" (".prefixdrop-k3x9q0ab.part"), removed on every failure and
/// given the final name by the no-replace rename above. A hard kill or a
/// crash during such a copy can leave that hidden file behind; with O_TMPFILE
/// it leaves nothing. Only where the target knows neither no-replace renames
/// nor hard links does the naming go through an empty placeholder under the
/// final name, which a kill in that instant can leave. A folder, device, fifo or
/// socket is refused with EXDEV.
RenameResult RenameNoReplace(const std::string& from, const std::string& to);

/// The same, with `from` relative to the open folder `fromDir` and `to`
/// relative to `toDir` (either may be AT_FDCWD; an absolute path ignores its
/// descriptor). Working from a folder opened once keeps a run in that folder
/// even when its path is swapped or is longer than the system takes.
///
/// `known`, where given, is what a caller working in a folder whose file
/// system finds folders by their paths has in hand already; a rename by
/// link() there needs both (see FolderMarker), and without them finds out
/// itself and places a marker of its own for the move.
RenameResult RenameNoReplaceAt(int fromDir, const std::string& from, int toDir,
                               const std::string& to, const KnownFolder* known = nullptr);

/// A hidden file created exclusively in an open folder, ".<program>-<random>.run",
/// which tells that folder from another put at its path where the file system
/// finds folders by their paths and has nothing else to tell them by (sshfs
/// gives any folder at a path the same inode). Removed when it goes, only
/// while it still shows as the one made.
class FolderMarker {
public:
    explicit FolderMarker(int dir);
    ~FolderMarker();
    FolderMarker(const FolderMarker&) = delete;
    FolderMarker& operator=(const FolderMarker&) = delete;

    /// Whether it could be made (not in a read-only folder, for one).
    bool placed() const { return !name_.empty(); }
    /// Why it could not be made, where it was not.
    int error() const { return error_; }
    /// Whether it stands in the folder at the path now, asked of the server;
    /// errno tells why not.
    bool StillThere() const;

private:
    int dir_;
    std::string name_;
    FileLook look_;
    int error_ = 0;
};

namespace testing {
/// The system calls a rename makes, in front of which tests put their own
/// to make any step fail or to act between two steps. Each member calls the
/// system's own; a test overrides those it needs. Every rename goes through
/// renameat2, plain ones with flags 0; the copy's data through
/// copyFileRange (where the kernel takes it) or write.
class SystemCalls {
public:
    virtual ~SystemCalls() = default;
    virtual int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                          unsigned int flags);
    virtual int linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                       int flags);
    virtual int unlinkat(int dirfd, const char* path, int flags);
    virtual ssize_t write(int fd, const void* data, size_t size);
    virtual int fsync(int fd);
    virtual ssize_t copyFileRange(int in, off_t* inOffset, int out, off_t* outOffset, size_t size,
                                  unsigned int flags);
    virtual int fchown(int fd, uid_t owner, gid_t group);
    virtual int fchmod(int fd, mode_t mode);
    /// The reads of a source opened anew by name to be compared with its
    /// copy before it goes (only where its file system may answer from a
    /// cache).
    virtual ssize_t pread(int fd, void* data, size_t size, off_t at);
    /// Called with the target's folder and name right after the placeholder
    /// of a file was created there, before it is checked and renamed over;
    /// does nothing.
    virtual void placeholderMade(int dir, const char* name);
};
/// The renames make their calls through `calls` (which must live while they
/// do); nullptr: through the system's own again.
void UseSystemCalls(SystemCalls* calls);
} // namespace testing

} // namespace platform

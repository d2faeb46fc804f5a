// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef _GNU_SOURCE
#define _GNU_SOURCE // renameat2 and RENAME_NOREPLACE
#endif

#include "platform/core/rename.h"
#include "platform/core/posix_io.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

int SystemRenameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                    unsigned int flags) {
    return ::renameat2(olddirfd, oldpath, newdirfd, newpath, flags);
}
int SystemLinkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags) {
    return ::linkat(olddirfd, oldpath, newdirfd, newpath, flags);
}
int SystemUnlinkat(int dirfd, const char* path, int flags) {
    return ::unlinkat(dirfd, path, flags);
}
ssize_t SystemWrite(int fd, const void* data, size_t size) {
    return ::write(fd, data, size);
}
int SystemFsync(int fd) {
    return ::fsync(fd);
}

std::atomic<testing::Renameat2Fn> g_renameat2{&SystemRenameat2};
std::atomic<testing::LinkatFn> g_linkat{&SystemLinkat};
std::atomic<testing::UnlinkatFn> g_unlinkat{&SystemUnlinkat};
std::atomic<testing::WriteFn> g_write{&SystemWrite};
std::atomic<testing::FsyncFn> g_fsync{&SystemFsync};

int Renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    return g_renameat2.load(std::memory_order_relaxed)(fromDir, from, toDir, to, flags);
}
int Linkat(int fromDir, const char* from, int toDir, const char* to) {
    return g_linkat.load(std::memory_order_relaxed)(fromDir, from, toDir, to, 0);
}
int Unlinkat(int dir, const char* path, int flags) {
    return g_unlinkat.load(std::memory_order_relaxed)(dir, path, flags);
}
ssize_t Write(int fd, const void* data, size_t size) {
    return g_write.load(std::memory_order_relaxed)(fd, data, size);
}
int Fsync(int fd) {
    return g_fsync.load(std::memory_order_relaxed)(fd);
}

RenameResult Ok() {
    return {true, 0};
}
RenameResult Failed(int error) {
    return {false, error};
}

bool FlagRefused(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// link() answers so where the file system cannot give a file a second name:
// EPERM on FAT, many FUSE and network file systems (and for a file that
// fs.protected_hardlinks keeps from being linked by this user), EOPNOTSUPP or
// ENOSYS where the operation is missing, EMLINK for a file that has as many
// names as it may. A rename still works in each case. Every other refusal
// (EACCES, EROFS, ENOSPC, EEXIST, ...) would refuse a rename just the same.
bool LinksRefused(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

bool SameEntry(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Cleaning up removes what this process made, and only that: should another
// process have put its own entry at the name meanwhile, theirs stays.
void RemoveOwn(int dir, const char* name, const struct stat& own, int flags) {
    struct stat now;
    if (::fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameEntry(now, own))
        Unlinkat(dir, name, flags);
}

RenameResult MoveAcross(int fromDir, const char* from, int toDir, const char* to);

// rename() replaces a file without asking, so where hard links are missing
// too, an exclusive create claims `to` first: O_EXCL fails when anything (even
// a dangling link) holds the name, and nothing is touched. The rename then
// only replaces that placeholder, which goes again if the rename fails. The
// window that remains: another process that swaps our placeholder for its own
// file in the instant between the check of the placeholder and the rename
// loses that file to the rename. Nothing short of RENAME_NOREPLACE or link()
// closes it; checking right before the rename keeps it that short.
RenameResult MoveFileByPlaceholder(int fromDir, const char* from, int toDir, const char* to) {
    const int fd = ::openat(toDir, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Failed(errno);
    struct stat own;
    const bool known = ::fstat(fd, &own) == 0;
    const int statError = errno;
    ::close(fd);
    if (!known) {
        Unlinkat(toDir, to, 0);
        return Failed(statError);
    }
    struct stat now;
    if (::fstatat(toDir, to, &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameEntry(now, own))
        return Failed(EEXIST); // someone else holds the name now; theirs stays
    if (Renameat2(fromDir, from, toDir, to, 0) != 0) {
        const int error = errno;
        RemoveOwn(toDir, to, own, 0);
        return Failed(error);
    }
    return Ok();
}

// A second name first, then the old one goes: link() refuses atomically when
// anything (even a dangling link) holds `to`, so nothing there can be lost.
RenameResult MoveByLink(int fromDir, const char* from, int toDir, const char* to) {
    if (Linkat(fromDir, from, toDir, to) != 0) {
        const int error = errno;
        if (error == EXDEV)
            return MoveAcross(fromDir, from, toDir, to);
        if (LinksRefused(error))
            return MoveFileByPlaceholder(fromDir, from, toDir, to);
        return Failed(error);
    }
    if (Unlinkat(fromDir, from, 0) != 0) {
        const int error = errno;
        Unlinkat(toDir, to, 0); // the entry keeps its old name; drop the second one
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
    if (Renameat2(fromDir, from, toDir, to, 0) != 0) {
        const int error = errno;
        Unlinkat(toDir, to, AT_REMOVEDIR);
        return Failed(error);
    }
    return Ok();
}

// The new name must be on the disk before the old one goes, or a crash in
// between could leave neither. A folder that cannot be opened for reading is
// passed over (its entry is written with the file system's next commit); a
// folder that cannot be synced because its file system does not sync folders
// (EINVAL) likewise.
int SyncFolderOf(int toDir, const std::string& to) {
    const std::size_t slash = to.rfind('/');
    std::string folder = ".";
    if (slash == 0)
        folder = "/";
    else if (slash != std::string::npos)
        folder = to.substr(0, slash);
    const int fd = ::openat(toDir, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const int error = Fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return error;
}

int CopyData(int in, int out) {
    constexpr std::size_t kChunk = 128 * 1024;
    const auto buffer = std::make_unique<char[]>(kChunk);
    for (;;) {
        const ssize_t got = ::read(in, buffer.get(), kChunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            return 0;
        for (std::size_t done = 0; done < static_cast<std::size_t>(got);) {
            const ssize_t put =
                Write(out, buffer.get() + done, static_cast<std::size_t>(got) - done);
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            if (put == 0)
                return ENOSPC; // a file system that takes nothing takes nothing more
            done += static_cast<std::size_t>(put);
        }
    }
}

// Owner first: changing it clears the set-user and set-group bits, which the
// mode then puts back. Where the owner cannot be kept (a user who moves
// another's file), the copy is the mover's, and it gets no set-id bits, which
// would otherwise run with the mover's rights.
int KeepAttributes(int out, const struct stat& source) {
    mode_t mode = source.st_mode & 07777;
    if (::fchown(out, source.st_uid, source.st_gid) != 0) {
        mode &= ~mode_t(S_ISUID | S_ISGID);
        (void)::fchown(out, static_cast<uid_t>(-1), source.st_gid);
    }
    if (::fchmod(out, mode) != 0)
        return errno;
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (::futimens(out, times) != 0)
        return errno;
    return 0;
}

RenameResult MoveFileAcross(int fromDir, const char* from, int toDir, const std::string& to) {
    // O_NONBLOCK: should the entry have become a fifo since it was looked at,
    // the open must not wait for a writer.
    const int in = ::openat(fromDir, from, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return Failed(errno);
    struct stat source;
    const int statError = ::fstat(in, &source) != 0 ? errno : S_ISREG(source.st_mode) ? 0 : EXDEV;
    if (statError != 0) {
        ::close(in);
        return Failed(statError);
    }
    // 0600 until the copy is complete: nobody else reads a half file.
    const int out =
        ::openat(toDir, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return Failed(error);
    }
    struct stat own {};
    int error = ::fstat(out, &own) == 0 ? 0 : errno;
    if (error == 0)
        error = CopyData(in, out);
    if (error == 0)
        error = KeepAttributes(out, source);
    if (error == 0 && Fsync(out) != 0)
        error = errno;
    if (::close(out) != 0 && error == 0)
        error = errno;
    ::close(in);
    if (error == 0)
        error = SyncFolderOf(toDir, to);
    if (error == 0 && Unlinkat(fromDir, from, 0) != 0)
        error = errno;
    if (error != 0) {
        if (own.st_ino != 0)
            RemoveOwn(toDir, to.c_str(), own, 0);
        else
            Unlinkat(toDir, to.c_str(), 0);
        return Failed(error);
    }
    return Ok();
}

// A link moves as a link with the same text, as a rename would move it; a
// relative text then points from the new place.
RenameResult MoveLinkAcross(int fromDir, const char* from, int toDir, const std::string& to,
                            const struct stat& source) {
    const std::optional<std::string> text = ReadLinkAt(fromDir, from);
    if (!text)
        return Failed(errno);
    if (::symlinkat(text->c_str(), toDir, to.c_str()) != 0)
        return Failed(errno);
    struct stat own;
    if (::fstatat(toDir, to.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        Unlinkat(toDir, to.c_str(), 0);
        return Failed(error);
    }
    // A link's own owner and times matter little and some file systems keep
    // neither; keeping them is tried, never required.
    (void)::fchownat(toDir, to.c_str(), source.st_uid, source.st_gid, AT_SYMLINK_NOFOLLOW);
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    (void)::utimensat(toDir, to.c_str(), times, AT_SYMLINK_NOFOLLOW);

    int error = SyncFolderOf(toDir, to);
    if (error == 0 && Unlinkat(fromDir, from, 0) != 0)
        error = errno;
    if (error != 0) {
        RemoveOwn(toDir, to.c_str(), own, 0);
        return Failed(error);
    }
    return Ok();
}

// Another file system cannot take the entry by a rename: a file or a link is
// copied to a target created exclusively, which never replaces anything, and
// the source goes once the copy is safely on the disk. Any failing step
// removes the partial copy and leaves the source as it was. A folder is not
// moved across file systems, nor is a device, fifo or socket.
RenameResult MoveAcross(int fromDir, const char* from, int toDir, const char* to) {
    struct stat source;
    if (::fstatat(fromDir, from, &source, AT_SYMLINK_NOFOLLOW) != 0)
        return Failed(errno);
    if (S_ISLNK(source.st_mode))
        return MoveLinkAcross(fromDir, from, toDir, to, source);
    if (!S_ISREG(source.st_mode))
        return Failed(EXDEV);
    return MoveFileAcross(fromDir, from, toDir, to);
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
    if (Renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0)
        return Ok();
    const int error = errno;
    if (error == EXDEV)
        return MoveAcross(fromDir, from.c_str(), toDir, to.c_str());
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
void SetLinkat(LinkatFn fn) {
    g_linkat.store(fn != nullptr ? fn : &SystemLinkat, std::memory_order_relaxed);
}
void SetUnlinkat(UnlinkatFn fn) {
    g_unlinkat.store(fn != nullptr ? fn : &SystemUnlinkat, std::memory_order_relaxed);
}
void SetWrite(WriteFn fn) {
    g_write.store(fn != nullptr ? fn : &SystemWrite, std::memory_order_relaxed);
}
void SetFsync(FsyncFn fn) {
    g_fsync.store(fn != nullptr ? fn : &SystemFsync, std::memory_order_relaxed);
}
} // namespace testing

} // namespace platform

// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef _GNU_SOURCE
#define _GNU_SOURCE // renameat2 and RENAME_NOREPLACE
#endif

#include "platform/core/rename.h"
#include "platform/core/posix_io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <errno.h> // program_invocation_short_name
#include <fcntl.h>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

testing::SystemCalls g_system;
std::atomic<testing::SystemCalls*> g_calls{&g_system};

testing::SystemCalls& Calls() {
    return *g_calls.load(std::memory_order_relaxed);
}

int Renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    return Calls().renameat2(fromDir, from, toDir, to, flags);
}
int Linkat(int fromDir, const char* from, int toDir, const char* to) {
    return Calls().linkat(fromDir, from, toDir, to, 0);
}
int Unlinkat(int dir, const char* path, int flags) {
    return Calls().unlinkat(dir, path, flags);
}
ssize_t Write(int fd, const void* data, size_t size) {
    return Calls().write(fd, data, size);
}
int Fsync(int fd) {
    return Calls().fsync(fd);
}
ssize_t CopyFileRange(int in, off_t* inOffset, int out, off_t* outOffset, size_t size) {
    return Calls().copyFileRange(in, inOffset, out, outOffset, size, 0);
}
int Fchown(int fd, uid_t owner, gid_t group) {
    return Calls().fchown(fd, owner, group);
}
int Fchmod(int fd, mode_t mode) {
    return Calls().fchmod(fd, mode);
}
ssize_t Pread(int fd, void* data, size_t size, off_t at) {
    return Calls().pread(fd, data, size, at);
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

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The same entry, not written to and not changed since `was` was taken: its
// size, its modification and its change time are as they were. The access
// time is left out: reading the file for the copy may move it.
bool Unchanged(const struct stat& was, const struct stat& now) {
    return SameEntry(was, now) && was.st_size == now.st_size &&
           SameTime(was.st_mtim, now.st_mtim) && SameTime(was.st_ctim, now.st_ctim);
}

// Cleaning up removes what this process made, and only that: should another
// process have put its own entry at the name meanwhile, theirs stays.
void RemoveOwn(int dir, const char* name, const struct stat& own, int flags) {
    struct stat now;
    if (::fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameEntry(now, own))
        Unlinkat(dir, name, flags);
}

// The folder that holds `path`, as a path relative to the same start.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == 0)
        return "/";
    if (slash == std::string::npos)
        return ".";
    return path.substr(0, slash);
}

RenameResult Rename(int fromDir, const char* from, int toDir, const char* to, bool mayCopy,
                    const KnownFolder* known = nullptr);
RenameResult MoveAcross(int fromDir, const char* from, int toDir, const char* to);

// rename() replaces a file without asking, so where hard links are missing
// too, an exclusive create claims `to` first: O_EXCL fails when anything (even
// a dangling link) holds the name, and nothing is touched. The rename then
// only replaces that placeholder, which goes again if the rename fails. A
// process that opened the name with O_CREAT|O_TRUNC meanwhile writes into our
// placeholder; so the placeholder must still be ours, empty and untouched
// right before the rename, or the rename does not happen and what was written
// there stays. The window that remains: another process that writes into or
// swaps our placeholder in the instant between that check and the rename
// loses what it wrote. Nothing short of RENAME_NOREPLACE or link() closes it;
// checking right before the rename keeps it that short.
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
    Calls().placeholderMade(toDir, to);
    const auto untouched = [&] {
        struct stat now;
        return StatNow(toDir, to, AT_SYMLINK_NOFOLLOW, now) == 0 && Unchanged(own, now);
    };
    if (!untouched())
        return Failed(EEXIST); // someone else holds or wrote the name now; theirs stays
    if (Renameat2(fromDir, from, toDir, to, 0) != 0) {
        const int error = errno;
        if (untouched())
            Unlinkat(toDir, to, 0);
        return Failed(error);
    }
    return Ok();
}

// ".<program>-<8 random letters and digits><ending>", a hidden name not to
// be met by chance, for a file created exclusively or looked up first.
std::string HiddenName(std::string_view ending) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[8] = {};
    if (::getrandom(random, sizeof random, GRND_NONBLOCK) != sizeof random) {
        // No entropy yet (early at boot): the exclusive create still decides.
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const auto mix = static_cast<std::uint64_t>(now.tv_nsec) * 1000003u ^
                         static_cast<std::uint64_t>(::getpid());
        for (std::size_t i = 0; i < sizeof random; ++i)
            random[i] = static_cast<unsigned char>(mix >> (i * 8));
    }
    std::string name = ".";
    name += program_invocation_short_name;
    name += '-';
    for (const unsigned char byte : random)
        name += kLetters[byte % (sizeof kLetters - 1)];
    name += ending;
    return name;
}

// A name in `from`'s folder that nothing holds, for the old name on its way
// out. The name is random and looked up right before use: rename() with no
// flag would replace what holds it, and this file system takes no other.
std::string FreeHiddenName(int fromDir, const std::string& folder) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = folder + "/" + HiddenName(".old");
        struct stat st;
        if (::fstatat(fromDir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
            return name;
    }
    return {};
}

// Gives a hidden name its old one back where nothing took that meanwhile
// (link() refuses then), and lets the hidden name go only once the old one
// holds the file again. Where neither can be, the file keeps the hidden name:
// hidden, not lost.
void GiveBackOldName(int fromDir, const char* hidden, const char* from) {
    if (Linkat(fromDir, hidden, fromDir, from) == 0)
        Unlinkat(fromDir, hidden, 0);
}

// The old name, once the new one is linked, where the server finds folders
// by their paths: by the time the old name would be removed, the path may
// lead to another folder, whose file of that name would go in its place. So
// the old name is renamed away to a hidden one first, which can be undone,
// and the hidden name goes only while the folder at the path still holds the
// marker placed before the move began; otherwise the old name is given back.
// The hidden name is ours alone, so its removal cannot reach another file
// but in one case: the folder swapped away before the old name was renamed,
// swapped back before the marker was asked, and away again before the hidden
// name went, all within those few calls.
int DropOldName(int fromDir, const char* from, const FolderMarker& marker) {
    const std::string hidden = FreeHiddenName(fromDir, FolderOf(from));
    if (hidden.empty())
        return EEXIST;
    if (Renameat2(fromDir, from, fromDir, hidden.c_str(), 0) != 0)
        return errno;
    if (!marker.StillThere()) {
        GiveBackOldName(fromDir, hidden.c_str(), from);
        return EBUSY;
    }
    if (Unlinkat(fromDir, hidden.c_str(), 0) != 0) {
        const int error = errno;
        GiveBackOldName(fromDir, hidden.c_str(), from);
        return error;
    }
    return 0;
}

// A second name first, then the old one goes: link() refuses atomically when
// anything (even a dangling link) holds `to`, so nothing there can be lost.
RenameResult MoveByLink(int fromDir, const char* from, int toDir, const char* to, bool mayCopy,
                        const KnownFolder* known) {
    // Where the server finds a folder by its path, another folder may stand
    // there by the time the link is made or the old name goes: the old name
    // then names a file of that folder. So the old name goes only if the new
    // one shows, asked of the server, what the old one showed right before
    // the link, and by the way DropOldName tells; otherwise both names stay,
    // the other folder's files untouched. The old name is looked at before
    // the link, not after it: a FUSE client renames a file unlinked while it
    // is still open, and the look's close reaches it later than the close
    // returns.
    // What the caller knows spares asking the server for it once more per
    // file. Otherwise the folder's file system is asked, and the marker is
    // placed before anything is asked of the folder, so that it tells the
    // folder the move began in, not one put there since.
    const FolderMarker* marker = nullptr; // set where the folder follows paths
    FileLook old;
    OpenFolder folder; // the own marker's folder, which must outlive it
    std::optional<FolderMarker> own;
    if (known != nullptr) {
        marker = &known->marker;
        old = known->from;
    } else {
        folder =
            OpenFolder(::openat(fromDir, FolderOf(from).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (folder.isOpen() && FollowsPaths(folder.fd())) {
            own.emplace(folder.fd());
            if (!own->placed())
                return Failed(own->error());
            marker = &*own;
            if (!LookNow(fromDir, from, old))
                return Failed(errno);
        }
    }
    const bool byPath = marker != nullptr;
    if (Linkat(fromDir, from, toDir, to) != 0) {
        const int error = errno;
        if (error == EXDEV)
            return mayCopy ? MoveAcross(fromDir, from, toDir, to) : Failed(EXDEV);
        if (LinksRefused(error))
            return MoveFileByPlaceholder(fromDir, from, toDir, to);
        return Failed(error);
    }
    if (byPath) {
        // The new name stays in every case from here on, for by now it may
        // be another folder's file.
        FileLook linked;
        if (!LookNow(toDir, to, linked) || !(linked == old))
            return Failed(EBUSY);
        const int error = DropOldName(fromDir, from, *marker);
        return error == 0 ? Ok() : Failed(error);
    }
    if (Unlinkat(fromDir, from, 0) != 0) {
        const int error = errno;
        // The entry keeps its old name; the second one goes.
        Unlinkat(toDir, to, 0);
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
    const int fd = ::openat(toDir, FolderOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const int error = Fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return error;
}

constexpr std::size_t kChunk = 128 * 1024;
constexpr off_t kEnd = std::numeric_limits<off_t>::max();

// The kernel copies between two files itself where their file systems let it
// (and then keeps the data out of this process, or shares it on file systems
// that can); these answers mean it cannot here, and read/write does it.
bool KernelCopyRefused(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// Copies [begin, end) of `in` to the same place in `out`, or up to the end
// of `in` where that comes first.
int CopyRange(int in, int out, off_t begin, off_t end, bool& kernel,
              std::unique_ptr<char[]>& buffer) {
    for (off_t at = begin; at < end;) {
        const std::size_t want = static_cast<std::size_t>(std::min<off_t>(end - at, kChunk));
        if (kernel) {
            off_t inAt = at;
            off_t outAt = at;
            const ssize_t put = CopyFileRange(in, &inAt, out, &outAt, want);
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                if (!KernelCopyRefused(errno))
                    return errno;
                kernel = false;
                continue;
            }
            // Some kernels and file systems stop a copy short with 0 before
            // the end; a read says whether the source really ends here, since
            // the copy's size is set from the source's afterwards and a gap
            // would read as zeros.
            if (put == 0) {
                kernel = false;
                continue;
            }
            at += put;
            continue;
        }
        if (!buffer)
            buffer = std::make_unique<char[]>(kChunk);
        const ssize_t got = ::pread(in, buffer.get(), want, at);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            return 0;
        if (::lseek(out, at, SEEK_SET) < 0)
            return errno;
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
        at += got;
    }
    return 0;
}

// A trailing hole gets its size from ftruncate; a file system that refuses
// it (fusefat answers EPERM to every ftruncate) gets the hole's last byte
// written instead. A copy that ends in data has its size already.
int GiveSize(int out, off_t size) {
    struct stat now;
    if (::fstat(out, &now) != 0)
        return errno;
    if (now.st_size == size || ::ftruncate(out, size) == 0)
        return 0;
    const int error = errno;
    if (now.st_size > size || !CannotHoldAttribute(error))
        return error;
    return ::pwrite(out, "", 1, size - 1) == 1 ? 0 : errno;
}

// Only the data is copied, range by range as SEEK_DATA and SEEK_HOLE find it;
// the holes between stay holes, and the last one is made by giving the copy
// its full size. A file system that cannot tell its holes (EINVAL, or the
// whole file as data) gets everything copied.
int CopyData(int in, int out) {
    bool kernel = true;
    std::unique_ptr<char[]> buffer;
    for (off_t at = 0;;) {
        const off_t data = ::lseek(in, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break; // nothing but a hole up to the end
        const bool holesKnown = data >= 0;
        if (!holesKnown && errno != EINVAL)
            return errno;
        const off_t begin = holesKnown ? data : at;
        off_t end = holesKnown ? ::lseek(in, begin, SEEK_HOLE) : kEnd;
        if (end < 0)
            end = kEnd;
        if (const int error = CopyRange(in, out, begin, end, kernel, buffer); error != 0)
            return error;
        if (end == kEnd)
            break;
        at = end;
    }
    struct stat source;
    if (::fstat(in, &source) != 0)
        return errno;
    return GiveSize(out, source.st_size);
}

// Extended attributes are kept where both file systems have them: the user's
// own, the access ACL, and the file capabilities, those only with the owner
// (like the set-id bits). Best effort, as for a link's owner: a copy without
// them is still the file.
void KeepExtendedAttributes(int in, int out, bool ownerKept) {
    const ssize_t listed = ::flistxattr(in, nullptr, 0);
    if (listed <= 0)
        return;
    std::string names(static_cast<std::size_t>(listed), '\0');
    const ssize_t size = ::flistxattr(in, names.data(), names.size());
    if (size <= 0)
        return;
    names.resize(static_cast<std::size_t>(size));
    std::string value;
    for (std::size_t at = 0; at < names.size();) {
        const std::string name = names.c_str() + at;
        at += name.size() + 1;
        const bool wanted = name.compare(0, 5, "user.") == 0 || name == "system.posix_acl_access" ||
                            (ownerKept && name == "security.capability");
        if (!wanted)
            continue;
        const ssize_t length = ::fgetxattr(in, name.c_str(), nullptr, 0);
        if (length < 0)
            continue;
        value.resize(static_cast<std::size_t>(length));
        const ssize_t got = ::fgetxattr(in, name.c_str(), value.data(), value.size());
        if (got >= 0)
            (void)::fsetxattr(out, name.c_str(), value.data(), static_cast<std::size_t>(got), 0);
    }
}

// Owner first: changing it clears the set-user and set-group bits and the
// capabilities, which the mode and the extended attributes then put back.
// Where the owner cannot be kept (a user who moves another's file), the copy
// is the mover's, and it gets no set-id bits and no capabilities, which would
// otherwise run with the mover's rights. The times come last: nothing that
// follows writes to the copy.
int KeepAttributes(int in, int out, const struct stat& source) {
    mode_t mode = source.st_mode & 07777;
    bool ownerKept = true;
    if (Fchown(out, source.st_uid, source.st_gid) != 0) {
        if (!CannotHoldAttribute(errno))
            return errno;
        ownerKept = false;
        mode &= ~mode_t(S_ISUID | S_ISGID);
        (void)Fchown(out, static_cast<uid_t>(-1), source.st_gid);
    }
    if (Fchmod(out, mode) != 0 && !CannotHoldAttribute(errno))
        return errno;
    KeepExtendedAttributes(in, out, ownerKept);
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (::futimens(out, times) != 0 && !CannotHoldAttribute(errno))
        return errno;
    return 0;
}

// The file a copy is written to until it is complete: an unnamed file in the
// target's folder (O_TMPFILE), which a crash takes away with it. File systems
// without unnamed files (FAT, many FUSE and network file systems) get a
// hidden name in that folder that says which program made it,
// ".<program>-<random>.part"; only a hard kill or a crash can leave it behind.
struct Staging {
    int fd = -1;
    std::string temp; // the hidden name, relative to the target's folder start; "" for O_TMPFILE
    struct stat own {};
};

// What open() answers for O_TMPFILE where the file system (or the kernel)
// has no unnamed files: EOPNOTSUPP from the file system, EISDIR from a
// kernel that does not know the flag and takes it for a folder's open; some
// answer EINVAL.
bool UnnamedRefused(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

int OpenStaging(int toDir, const std::string& to, Staging& staging) {
    const std::string folder = FolderOf(to);
    // Read and write: a source that may answer from a cache is compared with
    // its copy before it goes.
    int fd = ::openat(toDir, folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && !UnnamedRefused(errno))
        return errno;
    std::string temp;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = folder + "/" + HiddenName(".part");
        fd =
            ::openat(toDir, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return errno;
    }
    if (fd < 0)
        return EEXIST;
    if (::fstat(fd, &staging.own) != 0) {
        const int error = errno;
        if (!temp.empty())
            Unlinkat(toDir, temp.c_str(), 0);
        ::close(fd);
        return error;
    }
    staging.fd = fd;
    staging.temp = temp;
    return 0;
}

// Gives the complete copy its name; like every rename here, never over
// anything: linkat() of an unnamed file fails with EEXIST, and the hidden
// name takes the no-replace rename within its folder.
int NameStaging(int toDir, const std::string& to, const Staging& staging) {
    if (!staging.temp.empty()) {
        const RenameResult named = Rename(toDir, staging.temp.c_str(), toDir, to.c_str(), false);
        return named.ok ? 0 : named.error;
    }
    // linkat(AT_EMPTY_PATH) asks for CAP_DAC_READ_SEARCH on many kernels;
    // the descriptor's /proc name needs nothing, where /proc is there.
    const std::string self = "/proc/self/fd/" + std::to_string(staging.fd);
    if (::linkat(AT_FDCWD, self.c_str(), toDir, to.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    if (errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0)
        return errno;
    return ::linkat(staging.fd, "", toDir, to.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

// The source goes only if it is still the file that was copied: the same
// entry at its name, neither written to nor changed since the copy began
// (an editor's save that put a new file there, a log that grew). Otherwise
// the move fails with EBUSY (ENOENT when the name is gone).
int SourceStillCopied(int in, int fromDir, const char* from, const struct stat& source) {
    struct stat byDescriptor;
    struct stat byName;
    if (StatNow(in, "", AT_EMPTY_PATH, byDescriptor) != 0)
        return errno;
    if (StatNow(fromDir, from, AT_SYMLINK_NOFOLLOW, byName) != 0)
        return errno;
    return Unchanged(source, byDescriptor) && Unchanged(source, byName) ? 0 : EBUSY;
}

// A source on a file system that may answer from what its client cached
// (sshfs keeps a file's attributes for many seconds and shows a server's new
// file at the old inode) goes only once it is read anew and found to hold,
// byte for byte and to its end, what the copy holds. A fresh open by name
// makes the client ask the server for the file now at that name and its
// attributes; the forced look on that descriptor then gives the kernel that
// size, and O_DIRECT keeps the reads off pages cached before (where the file
// system takes it: a passthrough may refuse unaligned reads with EINVAL, and
// is then read through the cache that its open just emptied). EBUSY when the
// two differ; any failure to read is the answer too. `read` is what the file
// read showed before it was read: the client reads on through its handle to
// that file whatever the server puts at the name meanwhile, so the name must
// still show it afterwards (SourceStillRead).
int CompareWithCopy(int fresh, int copy, char* theirs, char* ours, std::size_t chunk,
                    FileLook& read) {
    struct stat now;
    struct stat copied;
    if (StatNow(fresh, "", AT_EMPTY_PATH, now) != 0 || ::fstat(copy, &copied) != 0)
        return errno;
    read = LookOf(now);
    if (!S_ISREG(now.st_mode) || now.st_size != copied.st_size)
        return EBUSY;
    // One read past the end must find nothing: what was appended since
    // would otherwise go with the source.
    for (off_t at = 0;;) {
        const ssize_t got = Pread(fresh, theirs, chunk, at);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            return at == copied.st_size ? 0 : EBUSY;
        if (at + got > copied.st_size)
            return EBUSY;
        for (ssize_t have = 0; have < got;) {
            const ssize_t n =
                ::pread(copy, ours + have, static_cast<std::size_t>(got - have), at + have);
            if (n == 0)
                return EBUSY;
            if (n < 0 && errno != EINTR)
                return errno;
            have += n > 0 ? n : 0;
        }
        if (std::memcmp(theirs, ours, static_cast<std::size_t>(got)) != 0)
            return EBUSY;
        at += got;
    }
}

int SourceReadsAsCopy(int fromDir, const char* from, int copy, FileLook& read) {
    constexpr std::size_t kChunk = 1 << 20;
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    const std::unique_ptr<char, Free> buffers(
        static_cast<char*>(std::aligned_alloc(4096, 2 * kChunk)));
    if (!buffers)
        return ENOMEM;
    int error = EINVAL;
    for (const int direct : {O_DIRECT, 0}) {
        const int fresh =
            ::openat(fromDir, from, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | direct);
        error = fresh < 0 ? errno
                          : CompareWithCopy(fresh, copy, buffers.get(), buffers.get() + kChunk,
                                            kChunk, read);
        if (fresh >= 0)
            ::close(fresh);
        if (error != EINVAL || direct == 0)
            break;
    }
    return error;
}

// The file read anew must still be the one at the name, asked of the server
// (a fresh open by name): a save on the server during the read or since puts
// another file there, which the read through the old handle never showed.
// What sshfs tells of a file is its mode, owner, group, size and whole-second
// mtime, so a new file that agrees in all of these goes unseen.
int SourceStillRead(int fromDir, const char* from, const FileLook& read) {
    FileLook now;
    if (!LookNow(fromDir, from, now))
        return errno;
    return now == read ? 0 : EBUSY;
}

// The identity of the copy under its final name. A file system that numbers
// its entries by their paths (sshfs) gives the renamed or linked copy a new
// inode; the name was ours an instant ago, so what it shows now is taken
// when it has the copy's size. An unnamed copy keeps its inode when linked.
struct stat NamedCopy(int toDir, const std::string& to, const struct stat& own, off_t size) {
    struct stat named;
    if (::fstatat(toDir, to.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && !SameEntry(named, own) &&
        named.st_dev == own.st_dev && S_ISREG(named.st_mode) && named.st_size == size)
        return named;
    return own;
}

RenameResult MoveFileAcross(int fromDir, const char* from, int toDir, const std::string& to) {
    // O_NONBLOCK: should the entry have become a fifo since it was looked at,
    // the open must not wait for a writer.
    const int in = ::openat(fromDir, from, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return Failed(errno);
    // Asked anew: the open made a caching client (sshfs) fetch the file's
    // attributes, which the kernel may not have yet; changes are measured
    // against what the file is now, not what was cached of it.
    struct stat source;
    int error = StatNow(in, "", AT_EMPTY_PATH, source) != 0 ? errno
                : S_ISREG(source.st_mode)                   ? 0
                                                            : EXDEV;
    // A taken name would only be found by the final link, after the whole
    // copy; that link still decides.
    struct stat taken;
    if (error == 0 && ::fstatat(toDir, to.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
        error = EEXIST;
    Staging staging;
    if (error == 0)
        error = OpenStaging(toDir, to, staging);
    if (error == 0)
        error = CopyData(in, staging.fd);
    if (error == 0)
        error = KeepAttributes(in, staging.fd, source);
    if (error == 0 && Fsync(staging.fd) != 0)
        error = errno;
    // A source that changed during the copy is seen before the copy has a
    // name, so that a refused copy only ever goes under the name this move
    // made for it alone.
    if (error == 0)
        error = SourceStillCopied(in, fromDir, from, source);
    // A source that may answer from a cache is read once more, and its name
    // looked at after that read, before the copy is named: a file system
    // that numbers entries by path cannot tell the copy under its final name
    // from what stands there later. The name is looked at once more before
    // the source goes.
    const bool compare = error == 0 && FollowsPaths(in);
    FileLook read;
    if (compare)
        error = SourceReadsAsCopy(fromDir, from, staging.fd, read);
    if (error == 0 && compare)
        error = SourceStillRead(fromDir, from, read);
    struct stat copied {};
    if (error == 0 && !staging.temp.empty() && ::fstat(staging.fd, &copied) != 0)
        error = errno;
    // A hidden copy is closed before it is named: a FUSE file system keeps a
    // file unlinked while open (the hidden name after a link) under a name
    // of its own until it is closed. An unnamed one is named through its
    // descriptor.
    const auto closeCopy = [&] {
        if (staging.fd >= 0 && ::close(staging.fd) != 0 && error == 0)
            error = errno;
        staging.fd = -1;
    };
    if (!staging.temp.empty())
        closeCopy();
    bool named = false;
    struct stat own = staging.own;
    if (error == 0) {
        error = NameStaging(toDir, to, staging);
        named = error == 0;
        if (named && !staging.temp.empty())
            own = NamedCopy(toDir, to, staging.own, copied.st_size);
    }
    if (error == 0)
        error = SyncFolderOf(toDir, to);
    if (error == 0)
        error = SourceStillCopied(in, fromDir, from, source);
    if (error == 0 && compare)
        error = SourceStillRead(fromDir, from, read);
    closeCopy();
    // Closed first: a FUSE file system would keep an open source it is told
    // to remove under a hidden name of its own until the close.
    ::close(in);
    if (error == 0 && Unlinkat(fromDir, from, 0) != 0)
        error = errno;
    if (error != 0) {
        if (named)
            RemoveOwn(toDir, to.c_str(), own, 0);
        else if (!staging.temp.empty())
            RemoveOwn(toDir, staging.temp.c_str(), staging.own, 0);
        return Failed(error);
    }
    return Ok();
}

// A link moves as a link with the same text, as a rename would move it; a
// relative text then points from the new place. A link is whole the moment
// it is made, so it is made at its name at once.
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
    if (::fchownat(toDir, to.c_str(), source.st_uid, source.st_gid, AT_SYMLINK_NOFOLLOW) != 0) {
        // the link is then the mover's, as a copy made by hand would be
    }
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    (void)::utimensat(toDir, to.c_str(), times, AT_SYMLINK_NOFOLLOW);

    int error = SyncFolderOf(toDir, to);
    // As for a file: the old link goes only if it is still the one copied.
    struct stat now;
    if (error == 0 && StatNow(fromDir, from, AT_SYMLINK_NOFOLLOW, now) != 0)
        error = errno;
    else if (error == 0 && !Unchanged(source, now))
        error = EBUSY;
    if (error == 0 && Unlinkat(fromDir, from, 0) != 0)
        error = errno;
    if (error != 0) {
        RemoveOwn(toDir, to.c_str(), own, 0);
        return Failed(error);
    }
    return Ok();
}

// Another file system cannot take the entry by a rename: a file is copied,
// a link made anew, and the source goes once the copy is safely on the disk
// under its name and the source is still what was copied. Any failing step
// removes the copy and leaves the source as it was. A folder is not moved
// across file systems, nor is a device, fifo or socket.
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

// The rename proper; `mayCopy` is false where a copy already is the move
// (its hidden name is given the final one within the folder).
RenameResult Rename(int fromDir, const char* from, int toDir, const char* to, bool mayCopy,
                    const KnownFolder* known) {
    // The common case is exactly this one call: digitpeel renames whole
    // folders of files, so nothing may be looked up before it.
    if (Renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
        return Ok();
    const int error = errno;
    if (error == EXDEV)
        return mayCopy ? MoveAcross(fromDir, from, toDir, to) : Failed(EXDEV);
    if (!FlagRefused(error))
        return Failed(error);

    // The file system does not know RENAME_NOREPLACE. Plain rename() would
    // replace the target, so it is never used on its own.
    struct stat source;
    if (::fstatat(fromDir, from, &source, AT_SYMLINK_NOFOLLOW) != 0)
        return Failed(errno);
    if (S_ISDIR(source.st_mode))
        return MoveFolderByPlaceholder(fromDir, from, toDir, to);
    return MoveByLink(fromDir, from, toDir, to, mayCopy, known);
}

} // namespace

RenameResult RenameNoReplace(const std::string& from, const std::string& to) {
    return RenameNoReplaceAt(AT_FDCWD, from, AT_FDCWD, to);
}

RenameResult RenameNoReplaceAt(int fromDir, const std::string& from, int toDir,
                               const std::string& to, const KnownFolder* known) {
    if (from.empty() || to.empty())
        return Failed(ENOENT);
    // c_str() would silently cut such a path short and name another entry.
    if (from.find('\0') != std::string::npos || to.find('\0') != std::string::npos)
        return Failed(EINVAL);
    return Rename(fromDir, from.c_str(), toDir, to.c_str(), true, known);
}

FolderMarker::FolderMarker(int dir) : dir_(dir) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = HiddenName(".run");
        const int fd =
            ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            error_ = errno;
            return;
        }
        ::close(fd);
        if (!LookNow(dir_, name.c_str(), look_)) {
            // Not to be told from another's file later: it goes at once.
            error_ = errno;
            ::unlinkat(dir_, name.c_str(), 0);
            return;
        }
        name_ = std::move(name);
        return;
    }
    error_ = EEXIST;
}

FolderMarker::~FolderMarker() {
    // Removed only while it still shows as ours: a folder put at the path
    // keeps whatever it holds, and ours went away with the folder.
    if (StillThere())
        ::unlinkat(dir_, name_.c_str(), 0);
}

bool FolderMarker::StillThere() const {
    if (name_.empty())
        return false;
    FileLook now;
    if (!LookNow(dir_, name_.c_str(), now))
        return false;
    if (!(now == look_)) {
        errno = ENOENT;
        return false;
    }
    return true;
}

namespace testing {
int SystemCalls::renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                           unsigned int flags) {
    return ::renameat2(olddirfd, oldpath, newdirfd, newpath, flags);
}
int SystemCalls::linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                        int flags) {
    return ::linkat(olddirfd, oldpath, newdirfd, newpath, flags);
}
int SystemCalls::unlinkat(int dirfd, const char* path, int flags) {
    return ::unlinkat(dirfd, path, flags);
}
ssize_t SystemCalls::write(int fd, const void* data, size_t size) {
    return ::write(fd, data, size);
}
int SystemCalls::fsync(int fd) {
    return ::fsync(fd);
}
ssize_t SystemCalls::copyFileRange(int in, off_t* inOffset, int out, off_t* outOffset, size_t size,
                                   unsigned int flags) {
    return ::copy_file_range(in, inOffset, out, outOffset, size, flags);
}
int SystemCalls::fchown(int fd, uid_t owner, gid_t group) {
    return ::fchown(fd, owner, group);
}
int SystemCalls::fchmod(int fd, mode_t mode) {
    return ::fchmod(fd, mode);
}
ssize_t SystemCalls::pread(int fd, void* data, size_t size, off_t at) {
    return ::pread(fd, data, size, at);
}
void SystemCalls::placeholderMade(int, const char*) {}

void UseSystemCalls(SystemCalls* calls) {
    g_calls.store(calls != nullptr ? calls : &g_system, std::memory_order_relaxed);
}
} // namespace testing

} // namespace platform

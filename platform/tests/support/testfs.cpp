// SPDX-License-Identifier: GPL-3.0-or-later
// A FUSE file system for the tests: it passes everything through to a backing
// folder, by path, and can behave like the file systems that users meet on
// USB sticks and network shares. Every call looks its path up anew in the
// backing folder, as a network file system asks its server, so a folder that
// is replaced there is followed by its path, even by a descriptor the client
// holds open. It has no O_TMPFILE (FAT has none either).
//
//   tidy_testfs BACKING MOUNTPOINT [-f] [-o OPTION[,OPTION...]]
//
// Options besides FUSE's own:
//   nochmod             chmod answers EPERM, as FAT does for a mode it cannot hold
//   norenameflags       a rename with flags (RENAME_NOREPLACE...) answers EINVAL
//   nolinks             link() answers EPERM
//   pathinodes          inode numbers made up per path, as sshfs makes them, so
//                       whatever stands at a path shows the same one
//   readdir_fail=N      listing a folder answers EIO after N entries
//                       ("." and ".." not counted)
//   lookfail=NAME       the first look by path at an entry named NAME (a shell
//                       pattern) answers EIO, as a server that drops one answer;
//                       later ones work
//   lookpass=N          lookfail= drops the look after the first N such looks

#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

struct Options {
    char* backing = nullptr;
    int noChmod = 0;
    int noRenameFlags = 0;
    int noLinks = 0;
    int pathInodes = 0;
    int readdirFail = -1;
    char* lookFail = nullptr;
    int lookPass = 0;
};

Options g_options;
std::string g_root;
std::atomic<bool> g_lookFailed{false};
std::atomic<int> g_looksPassed{0};

std::string Backing(const char* path) {
    return g_root + path; // FUSE paths start with "/"
}

int Result(int rc) {
    return rc < 0 ? -errno : rc;
}

// Whether this look at `path` is the one lookfail= drops.
bool DropsLook(const char* path) {
    if (g_options.lookFail == nullptr)
        return false;
    const char* slash = std::strrchr(path, '/');
    const char* name = slash != nullptr ? slash + 1 : path;
    return ::fnmatch(g_options.lookFail, name, 0) == 0 &&
           g_looksPassed.fetch_add(1) >= g_options.lookPass && !g_lookFailed.exchange(true);
}

int GetAttr(const char* path, struct stat* st, fuse_file_info* fi) {
    if (fi != nullptr)
        return Result(::fstat(static_cast<int>(fi->fh), st));
    if (DropsLook(path))
        return -EIO;
    return Result(::lstat(Backing(path).c_str(), st));
}

int ReadLink(const char* path, char* buffer, size_t size) {
    const ssize_t n = ::readlink(Backing(path).c_str(), buffer, size - 1);
    if (n < 0)
        return -errno;
    buffer[n] = '\0';
    return 0;
}

int MakeNode(const char* path, mode_t mode, dev_t device) {
    if (S_ISFIFO(mode))
        return Result(::mkfifo(Backing(path).c_str(), mode));
    return Result(::mknod(Backing(path).c_str(), mode, device));
}

int MakeFolder(const char* path, mode_t mode) {
    return Result(::mkdir(Backing(path).c_str(), mode));
}

int Unlink(const char* path) {
    return Result(::unlink(Backing(path).c_str()));
}

int RemoveFolder(const char* path) {
    return Result(::rmdir(Backing(path).c_str()));
}

int SymLink(const char* text, const char* path) {
    return Result(::symlink(text, Backing(path).c_str()));
}

int Rename(const char* from, const char* to, unsigned int flags) {
    if (flags != 0 && g_options.noRenameFlags)
        return -EINVAL;
    return Result(
        ::renameat2(AT_FDCWD, Backing(from).c_str(), AT_FDCWD, Backing(to).c_str(), flags));
}

int Link(const char* from, const char* to) {
    if (g_options.noLinks)
        return -EPERM;
    return Result(::link(Backing(from).c_str(), Backing(to).c_str()));
}

int ChangeMode(const char* path, mode_t mode, fuse_file_info* fi) {
    if (g_options.noChmod)
        return -EPERM;
    if (fi != nullptr)
        return Result(::fchmod(static_cast<int>(fi->fh), mode));
    return Result(::chmod(Backing(path).c_str(), mode));
}

int ChangeOwner(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi) {
    if (fi != nullptr)
        return Result(::fchown(static_cast<int>(fi->fh), uid, gid));
    return Result(::lchown(Backing(path).c_str(), uid, gid));
}

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
    if (fi != nullptr)
        return Result(::ftruncate(static_cast<int>(fi->fh), size));
    return Result(::truncate(Backing(path).c_str(), size));
}

int SetTimes(const char* path, const struct timespec times[2], fuse_file_info* fi) {
    if (fi != nullptr)
        return Result(::futimens(static_cast<int>(fi->fh), times));
    return Result(::utimensat(AT_FDCWD, Backing(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int Create(const char* path, mode_t mode, fuse_file_info* fi) {
    const int fd = ::open(Backing(path).c_str(), fi->flags | O_CLOEXEC, mode);
    if (fd < 0)
        return -errno;
    fi->fh = static_cast<uint64_t>(fd);
    return 0;
}

int Open(const char* path, fuse_file_info* fi) {
    const int fd = ::open(Backing(path).c_str(), fi->flags | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    fi->fh = static_cast<uint64_t>(fd);
    return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
    const ssize_t n = ::pread(static_cast<int>(fi->fh), buffer, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}

int Write(const char*, const char* data, size_t size, off_t offset, fuse_file_info* fi) {
    const ssize_t n = ::pwrite(static_cast<int>(fi->fh), data, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}

int StatFs(const char* path, struct statvfs* st) {
    return Result(::statvfs(Backing(path).c_str(), st));
}

int Release(const char*, fuse_file_info* fi) {
    ::close(static_cast<int>(fi->fh));
    return 0;
}

int Fsync(const char*, int dataOnly, fuse_file_info* fi) {
    const int fd = static_cast<int>(fi->fh);
    return Result(dataOnly ? ::fdatasync(fd) : ::fsync(fd));
}

off_t Seek(const char*, off_t offset, int whence, fuse_file_info* fi) {
    const off_t at = ::lseek(static_cast<int>(fi->fh), offset, whence);
    return at < 0 ? -errno : at;
}

int SetXattr(const char* path, const char* name, const char* value, size_t size, int flags) {
    return Result(::lsetxattr(Backing(path).c_str(), name, value, size, flags));
}

int GetXattr(const char* path, const char* name, char* value, size_t size) {
    const ssize_t n = ::lgetxattr(Backing(path).c_str(), name, value, size);
    return n < 0 ? -errno : static_cast<int>(n);
}

int ListXattr(const char* path, char* list, size_t size) {
    const ssize_t n = ::llistxattr(Backing(path).c_str(), list, size);
    return n < 0 ? -errno : static_cast<int>(n);
}

int RemoveXattr(const char* path, const char* name) {
    return Result(::lremovexattr(Backing(path).c_str(), name));
}

// Each call lists the folder at its path anew and hands out the entries from
// `offset` on, so that a failure after N entries reaches the client after it
// has seen those N.
int ReadFolder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset, fuse_file_info*,
               fuse_readdir_flags) {
    DIR* dir = ::opendir(Backing(path).c_str());
    if (dir == nullptr)
        return -errno;
    off_t index = 0; // every entry, the offset FUSE hands back
    int named = 0;   // entries but "." and ".."
    int error = 0;
    bool filled = false;
    while (const dirent* entry = ::readdir(dir)) {
        const bool dots =
            std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0;
        if (!dots) {
            if (g_options.readdirFail >= 0 && named >= g_options.readdirFail) {
                if (!filled)
                    error = -EIO;
                break;
            }
            ++named;
        }
        ++index;
        if (index <= offset)
            continue;
        struct stat st {};
        st.st_ino = entry->d_ino;
        st.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
        if (fill(buffer, entry->d_name, &st, index, static_cast<fuse_fill_dir_flags>(0)) != 0)
            break;
        filled = true;
    }
    ::closedir(dir);
    return error;
}

void* Init(fuse_conn_info*, fuse_config* config) {
    // A network file system asks its server every time: no cached names or
    // attributes, the backing inode numbers as they are, and an unlinked open
    // file gone at once instead of kept under a hidden name.
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    config->use_ino = g_options.pathInodes ? 0 : 1;
    config->hard_remove = 1;
    return nullptr;
}

fuse_operations Operations() {
    fuse_operations ops{};
    ops.getattr = GetAttr;
    ops.readlink = ReadLink;
    ops.mknod = MakeNode;
    ops.mkdir = MakeFolder;
    ops.unlink = Unlink;
    ops.rmdir = RemoveFolder;
    ops.symlink = SymLink;
    ops.rename = Rename;
    ops.link = Link;
    ops.chmod = ChangeMode;
    ops.chown = ChangeOwner;
    ops.truncate = Truncate;
    ops.open = Open;
    ops.read = Read;
    ops.write = Write;
    ops.statfs = StatFs;
    ops.release = Release;
    ops.fsync = Fsync;
    ops.setxattr = SetXattr;
    ops.getxattr = GetXattr;
    ops.listxattr = ListXattr;
    ops.removexattr = RemoveXattr;
    ops.readdir = ReadFolder;
    ops.init = Init;
    ops.create = Create;
    ops.utimens = SetTimes;
    ops.lseek = Seek;
    return ops;
}

#define OPTION(text, field, value)                                                                 \
    { text, offsetof(Options, field), value }
const fuse_opt kOptions[] = {
    OPTION("nochmod", noChmod, 1),
    OPTION("norenameflags", noRenameFlags, 1),
    OPTION("nolinks", noLinks, 1),
    OPTION("pathinodes", pathInodes, 1),
    OPTION("readdir_fail=%d", readdirFail, 0),
    OPTION("lookfail=%s", lookFail, 0),
    OPTION("lookpass=%d", lookPass, 0),
    FUSE_OPT_END,
};

// The first free argument is the backing folder; the second, the mount
// point, goes on to FUSE.
int TakeBacking(void* data, const char* arg, int key, fuse_args*) {
    auto* options = static_cast<Options*>(data);
    if (key == FUSE_OPT_KEY_NONOPT && options->backing == nullptr) {
        options->backing = ::strdup(arg);
        return 0;
    }
    return 1;
}

} // namespace

int main(int argc, char* argv[]) {
    fuse_args args = FUSE_ARGS_INIT(argc, argv);
    if (fuse_opt_parse(&args, &g_options, kOptions, TakeBacking) != 0)
        return 1;
    if (g_options.backing == nullptr) {
        std::fprintf(stderr, "usage: %s BACKING MOUNTPOINT [-f] [-o options]\n", argv[0]);
        return 1;
    }
    char* resolved = ::realpath(g_options.backing, nullptr);
    if (resolved == nullptr) {
        std::perror(g_options.backing);
        return 1;
    }
    g_root = std::strcmp(resolved, "/") == 0 ? std::string() : std::string(resolved);
    std::free(resolved);
    const fuse_operations ops = Operations();
    const int status = fuse_main(args.argc, args.argv, &ops, nullptr);
    fuse_opt_free_args(&args);
    return status;
}

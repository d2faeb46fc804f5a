// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuse_mount.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Runs the test file system as a child process and ties its life to a FuseMount object. The
// constructor makes a mount point, forks the file system and polls until the mount shows up, the
// child ends or time runs out. Unmount undoes whatever part of that was reached, and serves both a
// failed start and the destructor. Nap is the 20 ms step of both waiting loops, so their count of
// 250 steps means about 5 s.
void Nap() {
    const struct timespec step = {0, 20 * 1000 * 1000};
    ::nanosleep(&step, nullptr);
}

// Runs `fusermount3 -u [-z] path`; true when it unmounted.
bool FuseUnmount(const std::string& path, bool lazy) {
    // An exec call returns only when it fails, so the child then leaves with 127, which the parent
    // reads as "not unmounted". It uses _exit so that the parent's exit handlers and buffered
    // output do not run a second time in the copy.
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0)
            ::dup2(null, 2);
        if (lazy)
            ::execlp("fusermount3", "fusermount3", "-u", "-z", path.c_str(), nullptr);
        else
            ::execlp("fusermount3", "fusermount3", "-u", path.c_str(), nullptr);
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return false;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    // Without fusermount3, root can unmount by itself.
    return ::umount2(path.c_str(), lazy ? MNT_DETACH : 0) == 0;
}

std::string TempBase() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

} // namespace

FuseMount::FuseMount(const std::string& backing, const std::string& options) {
#ifndef TIDY_TESTFS
    (void)backing;
    (void)options;
    reason_ = "built without libfuse3 (install libfuse3-dev and fuse3: tools/deps)";
#else
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        reason_ = std::string("no usable /dev/fuse: ") + std::strerror(errno);
        return;
    }
    std::string point = TempBase() + "/tidy_fuse.XXXXXX";
    if (::mkdtemp(point.data()) == nullptr) {
        reason_ = "cannot make a mount point: " + std::string(std::strerror(errno));
        return;
    }
    path_ = point;
    // Holds what the child writes to stderr, for use in reason(). The name is unlinked at once and
    // the file lives on through the descriptor, so nothing is left in the temporary folder.
    // Without a log the mount is still tried.
    std::string log = TempBase() + "/tidy_fuse_log.XXXXXX";
    const int logFd = ::mkstemp(log.data());
    if (logFd >= 0)
        ::unlink(log.c_str());
    // Taken before the fork: the mount is recognised by the device number of this folder changing,
    // so the old number must be known first.
    struct stat before {};
    ::stat(path_.c_str(), &before);

    process_ = ::fork();
    if (process_ == 0) {
        // A test that crashes takes its file system with it: on SIGTERM
        // libfuse unmounts and ends.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (logFd >= 0)
            ::dup2(logFd, 2);
        // -f keeps the file system in the foreground. Otherwise it would go on in another process,
        // and process_ would name one that has already ended.
        if (options.empty())
            ::execl(TIDY_TESTFS, "tidy_testfs", backing.c_str(), path_.c_str(), "-f", nullptr);
        else
            ::execl(TIDY_TESTFS, "tidy_testfs", backing.c_str(), path_.c_str(), "-f", "-o",
                    options.c_str(), nullptr);
        ::dprintf(2, "cannot start %s: %s\n", TIDY_TESTFS, std::strerror(errno));
        ::_exit(127);
    }
    if (process_ < 0) {
        reason_ = std::string("cannot start tidy_testfs: ") + std::strerror(errno);
        if (logFd >= 0)
            ::close(logFd);
        return;
    }
    for (int step = 0; step < 250 && !mounted_; ++step) {
        int status = 0;
        if (::waitpid(process_, &status, WNOHANG) == process_) {
            // The child has been reaped and its number may be given to another process, so Unmount
            // must neither wait for it nor signal it.
            process_ = -1;
            std::string said(512, '\0');
            // Read from offset 0 explicitly: the child shares the file offset, which stands after
            // the text it wrote.
            const ssize_t n = logFd >= 0 ? ::pread(logFd, said.data(), said.size(), 0) : -1;
            said.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
            while (!said.empty() && said.back() == '\n')
                said.pop_back();
            reason_ = "cannot mount the FUSE test file system: " +
                      (said.empty() ? std::string("it ended at once") : said);
            break;
        }
        struct stat now {};
        if (::stat(path_.c_str(), &now) == 0 && now.st_dev != before.st_dev)
            mounted_ = true;
        else
            Nap();
    }
    if (logFd >= 0)
        ::close(logFd);
    if (!mounted_ && reason_.empty())
        reason_ = "the FUSE test file system did not come up within 5 s";
    // Clears up at once, which also empties path(). A child that is still running without a mount
    // gets up to another 5 s to end before it is killed.
    if (!mounted_)
        Unmount();
#endif
}

FuseMount::~FuseMount() {
    Unmount();
}

void FuseMount::Unmount() {
    if (mounted_ && !FuseUnmount(path_, false))
        FuseUnmount(path_, true);
    mounted_ = false;
    if (process_ > 0) {
        // Unmounted, the file system ends by itself; one that hangs is ended.
        int status = 0;
        int step = 0;
        // waitpid gives 0 while the child still runs. SIGKILL is sent once, at step 250, and the
        // loop goes on until the child is reaped.
        while (::waitpid(process_, &status, WNOHANG) == 0) {
            if (++step == 250)
                ::kill(process_, SIGKILL);
            Nap();
        }
        process_ = -1;
    }
    if (!path_.empty())
        ::rmdir(path_.c_str());
    // With path_ empty, mounted_ false and process_ -1, a second call does nothing; the destructor
    // makes one after a failed mount.
    path_.clear();
}

} // namespace testsupport

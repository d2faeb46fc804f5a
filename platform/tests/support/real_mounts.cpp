// SPDX-License-Identifier: GPL-3.0-or-later
#include "real_mounts.h"

#include "scratch_folder.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

namespace {

// Brings up and tears down live FUSE mounts for the tests. RealMount makes a scratch folder with
// an empty mount point; the derived constructors here prepare what their driver needs and pass its
// command line to Mount, which forks it and polls until the mount point changes device. Fail
// records why there is no mount, and later steps stop once a reason is set. Children are collected
// with waitpid, so a pid field goes back to -1 once its process is reaped. Teardown takes the
// mount first, then the servers, then the scratch folder.
void Nap() {
    const struct timespec step = {0, 20 * 1000 * 1000};
    ::nanosleep(&step, nullptr);
}

// Goes with the 20 ms of Nap: 5 s are 250 steps. Change both together. The loops count naps, so
// time spent in the checks between them comes on top.
constexpr int kStepsPerSecond = 50;

// Waits up to `seconds` for `child` to end, then kills it; its exit status,
// or -1 when it had to be killed.
int Reap(pid_t child, int seconds) {
    int status = 0;
    for (int step = 0; step < seconds * kStepsPerSecond; ++step) {
        const pid_t got = ::waitpid(child, &status, WNOHANG);
        if (got == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // Not a child of this process, or already collected: there is nothing to wait for or to
        // kill.
        if (got < 0)
            return -1;
        Nap();
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return -1;
}

// Ends a server the polite way first.
void Stop(pid_t& child) {
    // The guard matters: kill() takes 0 for the whole process group and -1 for every process it
    // may signal.
    if (child <= 0)
        return;
    ::kill(child, SIGTERM);
    Reap(child, 5);
    // The pid may be reused once reaped; -1 turns a second Stop into a no-op.
    child = -1;
}

// Starts `argv` with stderr (and stdout) in `log`, or to /dev/null; it dies
// with the test, so that a crash leaves no server behind.
pid_t Start(const char* const argv[], int log) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The log descriptor is close-on-exec, but its copies on 1 and 2 are not, so the started
        // program keeps writing to the log.
        const int out = log >= 0 ? log : ::open("/dev/null", O_WRONLY);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        // A tool that tries to read an answer meets end of file instead of waiting on the test's
        // own input.
        const int in = ::open("/dev/null", O_RDONLY);
        if (in >= 0)
            ::dup2(in, 0);
        ::execv(argv[0], const_cast<char* const*>(argv));
        ::dprintf(2, "cannot start %s: %s\n", argv[0], std::strerror(errno));
        ::_exit(127);
    }
    // -1 when fork failed. A program that could not be executed still gives a pid here and shows
    // up later as exit status 127.
    return child;
}

// Runs `argv` to its end, at most `seconds`; true when it exited with 0.
bool Run(const char* const argv[], int seconds) {
    const pid_t child = Start(argv, -1);
    // The pid is checked first because waitpid(-1) in Reap would collect some other child of the
    // test.
    return child > 0 && Reap(child, seconds) == 0;
}

// Where `name` is installed: the PATH, and the system folders that a user's
// PATH often leaves out (sshd, mkfs.vfat). "" when nowhere.
std::string Find(const std::string& name) {
    std::string dirs = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    dirs += ":/usr/sbin:/sbin:/usr/bin:/bin";
    // Walks the colon-separated list; an empty entry (end == at), which a shell would take for the
    // current folder, is skipped. With "/a::/b" the entries start at 0, 3 and 4, and the one at 3
    // is passed over.
    for (std::size_t at = 0; at <= dirs.size();) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string candidate = dirs.substr(at, end - at) + "/" + name;
        if (end > at && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        at = end + 1;
    }
    return {};
}

// The first 1024 bytes of the log without trailing line ends; "" when there is no log or nothing
// in it. The child shares this descriptor's file offset, so pread is used: it reads from the start
// without moving the place where the child writes next.
std::string Said(int log) {
    std::string said(1024, '\0');
    const ssize_t n = log >= 0 ? ::pread(log, said.data(), said.size(), 0) : -1;
    said.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r'))
        said.pop_back();
    return said;
}

// Opened for reading too, as Said reads through the same descriptor, and truncated so that a
// further sshd attempt is not judged by the message of the one before.
int OpenLog(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

// Replaces the file: WriteNewFile refuses a name that exists, and sshd_config is written anew on
// each attempt.
bool WriteText(const std::string& path, const std::string& text, mode_t mode) {
    ::unlink(path.c_str());
    return WriteNewFile(path, text, mode);
}

// A port of 127.0.0.1 that nobody listens on now; 0 when none is found.
int FreePort() {
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return 0;
    struct sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // The port in the address is still 0, so bind lets the kernel choose a free one and
    // getsockname tells which. Closing the socket gives the port up again, so another process can
    // take it before sshd does; StartServer retries for that case.
    if (::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(sock);
    return port;
}

// Tells by a real connection, closed again at once, whether something accepts on the port; it
// cannot tell who.
bool Listening(int port) {
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return false;
    struct sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool up = ::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(sock);
    return up;
}

// Runs fusermount3 -u [-z]; root can unmount without it.
bool FuseUnmount(const std::string& path, bool lazy) {
    const std::string tool = Find("fusermount3");
    if (!tool.empty()) {
        const char* plain[] = {tool.c_str(), "-u", path.c_str(), nullptr};
        const char* detached[] = {tool.c_str(), "-u", "-z", path.c_str(), nullptr};
        // When the tool is missing or fails, the direct system call below is tried as well.
        if (Run(lazy ? detached : plain, 10))
            return true;
    }
    return ::umount2(path.c_str(), lazy ? MNT_DETACH : 0) == 0;
}

} // namespace

// Constructors cannot return a failure, so each problem goes to reason_, which derived
// constructors and Mount look at before they go on.
RealMount::RealMount() {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        Fail(std::string("no usable /dev/fuse: ") + std::strerror(errno));
        return;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tidy_mount.XXXXXX";
    char resolved[PATH_MAX];
    if (::mkdtemp(pattern.data()) == nullptr || ::realpath(pattern.c_str(), resolved) == nullptr) {
        Fail("cannot make a scratch folder: " + std::string(std::strerror(errno)));
        return;
    }
    // Set only once the folder exists and its path is free of symbolic links; while it is empty,
    // the destructor has nothing to remove.
    scratch_ = resolved;
    point_ = scratch_ + "/mount";
    if (::mkdir(point_.c_str(), 0755) != 0)
        Fail("cannot make a mount point: " + std::string(std::strerror(errno)));
}

// Unmount is repeated here for classes such as FuseMount that have no destructor of their own;
// after an earlier call it finds nothing left to do.
RealMount::~RealMount() {
    Unmount();
    // Never into a mount that would not go: the removal would reach the
    // files it shows.
    if (!scratch_.empty() && !PointMounted())
        RemoveTree(scratch_);
}

bool RealMount::PointMounted() const {
    if (point_.empty())
        return false;
    struct stat scratch {};
    struct stat point {};
    if (::stat(scratch_.c_str(), &scratch) != 0)
        return false;
    // A driver that died leaves its mount answering ENOTCONN.
    if (::stat(point_.c_str(), &point) != 0)
        return errno == ENOTCONN;
    // A plain subfolder shares the device number of the folder it lies in; a file system mounted
    // on it brings its own.
    return point.st_dev != scratch.st_dev;
}

// Keeps the first reason, since later ones are mostly its consequences. The result is false so
// that a bool method can end with "return Fail(...)".
bool RealMount::Fail(const std::string& reason) {
    if (reason_.empty())
        reason_ = reason;
    return false;
}

void RealMount::Mount(const char* const argv[], const char* what, int seconds) {
    if (!reason_.empty())
        return;
    const int log = OpenLog(scratch_ + "/" + what + ".log");
    // The device number before the driver starts; the loop below takes a different one as the sign
    // that the mount is there.
    struct stat before {};
    ::stat(point_.c_str(), &before);
    server_ = Start(argv, log);
    if (server_ < 0) {
        Fail(std::string("cannot start ") + what + ": " + std::strerror(errno));
    } else {
        for (int step = 0; step < seconds * kStepsPerSecond && !mounted_; ++step) {
            int status = 0;
            // The driver stays in the foreground, so its ending means the mount failed. This
            // waitpid has collected it, hence the -1: Unmount must not wait for that pid again.
            if (::waitpid(server_, &status, WNOHANG) == server_) {
                server_ = -1;
                const std::string said = Said(log);
                Fail(std::string(what) +
                     " did not mount: " + (said.empty() ? std::string("it ended at once") : said));
                break;
            }
            struct stat now {};
            if (::stat(point_.c_str(), &now) == 0 && now.st_dev != before.st_dev)
                mounted_ = true;
            else
                Nap();
        }
        // Also reached after the driver ended early, but then Fail keeps the more exact reason
        // given above.
        if (!mounted_)
            Fail(std::string(what) + " did not mount within " + std::to_string(seconds) + " s");
    }
    if (log >= 0)
        ::close(log);
    // Ends a driver that is still trying and detaches a mount that appeared after the last look.
    if (!mounted_)
        Unmount();
}

// May be called repeatedly: a finished call leaves mounted_ false and server_ at -1. A plain
// unmount is tried first, and the lazy one only when that fails, for instance because a file is
// still open.
void RealMount::Unmount() {
    // Also when the mount came up only after Mount() gave up on it.
    if ((mounted_ || PointMounted()) && !FuseUnmount(point_, false))
        FuseUnmount(point_, true);
    mounted_ = false;
    // Unmounted, the driver ends by itself; one that hangs is ended (Reap),
    // and the mount it leaves is detached.
    if (server_ > 0) {
        Reap(server_, 5);
        server_ = -1;
        if (PointMounted())
            FuseUnmount(point_, true);
    }
}

// The order is fixed by what each step needs: the keys come before the server that reads them, and
// the server before known_hosts, which names the port it got. If a later step fails, sshd keeps
// running until the destructor stops it.
SshfsMount::SshfsMount() {
    if (!reason_.empty())
        return;
    const std::string sshd = Find("sshd");
    const std::string sshfs = Find("sshfs");
    const std::string keygen = Find("ssh-keygen");
    if (sshd.empty() || sshfs.empty() || keygen.empty() || Find("fusermount3").empty()) {
        Fail("sshd, sshfs, ssh-keygen or fusermount3 missing (tools/deps installs them)");
        return;
    }
    served_ = scratch_ + "/served";
    if (::mkdir(served_.c_str(), 0755) != 0) {
        Fail("cannot make the served folder: " + std::string(std::strerror(errno)));
        return;
    }
    // The empty -N gives keys without a passphrase, so neither sshd nor the batch-mode ssh has to
    // ask for one. The public halves land beside them as host_key.pub and user_key.pub.
    for (const char* key : {"host_key", "user_key"}) {
        const std::string file = scratch_ + "/" + key;
        const char* argv[] = {keygen.c_str(), "-q", "-t", "ed25519",    "-N",   "",
                              "-C",           "",   "-f", file.c_str(), nullptr};
        if (!Run(argv, 30)) {
            Fail("ssh-keygen could not make a key");
            return;
        }
    }
    if (!WriteText(scratch_ + "/authorized_keys", ReadFile(scratch_ + "/user_key.pub"), 0600)) {
        Fail("cannot write authorized_keys: " + std::string(std::strerror(errno)));
        return;
    }
    if (!StartServer())
        return;

    const std::string known = scratch_ + "/known_hosts";
    WriteText(known,
              "[127.0.0.1]:" + std::to_string(port_) + " " + ReadFile(scratch_ + "/host_key.pub"),
              0600);
    const struct passwd* user = ::getpwuid(::geteuid());
    if (user == nullptr) {
        Fail("the current user has no name");
        return;
    }
    const std::string remote = std::string(user->pw_name) + "@127.0.0.1:" + served_;
    const std::string port = std::to_string(port_);
    const std::string identity = "IdentityFile=" + scratch_ + "/user_key";
    const std::string hosts = "UserKnownHostsFile=" + known;
    // The user's own ssh configuration stays out (-F /dev/null), and nothing
    // may ask for a password: what is left are sshfs's defaults.
    const char* argv[] = {sshfs.c_str(),  "-f",
                          "-F",           "/dev/null",
                          "-p",           port.c_str(),
                          "-o",           identity.c_str(),
                          "-o",           hosts.c_str(),
                          "-o",           "StrictHostKeyChecking=yes",
                          "-o",           "BatchMode=yes",
                          remote.c_str(), point_.c_str(),
                          nullptr};
    Mount(argv, "sshfs", 15);
}

// Leaves sshd_ and port_ set when it returns true. Only a port that was taken leads to another
// attempt, three in all; any other failure ends the search at once.
bool SshfsMount::StartServer() {
    const std::string sshd = Find("sshd");
    // As root, sshd insists on its privilege separation folder, which its
    // service would make at boot.
    if (::geteuid() == 0 && ::mkdir("/run/sshd", 0755) != 0 && errno != EEXIST)
        return Fail("cannot make /run/sshd: " + std::string(std::strerror(errno)));
    const struct passwd* user = ::getpwuid(::geteuid());
    if (user == nullptr)
        return Fail("the current user has no name");
    const std::string config = scratch_ + "/sshd_config";
    for (int attempt = 0; attempt < 3; ++attempt) {
        port_ = FreePort();
        if (port_ == 0)
            return Fail("no free port on 127.0.0.1");
        // StrictModes no: the keys lie below the world-writable temporary
        // folder, which sshd would refuse.
        const std::string text = "ListenAddress 127.0.0.1\nPort " + std::to_string(port_) +
                                 "\nHostKey " + scratch_ + "/host_key\nAuthorizedKeysFile " +
                                 scratch_ +
                                 "/authorized_keys\n"
                                 "PubkeyAuthentication yes\nPasswordAuthentication no\n"
                                 "KbdInteractiveAuthentication no\nUsePAM no\nStrictModes no\n"
                                 "PermitRootLogin prohibit-password\nPidFile none\n"
                                 "Subsystem sftp internal-sftp\n"
                                 "AllowUsers " +
                                 std::string(user->pw_name) +
                                 "\nForceCommand internal-sftp\nDisableForwarding yes\n"
                                 "PermitTTY no\n";
        if (!WriteText(config, text, 0600))
            return Fail("cannot write sshd_config: " + std::string(std::strerror(errno)));
        const int log = OpenLog(scratch_ + "/sshd.log");
        // -D keeps sshd in the foreground, so that sshd_ is the server's own pid, and -e sends its
        // messages to stderr and thus into the log.
        const char* argv[] = {sshd.c_str(), "-D", "-e", "-f", config.c_str(), nullptr};
        sshd_ = Start(argv, log);
        bool up = false;
        bool ended = false;
        for (int step = 0; step < 10 * kStepsPerSecond && !up && !ended; ++step) {
            int status = 0;
            // Asked before the port is tried: if another process took the port, that one would
            // answer the connection although this sshd has ended.
            ended = ::waitpid(sshd_, &status, WNOHANG) == sshd_;
            up = !ended && Listening(port_);
            if (!up && !ended)
                Nap();
        }
        const std::string said = Said(log);
        if (log >= 0)
            ::close(log);
        if (up)
            return true;
        // An sshd that ended was already collected by the loop, so only a silent one is stopped.
        if (!ended)
            Stop(sshd_);
        sshd_ = -1;
        // Someone took the port in between: another one.
        if (said.find("in use") == std::string::npos)
            return Fail("sshd did not start: " + (said.empty() ? std::string("no answer") : said));
    }
    return Fail("sshd found no free port");
}

// The mount goes while sshd still serves it, so that sshfs can finish its work with the server;
// the base destructor then removes the scratch folder.
SshfsMount::~SshfsMount() {
    Unmount();
    Stop(sshd_);
}

bool AwaitReleases(const std::string& folder) {
    for (int step = 0;; ++step) {
        bool hidden = false;
        // A folder that cannot be opened gives no names and so counts as having nothing left to
        // wait for.
        for (const std::string& name : FolderNames(folder))
            hidden = hidden || name.rfind(".fuse_hidden", 0) == 0;
        if (!hidden)
            return true;
        // Checked after the look at the folder, so there is one last look after the 500th nap.
        if (step == 10 * kStepsPerSecond)
            return false;
        Nap();
    }
}

FatMount::FatMount(int megabytes) {
    if (!reason_.empty())
        return;
    const std::string mkfs = Find("mkfs.vfat");
    const std::string fusefat = Find("fusefat");
    if (mkfs.empty() || fusefat.empty()) {
        Fail("mkfs.vfat or fusefat missing (tools/deps installs dosfstools and fusefat)");
        return;
    }
    const std::string image = scratch_ + "/fat.img";
    // mkfs.vfat -C takes the size in blocks of 1024 bytes: 16 megabytes are 16384 blocks.
    const std::string blocks = std::to_string(megabytes * 1024);
    const char* make[] = {mkfs.c_str(), "-C", image.c_str(), blocks.c_str(), nullptr};
    if (!Run(make, 30)) {
        Fail("mkfs.vfat could not make an image");
        return;
    }
    const char* argv[] = {fusefat.c_str(), "-f",           "-o",   "rw+",
                          image.c_str(),   point_.c_str(), nullptr};
    Mount(argv, "fusefat", 10);
}

// The image lies in scratch_, which the base destructor removes only after the mount is gone.
FatMount::~FatMount() {
    Unmount();
}

} // namespace testsupport

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Real file systems of the kind users mount, for the tests: a folder served
// by an sshd of the test's own on 127.0.0.1 and mounted with sshfs's default
// options, and a FAT image made by mkfs.vfat and mounted with fusefat. They
// answer from caches and refuse calls the way the real thing does, which the
// tests' own passthrough never would. No Qt here.

#include <string>
#include <sys/types.h>

namespace testsupport {

/// What the mounts share: a scratch folder of their own, the mount point in
/// it, the process that serves the mount, and the reason when it is not there.
class RealMount {
public:
    virtual ~RealMount();
    RealMount(const RealMount&) = delete;
    RealMount& operator=(const RealMount&) = delete;

    bool mounted() const { return mounted_; }
    /// Why there is no mount (tests skip with it); "" when there is.
    const std::string& reason() const { return reason_; }
    /// The mount point; `*this / "x"` is the mounted "x".
    const std::string& path() const { return point_; }
    std::string operator/(const std::string& name) const { return point_ + "/" + name; }

protected:
    RealMount();
    /// Unmounts (lazily when busy) and ends the FUSE driver. A derived class
    /// with servers of its own calls it first in its destructor, before it
    /// stops them; the scratch folder goes last.
    void Unmount();
    /// Starts `argv` (which must stay in the foreground) and waits up to
    /// `seconds` for a FUSE mount to appear on path(); sets mounted() or
    /// reason(), naming `what`, from what the process wrote to stderr.
    void Mount(const char* const argv[], const char* what, int seconds);
    bool Fail(const std::string& reason);
    /// Whether a file system (a live or a dead one) is mounted on path().
    bool PointMounted() const;

    std::string scratch_;
    std::string point_;
    std::string reason_;
    pid_t server_ = -1; // the FUSE driver's process
    bool mounted_ = false;
};

/// An sshd of its own on a free port of 127.0.0.1 (host and user key made
/// for the run, public key only, no PAM, as the current user) serving a
/// folder that sshfs mounts with its default options; only what reaching the
/// server takes is passed (port, identity, the run's host key). Changes "on
/// the server" are made in served() directly, beside the mount.
class SshfsMount : public RealMount {
public:
    SshfsMount();
    ~SshfsMount() override;

    /// The folder the server serves, as the server sees it.
    const std::string& served() const { return served_; }
    std::string Served(const std::string& name) const { return served_ + "/" + name; }

private:
    bool StartServer();

    std::string served_;
    pid_t sshd_ = -1;
    int port_ = 0;
};

/// Waits, up to 10 s, until `folder` (through the mount, or as the server or
/// the backing store sees it) holds no ".fuse_hidden" name: the name a FUSE
/// library gives a file removed or replaced while still open, until its
/// release reaches the driver, which may come after the close has returned.
/// True when none is left; false when one is still there then.
bool AwaitReleases(const std::string& folder);

/// A FAT image of `megabytes` made by mkfs.vfat and mounted read-write with
/// fusefat: no chmod, chown, hard links, O_TMPFILE or ftruncate there.
class FatMount : public RealMount {
public:
    explicit FatMount(int megabytes = 16);
    ~FatMount() override;
};

} // namespace testsupport

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Mounts the tests' own FUSE file system (tidy_testfs) over a backing folder,
// so that tests meet, on a real mount, what USB sticks and network shares do:
// no chmod, no rename flags, no hard links, no O_TMPFILE, a listing that
// fails part way, a folder followed by its path. No Qt here.

#include <string>
#include <sys/types.h>

namespace testsupport {

class FuseMount {
public:
    /// Mounts a passthrough of `backing` on a fresh empty folder and waits
    /// (up to a few seconds) until the mount is there. `options` are the
    /// file system's -o options, comma-separated ("nochmod,nolinks"), or
    /// empty. When anything is missing (no libfuse at build time, no
    /// /dev/fuse, no right to mount), mounted() is false and reason() says why:
    /// tests skip with that reason.
    FuseMount(const std::string& backing, const std::string& options = {});
    /// Unmounts (lazily if still busy), ends the file system's process and
    /// removes the mount point folder.
    ~FuseMount();
    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }
    /// The mount point; `path() + "/x"` is the backing folder's "x".
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    void Unmount();

    std::string path_;
    std::string reason_;
    pid_t process_ = -1;
    bool mounted_ = false;
};

} // namespace testsupport

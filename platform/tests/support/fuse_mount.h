// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Mounts the tests' own FUSE file system (tidy_testfs) over a backing folder,
// so that tests meet, on a real mount, what USB sticks and network shares do:
// no chmod, no rename flags, no hard links, no O_TMPFILE, a listing that
// fails part way, a folder followed by its path. No Qt here.

#include "real_mounts.h"

#include <string>

namespace testsupport {

class FuseMount : public RealMount {
public:
    /// Mounts a passthrough of `backing` on a fresh empty folder and waits
    /// (up to a few seconds) until the mount is there. `options` are the
    /// file system's -o options, comma-separated ("nochmod,nolinks"), or
    /// empty. When anything is missing (no libfuse at build time, no
    /// /dev/fuse, no right to mount), mounted() is false and reason() says why:
    /// tests skip with that reason. Gone, it unmounts (lazily if still busy),
    /// ends the file system's process and removes the mount point folder.
    explicit FuseMount(const std::string& backing, const std::string& options = {});
};

} // namespace testsupport

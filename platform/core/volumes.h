// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The volumes a user can choose from: the mount table read as text, labels
// from the links udev keeps. Reading them never looks at a mount point, so a
// dead network mount cannot hold up whoever asks.

#include <string>
#include <vector>

namespace platform {

/// One mounted volume that holds a real file system.
struct Volume {
    std::string mountPath; ///< exact bytes, unescaped
    std::string label;     ///< "" when none can be read

    bool operator==(const Volume&) const = default;
};

/// The real volumes from a mountinfo text (as in /proc/self/mountinfo), in path
/// order (a folder's volumes right after it: "/a", "/a/b", "/a b"); pseudo file
/// systems (proc, sysfs, cgroup, tmpfs, squashfs, overlay other than "/", ...)
/// are left out and "/" is always present. A path mounted more than once counts
/// once, as its last (visible) mount. Octal escapes (\040) are decoded. Labels
/// come from the links in `labelsDir` (normally /dev/disk/by-label) whose
/// target is the mount's source device; \xNN escapes in their names decoded.
///
/// A file mounted on a file (containers do so with /etc/hosts) cannot be told
/// from a folder without looking at it; it is listed, and entering it fails
/// as entering any file does.
std::vector<Volume> ReadVolumes(const std::string& mountinfo, const std::string& labelsDir);

/// ReadVolumes over this process's mount table and /dev/disk/by-label.
std::vector<Volume> SystemVolumes();

/// The index of the volume that holds `folder` (a full path): the one with the
/// longest mount path that is a whole-component prefix of it; -1 for none.
int VolumeHolding(const std::vector<Volume>& volumes, const std::string& folder);

} // namespace platform

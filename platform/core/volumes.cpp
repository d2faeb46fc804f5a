// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/volumes.h"

#include "platform/core/posix_io.h"
#include "platform/core/text.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <string_view>
#include <unistd.h>

namespace platform {

namespace {

// File systems that hold no files of the user's: kernel interfaces, memory
// file systems, and read-only images mounted by package managers.
bool IsPseudoFileSystem(std::string_view type) {
    // Built once, on the first call; the views point at string literals, so they stay valid. The
    // match is on the whole type name: "fuse.portal" is listed, but another "fuse.…" type that is
    // not counts as real.
    static const std::set<std::string_view> kPseudo = {
        "autofs",          "binfmt_misc", "bpf",
        "cgroup",          "cgroup2",     "configfs",
        "debugfs",         "devpts",      "devtmpfs",
        "efivarfs",        "fusectl",     "hugetlbfs",
        "mqueue",          "nsfs",        "proc",
        "pstore",          "ramfs",       "rpc_pipefs",
        "securityfs",      "selinuxfs",   "smackfs",
        "squashfs",        "sysfs",       "tmpfs",
        "tracefs",         "nfsd",        "rootfs",
        "overlay",         "aufs",        "fuse.gvfsd-fuse",
        "fuse.portal",     "fuse.lxcfs",  "fuse.snapfuse",
        "fuse.squashfuse", "cpuset",      "pipefs",
        "sockfs",          "bdev",        "functionfs",
        "devfs",
    };
    return kPseudo.count(type) != 0;
}

// mountinfo writes blank, tab, newline and backslash as \ooo.
std::string DecodeOctalEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Three digits must follow the backslash, so "\040" gives 0*64 + 4*8 + 0 = 32, a blank. A
        // backslash without them is copied as it stands.
        if (text[i] == '\\' && i + 3 < text.size()) {
            const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
            if (isOctal(text[i + 1]) && isOctal(text[i + 2]) && isOctal(text[i + 3])) {
                const int value =
                    (text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0');
                // Three octal digits reach 511; a value above 255 fits no byte, so its text is
                // kept undecoded.
                if (value <= 0xFF) {
                    out += static_cast<char>(value);
                    // Skips the digits; the loop's own step then passes the backslash.
                    i += 3;
                    continue;
                }
            }
        }
        out += text[i];
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Lies outside 0..15, so the caller can tell a non-digit from the digit 0.
    return -1;
}

// udev writes bytes it deems unsafe in link names as \xNN.
std::string DecodeHexEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            const int hi = HexValue(text[i + 2]);
            const int lo = HexValue(text[i + 3]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string RealPath(const std::string& path) {
    // With a null buffer realpath allocates the result, which has to be freed here. A path that
    // cannot be resolved comes back as "", which both callers test for.
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return {};
    std::string out(resolved);
    std::free(resolved);
    return out;
}

// Device (resolved) -> label, from the links in `labelsDir`.
std::map<std::string, std::string> ReadLabels(const std::string& labelsDir) {
    std::map<std::string, std::string> labels;
    DIR* dir = opendir(labelsDir.c_str());
    // Without the folder there are simply no labels; the volumes are still listed.
    if (dir == nullptr)
        return labels;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name(entry->d_name);
        // Copied into a string, because the next readdir may overwrite the entry that the view
        // points into.
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    closedir(dir);
    // Sorted, so that two links to one device give the same label every time.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string device = RealPath(labelsDir + "/" + name);
        // emplace keeps an existing entry, so the first name in sorted order wins. A link that
        // does not resolve is left out.
        if (!device.empty())
            labels.emplace(device, DecodeHexEscapes(name));
    }
    return labels;
}

// Path order: "/" sorts below every other byte, so that a folder's volumes
// follow it directly ("/a", "/a/b", "/a b").
bool PathLess(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // -1 is below every unsigned byte, so "/a/b" comes before "/a b", though a blank (32) is
        // less than a slash (47). Without the cast, byte 0xFF could be -1 too where char is
        // signed.
        const int x = a[i] == '/' ? -1 : static_cast<unsigned char>(a[i]);
        const int y = b[i] == '/' ? -1 : static_cast<unsigned char>(b[i]);
        if (x != y)
            return x < y;
    }
    // A path sorts before its own extensions, and equal paths give false, as the map's ordering
    // requires.
    return a.size() < b.size();
}

bool HoldsFolder(const std::string& mountPath, const std::string& folder) {
    // The root already ends in the slash that the test below expects after the mount path; "/home"
    // would fail there.
    if (mountPath == "/")
        return !folder.empty() && folder[0] == '/';
    // The prefix must end at a component boundary: "/mnt/a" holds "/mnt/a" and "/mnt/a/x", but not
    // "/mnt/ab".
    return folder.size() >= mountPath.size() &&
           folder.compare(0, mountPath.size(), mountPath) == 0 &&
           (folder.size() == mountPath.size() || folder[mountPath.size()] == '/');
}

} // namespace

// Works in two passes: the lines are first gathered by mount point, then the real mounts become
// volumes in PathLess order, with labels where the device has one.
std::vector<Volume> ReadVolumes(const std::string& mountinfo, const std::string& labelsDir) {
    struct Mount {
        std::string source;
        bool real = false;
    };
    std::map<std::string, Mount, decltype(&PathLess)> mounts(&PathLess);
    std::size_t at = 0;
    while (at < mountinfo.size()) {
        std::size_t end = mountinfo.find('\n', at);
        if (end == std::string::npos)
            end = mountinfo.size();
        // Split before decoding, so that an escaped blank inside a path does not break its field
        // in two.
        const std::vector<std::string_view> fields =
            SplitNonEmpty(std::string_view(mountinfo).substr(at, end - at), ' ');
        at = end + 1;
        // id parent major:minor root mountpoint options [optional...] - type source superoptions
        if (fields.size() < 8)
            continue;
        // Six fixed fields come first, then zero or more optional ones, so the hyphen's place
        // varies. In "36 35 98:0 / /mnt/a rw shared:1 - ext4 /dev/sda1 rw" it is field 7, the type
        // field 8 and the source field 9.
        std::size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-")
            ++dash;
        if (dash + 1 >= fields.size())
            continue;
        std::string path = DecodeOctalEscapes(fields[4]);
        if (path.empty() || path[0] != '/')
            continue;
        // A mount point listed again reuses its entry, so its last line decides both type and
        // source.
        Mount& mount = mounts[path];
        // The root counts whatever its type, even "overlay".
        mount.real = path == "/" || !IsPseudoFileSystem(fields[dash + 1]);
        mount.source = dash + 2 < fields.size() ? DecodeOctalEscapes(fields[dash + 2]) : "";
    }
    // Adds the root if no line named it, so the result is never empty, even for empty input.
    mounts["/"].real = true;

    const std::map<std::string, std::string> labels = ReadLabels(labelsDir);
    std::vector<Volume> volumes;
    for (const auto& [path, mount] : mounts) {
        if (!mount.real)
            continue;
        Volume volume{path, {}};
        // Only a source that names a device can have a label; "overlay" or
        // "server:/share" must not be looked up relative to the working folder.
        if (!mount.source.empty() && mount.source[0] == '/') {
            // Labels are keyed by resolved device path, so a source that is itself a link must be
            // resolved to match.
            std::string device = RealPath(mount.source);
            if (device.empty())
                device = mount.source;
            if (const auto found = labels.find(device); found != labels.end())
                volume.label = found->second;
        }
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

std::vector<Volume> SystemVolumes() {
    std::string mountinfo;
    // If the open fails, the text stays empty and the list holds just "/".
    if (const int fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC); fd >= 0) {
        ReadAll(fd, mountinfo);
        close(fd);
    }
    return ReadVolumes(mountinfo, "/dev/disk/by-label");
}

// The longest mount path holding the folder wins: for "/home/x", "/home" beats "/". Gives its
// index, or -1 when none holds it. Paths are compared as text, with no links resolved.
int VolumeHolding(const std::vector<Volume>& volumes, const std::string& folder) {
    int best = -1;
    std::size_t bestLength = 0;
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        const std::string& path = volumes[i].mountPath;
        if (HoldsFolder(path, folder) && (best < 0 || path.size() > bestLength)) {
            best = static_cast<int>(i);
            bestLength = path.size();
        }
    }
    return best;
}

} // namespace platform

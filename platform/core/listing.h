// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Listing a folder on raw byte names: what readdir gives is what callers get
// back, undecoded.

#include "platform/core/posix_io.h"

#include <dirent.h>
#include <string>
#include <vector>

namespace platform {

/// One folder's entries, each list sorted ignoring ASCII case (ties by bytes).
struct FolderListing {
    std::vector<std::string> files;   ///< not a folder, not hidden; links to files and dangling links included
    std::vector<std::string> folders; ///< non-hidden subfolders, links to folders included
    /// 0 when the folder was read to its end; otherwise the errno of the
    /// failure (open, or readdir partway), and the lists hold only what was
    /// read before it.
    int error = 0;
    /// The folder that was read (zero when it could not be opened).
    FolderId folder;
};

/// Lists `folder` with readdir. Hidden entries (a name beginning with ".") are
/// left out. A folder that cannot be opened gives empty lists and its errno.
FolderListing ListFolder(const std::string& folder);
/// The same for a folder that is open already.
FolderListing ListFolder(const OpenFolder& folder);

namespace testing {
/// Replaces readdir in the listings, so that tests can make a listing fail
/// partway; nullptr restores it.
using ReaddirFn = struct dirent* (*)(DIR* dir);
void SetReaddir(ReaddirFn fn);
} // namespace testing

} // namespace platform

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Listing a folder on raw byte names: what readdir gives is what callers get
// back, undecoded.

#include "platform/core/bulk_memory.h"
#include "platform/core/posix_io.h"

#include <cstddef>
#include <dirent.h>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// The names of one list, in the list's order: one view per name into a
/// store of all names back to back, which the list owns. A big folder's names
/// thus cost their bytes and one view each, not a string each. The views stay
/// valid, and in place, as long as the list does, also when the list is moved
/// (it cannot be copied).
class NameList {
public:
    NameList() = default;
    NameList(NameList&& other) noexcept;
    NameList& operator=(NameList&& other) noexcept;

    std::span<const std::string_view> Views() const { return {views_, count_}; }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    /// The bytes of all names together.
    std::size_t Bytes() const { return bytes_; }
    std::string_view operator[](std::size_t index) const { return views_[index]; }
    const std::string_view* begin() const { return views_; }
    const std::string_view* end() const { return views_ + count_; }

private:
    friend class NameListBuilder;
    /// The store's blocks and the block that holds the views.
    std::vector<BulkBlock> blocks_;
    const std::string_view* views_ = nullptr;
    std::size_t count_ = 0;
    std::size_t bytes_ = 0;
};

/// A file as a listing saw it; `error` is the errno when it could not be
/// looked at (0 otherwise).
struct ListedLook {
    FileLook look;
    int error = 0;
};

/// One folder's entries, each list sorted ignoring ASCII case (ties by bytes).
struct FolderListing {
    NameList files;   ///< not a folder, not hidden; links to files and dangling links included
    NameList folders; ///< non-hidden subfolders, links to folders included
    /// 0 when the folder was read to its end; otherwise the errno of the
    /// failure (open, or readdir partway), and the lists hold only what was
    /// read before it.
    int error = 0;
    /// The folder that was read (zero when it could not be opened).
    FolderId folder;
    /// Where the folder follows paths (OpenFolder::followsPaths()), each
    /// file's look as listed, in the order of `files`; empty elsewhere.
    std::vector<ListedLook> looks;
};

/// Lists `folder` with readdir. Hidden entries (a name beginning with ".") are
/// left out. A folder that cannot be opened gives empty lists and its errno.
/// Where the folder follows paths, each file is looked at as listed: by then
/// a network or FUSE file system's folder may no longer be the one at the
/// path, and the files' looks are what tells.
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

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The target of a one-file rename: the source path with everything up to and
// including the first " - " of its file name dropped, in the same folder.
// Plain byte strings; no toolkit, no file system.

#include <cstddef>
#include <string>
#include <string_view>

namespace prefixdrop {

inline constexpr std::size_t kMaxNameLength = 255;

/// The target path for `source`: its directory part (up to and including its
/// last slash), then the trimmed text after the first " - " of
/// its file-name part. Only the first 255 bytes of the file-name part are
/// looked at, and at most 255 bytes of the remainder are taken.
///
/// A file-name part without a separator gives `source` itself, so that a
/// rename to it is refused and nothing moves.
std::string TargetPath(std::string_view source);

} // namespace prefixdrop

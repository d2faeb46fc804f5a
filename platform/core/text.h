// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Byte-string helpers shared by the three programs' rules. Texts are raw bytes
// (UTF-8 on this platform, but never assumed valid); every length and position
// counts bytes.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// The separator of a name's parts: blank, hyphen-minus, blank. The rules look
/// for its first occurrence, byte by byte.
inline constexpr std::string_view kSeparator = " - ";

/// Where the first kSeparator in `name` starts; npos when there is none.
std::size_t FindSeparator(std::string_view name);

/// Removes every leading and trailing byte 0..32; bytes above 32 and everything
/// inside stay. A text made only of such bytes trims to "". The result is a
/// part of `text`, no copy.
std::string_view Trim(std::string_view text);

/// The non-empty pieces of `text` between `separator`s (runs of separators
/// give no empty pieces): a path's components, a mountinfo line's fields.
std::vector<std::string_view> SplitNonEmpty(std::string_view text, char separator);

/// A-Z to a-z; every other byte (so every byte of a multi-byte sequence)
/// stays as it is, whatever the locale.
constexpr char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// Length of the directory part: the path up to and including its last
/// slash, 0 when it has none. A colon or backslash is an ordinary name byte.
std::size_t DirectoryPartLength(std::string_view path);

/// The text after the last slash: the whole path when it has none, "" when
/// the path ends in one (the root "/").
std::string LastComponent(std::string_view path);

} // namespace platform

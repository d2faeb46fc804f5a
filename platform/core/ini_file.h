// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small INI file editor. Reading never fails; writing changes one line (or
// adds a section or key) and leaves every other byte of the file as it was.

#include <string>

namespace platform {

class IniFile {
public:
    explicit IniFile(std::string path);

    /// The value of `key` in `section` (both matched ignoring ASCII case), or
    /// `fallback` when the file, the section or the key is missing, or when
    /// the file is larger than 1 MiB. Blanks around the "=" and one pair of
    /// surrounding quotes are removed; the value is otherwise kept byte for
    /// byte. Waits a moment (never long) for a writer that holds the file's
    /// lock.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& fallback) const;

    /// Sets `key` in `section` to `value`, creating the file, the section or
    /// the key when missing. A file that nobody may write, or that we may not,
    /// is left alone. A file with one link in a folder we may write is
    /// replaced whole (a new file beside it, synced, renamed over it, its
    /// owner and mode kept), so a crash never leaves half a file; any other
    /// is rewritten where it is, its links kept, with room for the new bytes
    /// reserved before the first is written. A full disk changes nothing.
    /// The file is locked (flock) from before it is read until its new
    /// content is in place, so writers in several programs take turns. A
    /// file larger than 1 MiB, or one the write would make larger, is left
    /// alone. Throws Error("nach <path> kann nicht geschrieben werden").
    void WriteString(const std::string& section, const std::string& key, const std::string& value);

    /// Whether `value` can be stored: a value is one line, so it holds no
    /// line break (LF or CR).
    static bool CanHold(const std::string& value);

private:
    std::string path_;
};

} // namespace platform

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
    /// `fallback` when the file, the section or the key is missing. Blanks
    /// around the "=" and one pair of surrounding quotes are removed; the
    /// value is otherwise kept byte for byte.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& fallback) const;

    /// Sets `key` in `section` to `value`, creating the file, the section or
    /// the key when missing. The new content is written to a temporary file
    /// beside the target and renamed over it, so a crash never leaves half a
    /// file. Throws Error("nach <path> kann nicht geschrieben werden").
    void WriteString(const std::string& section, const std::string& key,
                     const std::string& value);

private:
    std::string path_;
};

} // namespace platform

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The names that the folder listing and the folder browser must show whole:
// not UTF-8, newline, tab, leading "-", 255 bytes, hidden, links of every
// kind, mixed case.

#include "scratch_folder.h"

#include <string>
#include <vector>

namespace browsertest {

/// Fills `s` with the hard names. HardFiles() and HardFolders() spell out what
/// the lists must show of them, in the order a user sees.
inline void FillHardNames(const testsupport::ScratchFolder& s) {
    for (const char* name :
         {"-dash", "10.txt", "9.txt", "alpha", "Alpha", "Caf\xC3\xA9.txt", "new\nline", "plain.txt",
          "tab\there", "Zeta", "\xFF\xFE bad.bin", ".hidden"})
        s.AddFile(name);
    s.AddFile(std::string(251, 'y') + ".txt");
    s.AddLink("link-to-file", "plain.txt");
    s.AddLink("dangling", "nowhere");
    for (const char* name :
         {"-dashdir", "dir\nwith newline", "sub", "Sub2", "\xE9t\xE9", ".hidden-dir"})
        s.AddFolder(name);
    s.AddLink("link-to-folder", "sub");
    s.AddLink(".hidden-link", "sub");
}

inline std::vector<std::string> HardFiles() {
    return {"-dash",     "10.txt",          "9.txt",     "Alpha",
            "alpha",     "Caf\xC3\xA9.txt", "dangling",  "link-to-file",
            "new\nline", "plain.txt",       "tab\there", std::string(251, 'y') + ".txt",
            "Zeta",      "\xFF\xFE bad.bin"};
}

inline std::vector<std::string> HardFolders() {
    return {"-dashdir", "dir\nwith newline", "link-to-folder", "sub", "Sub2", "\xE9t\xE9"};
}

} // namespace browsertest

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The folder list's two pictures, drawn for this project, each also at twice
// the size for scaled screens, where the small one would be blown up blurred. They are compiled
// in rather than taken from the style: asking the style for its folder icons
// makes Qt read the whole icon theme at start, which cost a third of a
// window's start-up.

namespace platform::icons {

// A closed yellow folder.
inline const char* const kFolderClosed[] = {
    "16 16 5 1",
    ". c None",
    "k c #5A4A10",
    "y c #F2C14E",
    "d c #C99A2E",
    "w c #FBE3A0",
    "................",
    "................",
    ".kkkkk..........",
    "kwwwwwk.........",
    "kyyyyyykkkkkkk..",
    "kwwwwwwwwwwwwwk.",
    "kyyyyyyyyyyyyyk.",
    "kyyyyyyyyyyyyyk.",
    "kyyyyyyyyyyyyyk.",
    "kyyyyyyyyyyyyyk.",
    "kyyyyyyyyyyyyyk.",
    "kyyyyyyyyyyyyyk.",
    "kdddddddddddddk.",
    ".kkkkkkkkkkkkk..",
    "................",
    "................",
};

// The same folder, open: the levels of the current folder's path.
inline const char* const kFolderOpen[] = {
    "16 16 5 1",
    ". c None",
    "k c #5A4A10",
    "y c #F2C14E",
    "d c #C99A2E",
    "w c #FFFFFF",
    "................",
    "................",
    ".kkkkk..........",
    "kdddddk.........",
    "kdddddddkkkkkk..",
    "kdwwwwwwwwwwwdk.",
    "kdwkkkkkkkkkkkkk",
    "kdwkyyyyyyyyyyyk",
    "kdkyyyyyyyyyyyk.",
    "kdkyyyyyyyyyyyk.",
    "kkyyyyyyyyyyyk..",
    "kkyyyyyyyyyyyk..",
    "kyyyyyyyyyyyyk..",
    ".kkkkkkkkkkkk...",
    "................",
    "................",
};

// The closed folder at twice the size.
inline const char* const kFolderClosed2x[] = {
    "32 32 5 1",
    ". c None",
    "d c #C99A2E",
    "k c #5A4A10",
    "w c #FBE3A0",
    "y c #F2C14E",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    ".kkkkkkkkkkkk...................",
    ".kwwwwwwwwwwk...................",
    ".kwwwwwwwwwwk...................",
    "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkk..",
    "kwwwwwwwwwwwwwwwwwwwwwwwwwwwwk..",
    "kwwwwwwwwwwwwwwwwwwwwwwwwwwwwk..",
    "kwwwwwwwwwwwwwwwwwwwwwwwwwwwwk..",
    "kyyyyyyyyyyyyyyyyyyyyyyyyyyyyk..",
    "kyyyyyyyyyyyyyyyyyyyyyyyyyyyyk..",
    "kyyyyyyyyyyyyyyyyyyyyyyyyyyyyk..",
    "kyyyyyyyyyyyyyyyyyyyyyyyyyyyyk..",
    "kyyyyyyyyyyyyyyyyyyyyyyyyyyyyk..",
    "kyyyyyyyyyyyyyyyyyyyyyyyyyyyyk..",
    "kyyyyyyyyyyyyyyyyyyyyyyyyyyyyk..",
    "kyyyyyyyyyyyyyyyyyyyyyyyyyyyyk..",
    "kyyyyyyyyyyyyyyyyyyyyyyyyyyyyk..",
    "kyyyyyyyyyyyyyyyyyyyyyyyyyyyyk..",
    "kyyyyyyyyyyyyyyyyyyyyyyyyyyyyk..",
    "kyyyyyyyyyyyyyyyyyyyyyyyyyyyyk..",
    "kddddddddddddddddddddddddddddk..",
    "kddddddddddddddddddddddddddddk..",
    "kddddddddddddddddddddddddddddk..",
    "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkk..",
    "................................",
    "................................",
    "................................",
    "................................"
};

// The open folder at twice the size.
inline const char* const kFolderOpen2x[] = {
    "32 32 5 1",
    ". c None",
    "d c #C99A2E",
    "k c #5A4A10",
    "w c #FFFFFF",
    "y c #F2C14E",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    ".kkkkkkkkkkkk...................",
    ".kddddddddddk...................",
    ".kddddddddddk...................",
    "kkkkkkkkkkkkkkkkkkkkkkkkkkkk....",
    "kddddddddddddddddddddddddddk....",
    "kddddddddddddddddddddddddddk....",
    "kddwwwwwwwwwwwwwwwwwwwwwwwwk....",
    "kddwwwwwwwwwwwwwwwwwwwwwwwwk....",
    "kddwwwwwwwwwwwwwwwwwwwwwwwwk....",
    "kddkkkkkkkkkkkkkkkkkkkkkkkkkkkk.",
    "kddkyyyyyyyyyyyyyyyyyyyyyyyyyyk.",
    "kdkkyyyyyyyyyyyyyyyyyyyyyyyyykk.",
    "kdkkyyyyyyyyyyyyyyyyyyyyyyyyyk..",
    "kdkyyyyyyyyyyyyyyyyyyyyyyyyyyk..",
    "kdkyyyyyyyyyyyyyyyyyyyyyyyyykk..",
    "kdkyyyyyyyyyyyyyyyyyyyyyyyyyk...",
    "kkkyyyyyyyyyyyyyyyyyyyyyyyyyk...",
    "kkyyyyyyyyyyyyyyyyyyyyyyyyyk....",
    "kkyyyyyyyyyyyyyyyyyyyyyyyyyk....",
    "kkyyyyyyyyyyyyyyyyyyyyyyyyyk....",
    "kkyyyyyyyyyyyyyyyyyyyyyyyykk....",
    "kyyyyyyyyyyyyyyyyyyyyyyyyykk....",
    "kkkkkkkkkkkkkkkkkkkkkkkkkkkk....",
    "................................",
    "................................",
    "................................",
    "................................"
};

} // namespace platform::icons

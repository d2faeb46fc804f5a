// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Listings cut short, as a network or FUSE folder cuts them: readdir fails
// partway with an errno. No Qt here.

namespace testsupport {

/// While it lives, every listing's readdir fails with `error` once it has
/// given `entries` names other than "." and ".."; counting starts anew with
/// Restart(). The system's readdir is back when it goes.
class CutListingsShort {
public:
    CutListingsShort(int entries, int error);
    ~CutListingsShort();
    CutListingsShort(const CutListingsShort&) = delete;
    CutListingsShort& operator=(const CutListingsShort&) = delete;

    void Restart();

private:
    int entries_;
};

} // namespace testsupport

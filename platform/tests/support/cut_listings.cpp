// SPDX-License-Identifier: GPL-3.0-or-later
#include "cut_listings.h"

#include "platform/core/listing.h"

#include <cerrno>
#include <dirent.h>
#include <string_view>

namespace testsupport {

namespace {

// Swaps the listing code's readdir for one that counts names and then fails. The count and the
// errno are shared by the whole file, so two CutListingsShort objects alive together would disturb
// each other.
int g_entriesLeft = 0;
int g_error = 0;

dirent* FailingReaddir(DIR* dir) {
    dirent* entry = readdir(dir);
    if (entry == nullptr)
        return nullptr;
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..")
        return entry;
    // With 2 entries the count goes 2, 1, 0: two names pass and the third call fails, as do later
    // ones until Restart().
    if (g_entriesLeft-- <= 0) {
        errno = g_error;
        return nullptr;
    }
    return entry;
}

} // namespace

CutListingsShort::CutListingsShort(int entries, int error) : entries_(entries) {
    g_error = error;
    Restart();
    platform::testing::SetReaddir(&FailingReaddir);
}

CutListingsShort::~CutListingsShort() {
    platform::testing::SetReaddir(nullptr);
}

void CutListingsShort::Restart() {
    g_entriesLeft = entries_;
}

} // namespace testsupport

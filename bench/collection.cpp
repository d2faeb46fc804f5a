// SPDX-License-Identifier: GPL-3.0-or-later
#include "collection.h"

#include "strip_number.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace bench {

namespace {

// Artists and titles with the bytes real collections have: plain ASCII,
// UTF-8 accents, and (in the Latin-1 entries) single bytes above 127 that are
// no valid UTF-8, as left behind by old rippers and Windows shares.
constexpr std::array<std::string_view, 12> kArtists = {
    "The Beatles",    "Miles Davis",  "Nina Simone",        "Kraftwerk",
    "Daft Punk",      "Bj\xC3\xB6rk", "Sigur R\xC3\xB3s",   "Portishead",
    "Massive Attack", "Air",          "Caf\xC3\xA9 Tacvba", "Radiohead",
};
constexpr std::array<std::string_view, 10> kTitles = {
    "Intro",       "So What",           "Feeling Good", "Autobahn", "One More Time",
    "Hyperballad", "Hopp\xC3\xADpolla", "Roads",        "Teardrop", "Paranoid Android",
};
// The entry .mp3 stands twice, so a third of the indexes get it.
constexpr std::array<std::string_view, 6> kExtensions = {".mp3", ".mp3", ".flac",
                                                         ".mkv", ".mp4", ".ogg"};
// A \x escape swallows every hex digit after it: a new name with a letter from a to f right behind
// such a byte needs its literal split there.
constexpr std::array<std::string_view, 3> kLatin1Artists = {"Mot\xF6rhead", "Bj\xF6rk",
                                                            "Sigur R\xF3s"};

// Adds the text of the current errno to the message. Callers count on it not returning: they go on
// to use the handle they have just tested.
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
    throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

} // namespace

// Works from the index alone. Index 122 gives number 000123, artist 122 % 12 = 2, title (122 / 12)
// % 10 = 0 and extension 122 % 6 = 2: "000123 Nina Simone - Intro 123.flac".
std::string CollectionName(std::size_t index) {
    char number[32];
    // Six digits are the least, not the most: index 999999 gives "1000000".
    std::snprintf(number, sizeof number, "%06zu", index + 1);
    const std::string artist(kArtists[index % kArtists.size()]);
    // Artist and title pairs repeat after 120 files; the number at the end keeps names apart even
    // once the leading one is stripped.
    const std::string title = std::string(kTitles[(index / kArtists.size()) % kTitles.size()]) +
                              " " + std::to_string(index + 1);
    const std::string extension(kExtensions[index % kExtensions.size()]);
    // One name in twenty of each odd kind; the rest is the common
    // "000123 Artist - Title 123.mp3".
    switch (index % 20) {
    // Index 3 gives "000004-Kraftwerk - Intro 4.mkv".
    case 3: // a hyphen after the number
        return std::string(number) + "-" + artist + " - " + title + extension;
    case 7: // no " - " between artist and title
        return std::string(number) + " " + artist + " " + title + extension;
    case 11: // no number
        return artist + " - " + title + extension;
    case 13: // a Latin-1 name: not valid UTF-8
        return std::string(number) + " " + std::string(kLatin1Artists[index % 3]) + " - " + title +
               extension;
    // Index 17 gives "000018So What 18.ogg".
    case 17: // digits glued to the title: the rule leaves it alone
        return std::string(number) + title + extension;
    default:
        return std::string(number) + " " + artist + " - " + title + extension;
    }
}

void MakeFolder(const std::string& folder) {
    if (mkdir(folder.c_str(), 0755) != 0)
        Fail("cannot create", folder);
}

// A failure part way leaves the folder and the files made so far; RemoveCollection clears them.
void MakeCollection(const std::string& folder, std::size_t count) {
    MakeFolder(folder);
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        Fail("cannot open", folder);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = CollectionName(i);
        // O_EXCL turns a repeated name into an error; without it the folder would quietly hold
        // fewer than `count` files.
        const int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            close(dir);
            Fail("cannot create", folder + "/" + name);
        }
        close(fd);
    }
    close(dir);
}

void RemoveCollection(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        // Lets a caller clear leftovers before MakeFolder, which fails on an existing folder.
        if (errno == ENOENT)
            return;
        Fail("cannot open", folder);
    }
    // The descriptor belongs to `dir`; closedir ends it, so it gets no close of its own.
    const int fd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (unlinkat(fd, entry->d_name, 0) != 0) {
            closedir(dir);
            Fail("cannot remove", folder + "/" + std::string(name));
        }
    }
    closedir(dir);
    // Fails unless the folder is empty, so an entry the loop did not see is reported.
    if (rmdir(folder.c_str()) != 0)
        Fail("cannot remove", folder);
}

std::vector<std::string> SortedNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        Fail("cannot open", folder);
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        // Copied into a string, as the next readdir may overwrite the entry.
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> ExpectedAfterStrip(std::vector<std::string> names) {
    for (std::string& name : names) {
        std::string stripped = digitpeel::StripLeadingNumber(name);
        // Needs the original name beside the result, so `name` is replaced only after this test.
        if (!digitpeel::IsConversionError(stripped, name))
            name = std::move(stripped);
    }
    // Stripping changes the order: "000001 The Beatles..." came before "000002 Miles Davis...",
    // but Miles Davis now goes first. SortedNames sorts the same way, so the two lists can be
    // compared directly.
    std::sort(names.begin(), names.end());
    return names;
}

// Sorts its own copy: callers pair runs by position, so their order must stay.
double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    // For 1, 2, 3, 4 `mid` is 2 and the result (2 + 3) / 2 = 2.5.
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

} // namespace bench

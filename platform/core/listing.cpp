// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/listing.h"

#include "platform/core/text.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// AsciiLower on eight bytes at once: each byte 'A'..'Z' gains 0x20, every
// other byte stays (bytes above 127 included, whatever their low seven bits).
std::uint64_t LowerEight(std::uint64_t bytes) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHigh = 0x80 * kOnes;
    const std::uint64_t low7 = bytes & (0x7F * kOnes);
    // The high bit of each byte: its low seven bits are >= 'A', and > 'Z'.
    // No byte carries into the next, since each sum stays below 0x100.
    const std::uint64_t fromA = low7 + (0x80 - 'A') * kOnes;
    const std::uint64_t pastZ = low7 + (0x80 - 'Z' - 1) * kOnes;
    const std::uint64_t upper = fromA & ~pastZ & ~bytes & kHigh;
    return bytes | (upper >> 2);
}

// Eight bytes of `s` from `at` (fewer at its end, the rest zero), the first in
// the highest place, so that integers compare as the bytes do.
std::uint64_t EightAt(std::string_view s, std::size_t at) {
    std::uint64_t word = 0;
    std::memcpy(&word, s.data() + at, std::min<std::size_t>(8, s.size() - at));
    if constexpr (std::endian::native == std::endian::little)
        word = __builtin_bswap64(word);
    return word;
}

// Case-insensitive for ASCII letters only: other bytes (and so every byte of a
// multi-byte sequence) compare as they are, which keeps the order total and
// independent of the locale. Names equal but for case fall back to their raw
// bytes, so "a" and "A" always come out in the same order. Compares eight
// bytes a step: names whose keys tie share their first eight bytes already.
bool LessIgnoringCase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t x = EightAt(a, i);
        const std::uint64_t y = EightAt(b, i);
        if (x == y)
            continue;
        const std::uint64_t lowerX = LowerEight(x);
        const std::uint64_t lowerY = LowerEight(y);
        if (lowerX != lowerY)
            return lowerX < lowerY;
    }
    for (; i < n; ++i) {
        const auto x = static_cast<unsigned char>(AsciiLower(a[i]));
        const auto y = static_cast<unsigned char>(AsciiLower(b[i]));
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return std::memcmp(a.data(), b.data(), n) < 0;
}

// A name with its first eight bytes folded into one integer: names never
// hold a zero byte, so a shorter name's key is padded below every byte, and
// keys order names as LessIgnoringCase does as far as they reach. Most
// comparisons of a sort then end at one integer comparison.
struct Keyed {
    std::uint64_t key;
    std::uint32_t at; ///< where the name lies in the names read
    std::uint32_t size;
};

// How many entries a folder can hold at most, judged by its size: on the
// usual file systems an entry takes at least 12 bytes of it (ext4's smallest
// record; tmpfs counts 20 an entry), and on ext4 its name lies inside that
// record. Reserving that much up front spares a big folder's index and names
// the copies of growing; what is reserved and never touched costs no page,
// and where the size is no bound (tmpfs, long names) the store just grows.
// Capped, so that a file system reporting a huge size reserves no absurd
// amount.
struct Expected {
    std::size_t entries = 0;
    std::size_t bytes = 0;
};

Expected ExpectedFrom(int fd) {
    constexpr std::size_t kMinEntryBytes = 12;
    constexpr std::size_t kCapEntries = std::size_t{1} << 22;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size <= 0)
        return {};
    const auto size = static_cast<std::size_t>(st.st_size);
    return {std::min(size / kMinEntryBytes, kCapEntries),
            std::min(size, kCapEntries * kMinEntryBytes)};
}

} // namespace

// Collects one list's names back to back, each with its key in an index of
// its own, and sorts the index: a sort step moves 16 bytes instead of a
// string. Then the names are copied once more, in the list's order, into the
// list's store: whoever walks the list (every run over the names does) reads
// its memory from front to back, not in the order the folder gave, which
// would miss the cache at nearly every name.
class NameListBuilder {
public:
    explicit NameListBuilder(Expected expected) {
        keyed_.reserve(expected.entries);
        read_.reserve(expected.bytes);
    }

    void Add(const char* name) {
        const std::size_t size = std::strlen(name);
        if (read_.size() + size > std::numeric_limits<std::uint32_t>::max())
            throw std::bad_alloc(); // past what the index can point at
        const auto at = static_cast<std::uint32_t>(read_.size());
        read_.insert(read_.end(), name, name + size);
        keyed_.push_back({LowerEight(EightAt({name, size}, 0)), at,
                          static_cast<std::uint32_t>(size)});
    }

    NameList Finish() && {
        const auto name = [this](const Keyed& k) {
            return std::string_view(read_.data() + k.at, k.size);
        };
        std::sort(keyed_.begin(), keyed_.end(), [&](const Keyed& a, const Keyed& b) {
            return a.key != b.key ? a.key < b.key : LessIgnoringCase(name(a), name(b));
        });
        NameList list;
        list.store_.reserve(read_.size());
        for (const Keyed& k : keyed_)
            list.store_.insert(list.store_.end(), read_.begin() + k.at, read_.begin() + k.at + k.size);
        list.views_.reserve(keyed_.size());
        const char* at = list.store_.data();
        for (const Keyed& k : keyed_) {
            list.views_.emplace_back(at, k.size);
            at += k.size;
        }
        return list;
    }

private:
    /// The names in the order read.
    std::vector<char> read_;
    std::vector<Keyed> keyed_;
};

namespace {

// d_type answers for nearly every entry on local file systems; only links and
// file systems that do not fill it in cost a stat, so big folders stay cheap.
bool IsFolder(int dirFd, const dirent& entry) {
    if (entry.d_type == DT_DIR)
        return true;
    if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK)
        return false;
    struct stat st;
    // Following links: a link to a folder is a folder; a dangling link (or an
    // entry gone since readdir) is not one.
    if (fstatat(dirFd, entry.d_name, &st, 0) != 0)
        return false;
    return S_ISDIR(st.st_mode);
}

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

dirent* SystemReaddir(DIR* dir) {
    return readdir(dir);
}

std::atomic<testing::ReaddirFn> g_readdir{&SystemReaddir};

} // namespace

FolderListing ListFolder(const std::string& folder) {
    const OpenFolder open = TryOpenFolderByPath(folder);
    if (!open.isOpen()) {
        FolderListing listing;
        listing.error = errno;
        return listing;
    }
    return ListFolder(open);
}

FolderListing ListFolder(const OpenFolder& folder) {
    FolderListing listing;
    listing.folder = folder.id();
    // readdir moves the position of the descriptor it reads; a copy of its
    // own leaves the caller's untouched.
    const int fd = folder.isOpen() ? openat(folder.fd(), ".", kFolderFlags) : -1;
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (dir == nullptr) {
        listing.error = folder.isOpen() ? errno : EBADF;
        if (fd >= 0)
            ::close(fd);
        return listing;
    }
    // Closed however the reading ends, also when memory for the names runs out.
    const std::unique_ptr<DIR, int (*)(DIR*)> open(dir, &closedir);
    const auto next = g_readdir.load(std::memory_order_relaxed);
    NameListBuilder files(ExpectedFrom(fd));
    NameListBuilder folders({});
    for (;;) {
        errno = 0;
        const dirent* entry = next(dir);
        if (entry == nullptr) {
            // The end and a failure look alike but for errno.
            listing.error = errno;
            break;
        }
        // "." and ".." are hidden too.
        if (entry->d_name[0] == '.')
            continue;
        (IsFolder(fd, *entry) ? folders : files).Add(entry->d_name);
    }
    listing.files = std::move(files).Finish();
    listing.folders = std::move(folders).Finish();
    return listing;
}


namespace testing {
void SetReaddir(ReaddirFn fn) {
    g_readdir.store(fn != nullptr ? fn : &SystemReaddir, std::memory_order_relaxed);
}
} // namespace testing

} // namespace platform

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/listing.h"

#include "platform/core/bulk_memory.h"
#include "platform/core/text.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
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
    std::string_view name;
};

// How many entries a folder can hold at most, judged by its size: on the
// usual file systems an entry takes at least 12 bytes of it (ext4's smallest
// record; tmpfs counts 20 an entry). Reserving that much up front spares a
// big folder's index the copies of growing, which would touch megabytes of
// fresh memory; what is reserved and never touched costs no page. Capped, so
// that a file system reporting a huge size reserves no absurd amount.
std::size_t EntriesAtMost(int fd) {
    constexpr std::size_t kMinEntryBytes = 12;
    constexpr std::size_t kCap = std::size_t{1} << 22;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size <= 0)
        return 0;
    return std::min(static_cast<std::size_t>(st.st_size) / kMinEntryBytes, kCap);
}

} // namespace

NameList::NameList(NameList&& other) noexcept
    : blocks_(std::move(other.blocks_)), views_(std::exchange(other.views_, nullptr)),
      count_(std::exchange(other.count_, 0)), bytes_(std::exchange(other.bytes_, 0)) {}

NameList& NameList::operator=(NameList&& other) noexcept {
    blocks_.swap(other.blocks_);
    std::swap(views_, other.views_);
    std::swap(count_, other.count_);
    std::swap(bytes_, other.bytes_);
    return *this;
}

// Collects one list's names back to back in blocks that never move, each with
// its key in an index of its own, and sorts the index: a sort step moves 24
// bytes instead of a string. Then the names are copied once more, in the
// list's order, into one block that fits them exactly, and the index turns,
// in place, into the list's views of that block: whoever walks the list
// (every run over the names does) reads its memory from front to back, not
// in the order the folder gave, which would miss the cache at nearly every
// name. The list keeps no memory beyond its names' bytes and the index the
// sort needed anyway. Large blocks come in huge pages; a small folder's names
// fit in the first, small one.
class NameListBuilder {
public:
    explicit NameListBuilder(std::size_t expected) {
        if (expected > 0)
            Grow(expected);
    }

    void Add(const char* name) {
        const std::size_t size = std::strlen(name);
        if (size > free_) {
            const std::size_t usual = read_.empty() ? kFirstBlockBytes : kHugePageBytes;
            const BulkBlock& block = read_.emplace_back(std::max(usual, size));
            at_ = block.data();
            free_ = block.size();
        }
        const std::string_view stored(at_, size);
        std::memcpy(at_, name, size);
        at_ += size;
        free_ -= size;
        if (count_ == capacity_)
            Grow(std::max<std::size_t>(2 * capacity_, kFirstIndexEntries));
        new (keyed_ + count_) Keyed{LowerEight(EightAt(stored, 0)), stored};
        ++count_;
        bytes_ += size;
    }

    NameList Finish() && {
        std::sort(keyed_, keyed_ + count_, [](const Keyed& a, const Keyed& b) {
            return a.key != b.key ? a.key < b.key : LessIgnoringCase(a.name, b.name);
        });
        // A view is smaller than an entry of the index, so the views fit
        // where the entries were, each written where entries already read lay.
        static_assert(sizeof(std::string_view) <= sizeof(Keyed));
        static_assert(alignof(std::string_view) <= alignof(Keyed));
        char* const views = reinterpret_cast<char*>(keyed_);
        NameList list;
        if (count_ > 0) {
            const BulkBlock& ordered = list.blocks_.emplace_back(std::max<std::size_t>(bytes_, 1));
            char* at = ordered.data();
            for (std::size_t i = 0; i < count_; ++i) {
                const std::string_view read = keyed_[i].name;
                std::memcpy(at, read.data(), read.size());
                const std::string_view name(at, read.size());
                at += read.size();
                std::memcpy(views + i * sizeof(std::string_view), &name, sizeof name);
            }
        }
        if (index_)
            list.blocks_.push_back(std::move(*index_));
        list.views_ = reinterpret_cast<const std::string_view*>(views);
        list.count_ = count_;
        list.bytes_ = bytes_;
        return list;
    }

private:
    static constexpr std::size_t kFirstBlockBytes = 16 * 1024;
    static constexpr std::size_t kFirstIndexEntries = 256;

    void Grow(std::size_t entries) {
        if (entries > static_cast<std::size_t>(-1) / sizeof(Keyed))
            throw std::bad_alloc();
        BulkBlock block(entries * sizeof(Keyed));
        auto* const grown = reinterpret_cast<Keyed*>(block.data());
        if (count_ > 0)
            std::memcpy(static_cast<void*>(grown), keyed_, count_ * sizeof(Keyed));
        index_ = std::move(block); // the old index goes with `block`
        keyed_ = grown;
        capacity_ = entries;
    }

    /// The names in the order read; given up when the builder is done.
    std::vector<BulkBlock> read_;
    std::optional<BulkBlock> index_;
    Keyed* keyed_ = nullptr;
    std::size_t count_ = 0;
    std::size_t capacity_ = 0;
    std::size_t bytes_ = 0;
    char* at_ = nullptr;
    std::size_t free_ = 0;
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
    NameListBuilder files(EntriesAtMost(fd));
    NameListBuilder folders(0);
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
    // Right after the read: sshfs's readdir brought each file's attributes
    // from the server, so these looks are the listed folder's and cost no
    // round trip. Local file systems keep their folder, and their cost.
    if (folder.followsPaths()) {
        listing.looks.resize(listing.files.size());
        std::string name;
        for (std::size_t i = 0; i < listing.files.size(); ++i) {
            name.assign(listing.files[i]);
            ListedLook& listed = listing.looks[i];
            if (!LookAt(fd, name.c_str(), listed.look))
                listed.error = errno != 0 ? errno : EIO;
        }
    }
    return listing;
}


namespace testing {
void SetReaddir(ReaddirFn fn) {
    g_readdir.store(fn != nullptr ? fn : &SystemReaddir, std::memory_order_relaxed);
}
} // namespace testing

} // namespace platform

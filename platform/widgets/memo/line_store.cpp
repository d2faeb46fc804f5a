// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/memo/line_store.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

// The first block is enough for the designed line and a small folder; the
// next ones hold tens of thousands of lines each, in whole huge pages.
constexpr std::size_t kFirstBlockBytes = std::size_t{64} << 10;
constexpr std::size_t kBlockBytes = kHugePageBytes;

constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

// The bytes of `word` outside printable ASCII (0x20 to 0x7E), each marked by
// its high bit. No sum carries from one byte into the next: the high bits
// are cleared before adding.
std::uint64_t Unprintable(std::uint64_t word) {
    const std::uint64_t low = word & ~kHighBits;
    const std::uint64_t del = (low + kOnes) & kHighBits;              // 0x7F
    const std::uint64_t printable = (low + 0x60 * kOnes) & kHighBits; // 0x20 and up
    return ((word & kHighBits) | del | (~printable & kHighBits));
}

// A byte outside printable ASCII, one at a time.
bool IsUnprintable(char c) {
    return static_cast<unsigned char>(static_cast<unsigned char>(c) - 0x20) >= 0x5F;
}

// How many of the marks there are: the bytes' ones summed into the top byte.
std::size_t CountMarks(std::uint64_t marks) {
    return static_cast<std::size_t>(((marks >> 7) * kOnes) >> 56);
}

// The bytes of `line` that show as an escape of four characters. A line is
// counted eight bytes at a time: a preview counts every line that holds such
// a byte and could be the widest, in a folder of accented names nearly every
// one, and byte by byte that was most of the memo's share.
std::size_t UnprintableBytes(std::string_view line) {
    const char* bytes = line.data();
    const std::size_t size = line.size();
    std::size_t count = 0;
    if (size < 8) {
        for (const char c : line)
            count += IsUnprintable(c);
        return count;
    }
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + at, 8);
        count += CountMarks(Unprintable(word));
    }
    if (at < size) {
        // The last eight bytes again, without those already counted.
        std::uint64_t word;
        std::memcpy(&word, bytes + size - 8, 8);
        std::uint64_t marks = Unprintable(word);
        const std::size_t counted = 8 - (size - at);
        if constexpr (std::endian::native == std::endian::little)
            marks &= ~std::uint64_t{0} << (8 * counted);
        else
            marks &= ~std::uint64_t{0} >> (8 * counted);
        count += CountMarks(marks);
    }
    return count;
}

// Printable ASCII is 0x20 to 0x7E; as a signed byte, every byte from 0x80 on
// is below 0x20 too. The compiler's vector types make this one compare of
// sixteen bytes at a time on any processor it knows.
using Bytes16 = signed char __attribute__((vector_size(16)));

Bytes16 Copy16(char* to, const char* from) {
    Bytes16 bytes;
    std::memcpy(&bytes, from, 16);
    std::memcpy(to, &bytes, 16);
    return (bytes < 0x20) | (bytes == 0x7F);
}

// Copies `line` to `to` and tells whether any of its bytes is outside
// printable ASCII, in one pass over it: nearly every line of a preview is
// plain ASCII, and then the copy is all the work there is.
bool CopyFindingUnprintable(char* to, std::string_view line) {
    const char* from = line.data();
    const std::size_t size = line.size();
    if (size >= 16) {
        Bytes16 marks = Copy16(to, from);
        for (std::size_t at = 16; at + 16 <= size; at += 16)
            marks |= Copy16(to + at, from + at);
        // The last sixteen bytes, overlapping what is done already.
        marks |= Copy16(to + size - 16, from + size - 16);
        std::uint64_t halves[2];
        std::memcpy(halves, &marks, 16);
        return (halves[0] | halves[1]) != 0;
    }
    if (size >= 8) {
        std::uint64_t first;
        std::uint64_t last;
        std::memcpy(&first, from, 8);
        std::memcpy(&last, from + size - 8, 8);
        std::memcpy(to, &first, 8);
        std::memcpy(to + size - 8, &last, 8);
        return (Unprintable(first) | Unprintable(last)) != 0;
    }
    bool any = false;
    for (std::size_t at = 0; at < size; ++at) {
        to[at] = from[at];
        any |= IsUnprintable(from[at]);
    }
    return any;
}

} // namespace

void MemoLines::Append(std::string_view line) {
    if (line.size() > blockFree_) {
        // A line longer than a block gets a block of its own; the rest of the
        // last block is given up.
        const std::size_t usual = blocks_.empty() ? kFirstBlockBytes : kBlockBytes;
        const BulkBlock& block = blocks_.emplace_back(std::max(usual, line.size()));
        free_ = block.data();
        blockFree_ = block.size();
    }
    char* at = free_;
    const bool unprintable = CopyFindingUnprintable(at, line);
    free_ += line.size();
    blockFree_ -= line.size();
    if (lines_.empty() || line.size() > lines_[longest_].size())
        longest_ = lines_.size();
    // A line is counted through only when it could beat the widest so far.
    const std::size_t bound = unprintable && 4 * line.size() > widestBound_
                                  ? line.size() + 3 * UnprintableBytes(line)
                                  : line.size();
    if (lines_.empty() || bound > widestBound_) {
        widest_ = lines_.size();
        widestBound_ = bound;
    }
    lines_.emplace_back(at, line.size());
}

void MemoLines::Clear() {
    lines_.clear();
    if (!blocks_.empty()) {
        blocks_.erase(blocks_.begin() + 1, blocks_.end());
        free_ = blocks_.front().data();
        blockFree_ = blocks_.front().size();
    }
    longest_ = 0;
    widest_ = 0;
    widestBound_ = 0;
}

} // namespace platform

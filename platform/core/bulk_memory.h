// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Memory for stores that fill megabytes in one go, such as the names of a
// big folder as it is listed. Fresh memory costs a fault for every page
// the program first touches, and on a virtual machine such a fault can cost
// more than filling the page: a store of a few megabytes then spends most of
// its time in faults. A large block is therefore mapped in whole huge pages
// (2 MiB, aligned to them) and offered to the kernel's transparent huge
// pages, so that one fault brings 2 MiB. Where the kernel gives none, the
// block behaves like any other memory: its pages come one by one as they are
// touched. Small blocks come from the ordinary heap.

#include <cstddef>
#include <new>
#include <utility>

namespace platform {

/// From this size on a block is mapped in huge pages.
inline constexpr std::size_t kBulkThreshold = std::size_t{1} << 20;
/// A huge page on x86-64, and on arm64 with 4 KiB pages.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

/// How many bytes a block asked for as `bytes` holds: `bytes` below
/// kBulkThreshold, otherwise `bytes` rounded up to whole huge pages.
std::size_t BulkCapacity(std::size_t bytes);
/// Uninitialised memory for BulkCapacity(bytes) bytes, aligned at least as
/// operator new aligns. Throws std::bad_alloc.
void* AllocateBulk(std::size_t bytes);
/// Gives back a block from AllocateBulk(bytes), named with the same `bytes`.
void FreeBulk(void* block, std::size_t bytes) noexcept;

/// One block from AllocateBulk, given back by its owner; move-only.
class BulkBlock {
public:
    explicit BulkBlock(std::size_t bytes)
        : data_(static_cast<char*>(AllocateBulk(bytes))), asked_(bytes) {}
    BulkBlock(BulkBlock&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), asked_(other.asked_) {}
    BulkBlock& operator=(BulkBlock&& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(asked_, other.asked_);
        return *this;
    }
    BulkBlock(const BulkBlock&) = delete;
    BulkBlock& operator=(const BulkBlock&) = delete;
    ~BulkBlock() {
        if (data_ != nullptr)
            FreeBulk(data_, asked_);
    }

    char* data() const { return data_; }
    /// The bytes the block holds: BulkCapacity of what was asked.
    std::size_t size() const { return BulkCapacity(asked_); }

private:
    char* data_;
    std::size_t asked_;
};

} // namespace platform

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/bulk_memory.h"

#include <cstdint>
#include <sys/mman.h>

namespace platform {

namespace {

// Under AddressSanitizer every block comes from the heap, so that the
// sanitizer still sees a store's bounds.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapLargeBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMapLargeBlocks = false;
#else
constexpr bool kMapLargeBlocks = true;
#endif
#else
constexpr bool kMapLargeBlocks = true;
#endif

bool Mapped(std::size_t bytes) {
    return kMapLargeBlocks && bytes >= kBulkThreshold;
}

std::size_t WholeHugePages(std::size_t bytes) {
    return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

} // namespace

std::size_t BulkCapacity(std::size_t bytes) {
    return Mapped(bytes) ? WholeHugePages(bytes) : bytes;
}

void* AllocateBulk(std::size_t bytes) {
    if (!Mapped(bytes))
        return ::operator new(bytes);
    const std::size_t size = WholeHugePages(bytes);
    // Mapped with a huge page's worth to spare, then cut to the aligned part:
    // the kernel gives huge pages only to aligned 2 MiB ranges.
    const std::size_t spare = kHugePageBytes;
    if (size < bytes || size > SIZE_MAX - spare)
        throw std::bad_alloc(); // no such block fits the address space
    void* const mapped =
        ::mmap(nullptr, size + spare, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    if (aligned > start)
        ::munmap(mapped, aligned - start);
    if (const std::size_t tail = spare - (aligned - start); tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* const block = reinterpret_cast<void*>(aligned);
    // Only a hint: without transparent huge pages (or with them off) the
    // pages come one by one, as anywhere else.
    ::madvise(block, size, MADV_HUGEPAGE);
    return block;
}

void FreeBulk(void* block, std::size_t bytes) noexcept {
    if (block == nullptr)
        return;
    if (!Mapped(bytes)) {
        ::operator delete(block);
        return;
    }
    ::munmap(block, WholeHugePages(bytes));
}

} // namespace platform

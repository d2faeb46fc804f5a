// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Memory for the references' stores, mapped in whole huge pages (2 MiB,
// aligned to them) and offered to the kernel's transparent huge pages: one
// page fault brings 2 MiB instead of 4 KiB. A reference is to be the least
// its work can cost on this machine, and on a virtual machine a fault on a
// fresh page can cost more than filling it. Where the kernel gives no huge
// pages, the pages come one by one as anywhere else.

#include <cstddef>
#include <cstdint>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace bench {

inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

inline std::size_t WholeHugePages(std::size_t bytes) {
    return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

/// WholeHugePages(bytes) of fresh memory, aligned to a huge page.
inline void* MapHugePages(std::size_t bytes) {
    const std::size_t size = WholeHugePages(bytes);
    // Mapped with a huge page to spare, then cut to the aligned part: the
    // kernel gives huge pages only to aligned 2 MiB ranges.
    void* const mapped = ::mmap(nullptr, size + kHugePageBytes, PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    if (aligned > start)
        ::munmap(mapped, aligned - start);
    if (const std::size_t tail = kHugePageBytes - (aligned - start); tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

/// A standard allocator over MapHugePages, for a reference's big index.
template <class T> struct HugePageAllocator {
    using value_type = T;
    HugePageAllocator() = default;
    template <class U> HugePageAllocator(const HugePageAllocator<U>&) noexcept {}
    T* allocate(std::size_t count) { return static_cast<T*>(MapHugePages(count * sizeof(T))); }
    void deallocate(T* block, std::size_t count) noexcept {
        ::munmap(block, WholeHugePages(count * sizeof(T)));
    }
    template <class U> bool operator==(const HugePageAllocator<U>&) const noexcept { return true; }
};

/// One block of MapHugePages, given back by its owner; move-only.
class HugeBlock {
public:
    explicit HugeBlock(std::size_t bytes)
        : data_(static_cast<char*>(MapHugePages(bytes))), size_(WholeHugePages(bytes)) {}
    HugeBlock(HugeBlock&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(other.size_) {}
    HugeBlock& operator=(HugeBlock&&) = delete;
    HugeBlock(const HugeBlock&) = delete;
    HugeBlock& operator=(const HugeBlock&) = delete;
    ~HugeBlock() {
        if (data_ != nullptr)
            ::munmap(data_, size_);
    }

    char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    char* data_;
    std::size_t size_;
};

} // namespace bench

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Memory for the references' stores, in the same huge-page blocks the
// listing uses: a reference is to be the least its work can cost on this
// machine, and on a virtual machine a fault on a fresh page can cost more
// than filling it.

#include "platform/core/bulk_memory.h"

#include <cstddef>
#include <new>

namespace bench {

inline constexpr std::size_t kHugePageBytes = platform::kHugePageBytes;

using HugeBlock = platform::BulkBlock;

/// A standard allocator over the bulk blocks, for a reference's big index.
template <class T> struct HugePageAllocator {
    using value_type = T;
    HugePageAllocator() = default;
    template <class U> HugePageAllocator(const HugePageAllocator<U>&) noexcept {}
    T* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(platform::AllocateBulk(count * sizeof(T)));
    }
    void deallocate(T* block, std::size_t count) noexcept {
        platform::FreeBulk(block, count * sizeof(T));
    }
    template <class U> bool operator==(const HugePageAllocator<U>&) const noexcept { return true; }
};

} // namespace bench

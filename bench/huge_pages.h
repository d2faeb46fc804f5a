// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A standard allocator over platform's bulk blocks, for a reference's index;
// the bench is its only user.

#include "platform/core/bulk_memory.h"

#include <cstddef>
#include <new>

namespace bench {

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

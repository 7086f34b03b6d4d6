// Counts heap allocations: one translation unit of a test or benchmark writes
// SNOWBOUND_COUNT_ALLOCATIONS() at namespace scope, then reads AllocationCount() around the
// code under test.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace testing_support {
inline std::atomic<long>& AllocationCounter() {
    static std::atomic<long> count{0};
    return count;
}
inline long AllocationCount() { return AllocationCounter().load(std::memory_order_relaxed); }
}  // namespace testing_support

#define SNOWBOUND_COUNT_ALLOCATIONS()                                                         \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wmismatched-new-delete\"") \
    void* operator new(std::size_t n) {                                                       \
        ::testing_support::AllocationCounter().fetch_add(1, std::memory_order_relaxed);       \
        if (void* p = std::malloc(n ? n : 1)) return p;                                       \
        throw std::bad_alloc();                                                               \
    }                                                                                         \
    void* operator new[](std::size_t n) {                                                     \
        ::testing_support::AllocationCounter().fetch_add(1, std::memory_order_relaxed);       \
        if (void* p = std::malloc(n ? n : 1)) return p;                                       \
        throw std::bad_alloc();                                                               \
    }                                                                                         \
    void operator delete(void* p) noexcept { std::free(p); }                                  \
    void operator delete[](void* p) noexcept { std::free(p); }                                \
    void operator delete(void* p, std::size_t) noexcept { std::free(p); }                     \
    void operator delete[](void* p, std::size_t) noexcept { std::free(p); }                   \
    _Pragma("GCC diagnostic pop")

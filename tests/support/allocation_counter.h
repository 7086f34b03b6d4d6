// Counts heap allocations: one translation unit of a test or benchmark writes
// SNOWBOUND_COUNT_ALLOCATIONS() at namespace scope, then reads AllocationCount() around the
// code under test.
//
// Every replaceable form of new and delete is replaced (plain, array, nothrow, sized, aligned),
// all on malloc/aligned_alloc and free: a form left out would come from the library (or from a
// sanitizer's allocator) and pair one allocator's new with the other's delete.
// As in the executable, a request made inside a ScopedSceneMemory is served from scene memory
// when it can be (not a heap allocation, not counted); every delete hands scene memory's blocks back.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/scene_memory.h"

namespace testing_support {
// The static sits in an inline function, so all translation units share one counter. Its initial
// value is a constant, so it is ready for allocations made by static constructors before main, and
// setting it up allocates nothing.
inline std::atomic<long>& AllocationCounter() {
    static std::atomic<long> count{0};
    return count;
}
// A running total that this header never resets and that deletes do not lower, so callers compare
// two readings: 120 before and 123 after means three heap requests. Relaxed order keeps the number
// exact but does not synchronize other threads' work; join them before the second reading if their
// allocations should be included.
inline long AllocationCount() { return AllocationCounter().load(std::memory_order_relaxed); }

// Returns null on failure instead of throwing, so the throwing and the nothrow operators can share
// it. The throwing ones turn null into std::bad_alloc, the nothrow ones pass it on.
inline void* CountedAllocate(std::size_t n) noexcept {
    // A null from scene memory is not a failure of the request: it falls through to the heap and
    // is counted there like a request made outside a scope.
    if (engine::scene_memory::InScope())
        if (void* p = engine::scene_memory::Allocate(n)) return p;
    // Counted before malloc runs, so a request that malloc refuses is included. The increment is
    // atomic, so no count is lost when threads allocate at once.
    AllocationCounter().fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which the throwing operators would take for exhausted memory.
    // operator new must give a non-null pointer for size 0, so one byte is requested.
    return std::malloc(n ? n : 1);
}
// Serves the align_val_t operators, which the language picks for types aligned more strictly than
// the default for new. It follows the same order as the overload above: scene memory, then count,
// then heap.
inline void* CountedAllocate(std::size_t n, std::align_val_t a) noexcept {
    // Only alignments up to 16 are offered to scene memory. A request aligned to 32 goes to the
    // heap and is counted even inside a scope.
    if (static_cast<std::size_t>(a) <= 16 && engine::scene_memory::InScope())
        if (void* p = engine::scene_memory::Allocate(n)) return p;
    AllocationCounter().fetch_add(1, std::memory_order_relaxed);
    // Some implementations of aligned_alloc reject alignments smaller than a pointer, so those are
    // raised. With 8-byte pointers, an alignment of 4 becomes 8 and 64 stays 64.
    const std::size_t align = static_cast<std::size_t>(a) < sizeof(void*) ? sizeof(void*) : static_cast<std::size_t>(a);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t size = ((n ? n : 1) + align - 1) / align * align;
    // For 100 bytes at alignment 64 the size is (100 + 63) / 64 * 64 = 128, and for 0 bytes it is
    // 64. The block can be released with plain free, so it needs no delete path of its own.
    return std::aligned_alloc(align, size);
}
// The single way out for every form of delete. The pointer alone decides where a block goes back
// to, so a block may be deleted after its scope has closed, and the size and alignment passed to
// delete are not needed.
inline void CountedFree(void* p) noexcept { engine::scene_memory::FreeAny(p); }
}  // namespace testing_support

#define SNOWBOUND_COUNT_ALLOCATIONS()                                                                  \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wmismatched-new-delete\"")       \
    void* operator new(std::size_t n) {                                                                \
        if (void* p = ::testing_support::CountedAllocate(n)) return p;                                 \
        throw std::bad_alloc();                                                                        \
    }                                                                                                  \
    void* operator new[](std::size_t n) {                                                              \
        if (void* p = ::testing_support::CountedAllocate(n)) return p;                                 \
        throw std::bad_alloc();                                                                        \
    }                                                                                                  \
    void* operator new(std::size_t n, std::align_val_t a) {                                            \
        if (void* p = ::testing_support::CountedAllocate(n, a)) return p;                              \
        throw std::bad_alloc();                                                                        \
    }                                                                                                  \
    void* operator new[](std::size_t n, std::align_val_t a) {                                          \
        if (void* p = ::testing_support::CountedAllocate(n, a)) return p;                              \
        throw std::bad_alloc();                                                                        \
    }                                                                                                  \
    void* operator new(std::size_t n, const std::nothrow_t&) noexcept {                                \
        return ::testing_support::CountedAllocate(n);                                                  \
    }                                                                                                  \
    void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {                              \
        return ::testing_support::CountedAllocate(n);                                                  \
    }                                                                                                  \
    void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {            \
        return ::testing_support::CountedAllocate(n, a);                                               \
    }                                                                                                  \
    void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {          \
        return ::testing_support::CountedAllocate(n, a);                                               \
    }                                                                                                  \
    void operator delete(void* p) noexcept {                                                           \
        ::testing_support::CountedFree(p);                                                             \
    }                                                                                                  \
    void operator delete[](void* p) noexcept {                                                         \
        ::testing_support::CountedFree(p);                                                             \
    }                                                                                                  \
    void operator delete(void* p, std::size_t) noexcept {                                              \
        ::testing_support::CountedFree(p);                                                             \
    }                                                                                                  \
    void operator delete[](void* p, std::size_t) noexcept {                                            \
        ::testing_support::CountedFree(p);                                                             \
    }                                                                                                  \
    void operator delete(void* p, std::align_val_t) noexcept {                                         \
        ::testing_support::CountedFree(p);                                                             \
    }                                                                                                  \
    void operator delete[](void* p, std::align_val_t) noexcept {                                       \
        ::testing_support::CountedFree(p);                                                             \
    }                                                                                                  \
    void operator delete(void* p, std::size_t, std::align_val_t) noexcept {                            \
        ::testing_support::CountedFree(p);                                                             \
    }                                                                                                  \
    void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {                          \
        ::testing_support::CountedFree(p);                                                             \
    }                                                                                                  \
    void operator delete(void* p, const std::nothrow_t&) noexcept {                                    \
        ::testing_support::CountedFree(p);                                                             \
    }                                                                                                  \
    void operator delete[](void* p, const std::nothrow_t&) noexcept {                                  \
        ::testing_support::CountedFree(p);                                                             \
    }                                                                                                  \
    void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {                  \
        ::testing_support::CountedFree(p);                                                             \
    }                                                                                                  \
    void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {                \
        ::testing_support::CountedFree(p);                                                             \
    }                                                                                                  \
    _Pragma("GCC diagnostic pop")

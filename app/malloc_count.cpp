// The executable's C allocator entry points: glibc's own allocator, with every allocation counted
// while --frame-stats is recording. Everything in the process allocates through these (operator
// new, Bullet's aligned allocator, OpenAL, SDL, Mesa), so the count misses nothing.
// Sanitizers bring their own allocator: with one, nothing here is built and the frame stats say
// that allocations were not counted.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define SNOWBOUND_OWN_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SNOWBOUND_OWN_ALLOCATOR 1
#endif

#ifndef SNOWBOUND_OWN_ALLOCATOR
#include <malloc.h>

#include <cerrno>
#include <cstddef>

#include "engine/frame_counters.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);

namespace {
struct SeesMalloc {
    SeesMalloc() { engine::allocation_counter::seesMalloc.store(true); }
} g_seesMalloc;
}  // namespace

void* malloc(std::size_t size) {
    engine::allocation_counter::Note();
    return __libc_malloc(size);
}

void free(void* p) { __libc_free(p); }

void* calloc(std::size_t count, std::size_t size) {
    engine::allocation_counter::Note();
    return __libc_calloc(count, size);
}

void* realloc(void* p, std::size_t size) {
    // Shrinking or growing in place takes nothing new from the heap.
    if (!p || size > malloc_usable_size(p)) engine::allocation_counter::Note();
    return __libc_realloc(p, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
    engine::allocation_counter::Note();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    engine::allocation_counter::Note();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    engine::allocation_counter::Note();
    void* p = __libc_memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
}
#endif  // SNOWBOUND_OWN_ALLOCATOR

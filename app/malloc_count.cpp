// The executable's C allocator entry points: glibc's own allocator, with every allocation counted
// while --frame-stats is recording. Everything in the process allocates through these (operator
// new, Bullet's aligned allocator, OpenAL, SDL, Mesa), so the count misses nothing.
// Inside a ScopedSceneMemory (making scene objects, on the main thread) requests are served from
// scene memory, reserved at scene load; only what that cannot serve reaches glibc, and is counted.
// A block of scene memory freed here (from any thread) goes back on its free list.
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
// So does the browser build (its C library's allocator has no glibc entry points to wrap).
#ifdef __EMSCRIPTEN__
#define SNOWBOUND_OWN_ALLOCATOR 1
#endif

#ifndef SNOWBOUND_OWN_ALLOCATOR
#include <malloc.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "engine/frame_counters.h"
#include "engine/scene_memory.h"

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

namespace scene_memory = engine::scene_memory;

void* FromSceneMemory(std::size_t size) {
    return scene_memory::InScope() ? scene_memory::Allocate(size) : nullptr;
}
}  // namespace

void* malloc(std::size_t size) {
    if (void* p = FromSceneMemory(size)) return p;
    engine::allocation_counter::Note();
    return __libc_malloc(size);
}

void free(void* p) {
    if (scene_memory::Owns(p)) scene_memory::Free(p);
    else __libc_free(p);
}

void* calloc(std::size_t count, std::size_t size) {
    if (scene_memory::InScope() && (size == 0 || count <= scene_memory::kLargestBlock / size)) {
        if (void* p = scene_memory::Allocate(count * size)) return std::memset(p, 0, count * size);
    }
    engine::allocation_counter::Note();
    return __libc_calloc(count, size);
}

void* realloc(void* p, std::size_t size) {
    if (p && size == 0) {
        free(p);
        return nullptr;
    }
    const bool ours = p && scene_memory::Owns(p);
    const std::size_t usable = !p ? 0 : ours ? scene_memory::UsableSize(p) : malloc_usable_size(p);
    if (p && size <= usable) {
        // Shrinking or growing in place takes nothing new from the heap.
        return ours ? p : __libc_realloc(p, size);
    }
    if (!ours && !scene_memory::InScope()) {
        engine::allocation_counter::Note();
        return __libc_realloc(p, size);
    }
    void* q = malloc(size);
    if (q && p) {
        std::memcpy(q, p, usable < size ? usable : size);
        free(p);
    }
    return q;
}

void* memalign(std::size_t alignment, std::size_t size) {
    if (alignment <= 16)
        if (void* p = FromSceneMemory(size)) return p;
    engine::allocation_counter::Note();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
}
#endif  // SNOWBOUND_OWN_ALLOCATOR

// Storage for what a scene makes while it runs: copies of templates (objects, components, their
// names and lists), the physics bodies, shapes and joints they bring, animator set-up. It is
// reserved when a scene loads (as much again as the built scene holds, kept across loads), carved
// into blocks by size, and every block given back goes on a free list for the next request of
// its size: a pool that grows during play takes blocks, not heap allocations.
//
// Requests reach it in two ways: code that makes scene objects opens a ScopedSceneMemory, and
// whatever the main thread allocates inside it (operator new, malloc, Bullet) is served from
// here when the executable's allocator hooks see it; Bullet's allocator goes through it always.
// A request it cannot serve (storage used up, a block larger than the largest size) goes to the
// heap and is counted as a heap allocation like any other.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engine::scene_memory {

// Largest block served; larger requests go to the heap.
inline constexpr std::size_t kLargestBlock = std::size_t{1} << 20;

// A block of at least `size` bytes aligned to 16, or nullptr (never throws, never counts).
void* Allocate(std::size_t size) noexcept;
// Whether p is a block of this storage (any thread may ask).
bool Owns(const void* p) noexcept;
// Puts a block of this storage back on its free list.
void Free(void* p) noexcept;
// The usable bytes of a block of this storage.
std::size_t UsableSize(const void* p) noexcept;

// For a library's allocator hook (Bullet's): a block of this storage, else one from the heap
// (counted there); FreeAny takes either back.
void* AllocateOrHeap(std::size_t size) noexcept;
void FreeAny(void* p) noexcept;

// Makes sure at least `bytes` are free to carve (maps more storage when short). Called at scene
// load; never shrinks.
void Reserve(std::size_t bytes) noexcept;
// While a scene loads, running short maps more storage instead of failing a request. Returns the
// previous setting (loads nest: a load reads its file, then builds).
bool SetLoading(bool loading) noexcept;

struct Usage {
    std::size_t reserved = 0;  // bytes mapped
    std::size_t inUse = 0;     // bytes of blocks handed out and not given back
    std::size_t carved = 0;    // bytes ever carved from the reserve (in use or on free lists)
    std::int64_t misses = 0;   // requests it could not serve (they went to the heap)
    std::int64_t served = 0;   // requests it served (blocks handed out, recycled or newly carved)
};
Usage GetUsage() noexcept;

namespace detail {
inline thread_local int t_scopeDepth = 0;
}
// Whether the calling thread is inside a ScopedSceneMemory.
inline bool InScope() noexcept { return detail::t_scopeDepth > 0; }

}  // namespace engine::scene_memory

namespace engine {
// Allocations of the calling thread inside this scope come from scene memory where the hooks see
// them (the executable's malloc, the tests' operator new).
class ScopedSceneMemory {
public:
    ScopedSceneMemory() noexcept { ++scene_memory::detail::t_scopeDepth; }
    ~ScopedSceneMemory() { --scene_memory::detail::t_scopeDepth; }
    ScopedSceneMemory(const ScopedSceneMemory&) = delete;
    ScopedSceneMemory& operator=(const ScopedSceneMemory&) = delete;
};
}  // namespace engine

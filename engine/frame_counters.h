// What one frame cost, gathered for --frame-stats and the benchmarks: the backends fill in their
// figures (3D draw calls and triangles, the 3D view's scale, live rigid bodies, the frame limiter's
// sleep, the autoplay bot's thinking), and the heap
// allocation counter is bumped by whatever hook can see allocations (the executable interposes the
// C allocator; tests and benchmarks replace operator new). Backends and the host use this header;
// game code does not.
#pragma once

#include <atomic>
#include <cstdint>

namespace engine {

struct FrameCounters {
    int draws = 0;                   // 3D draw calls of the last frame drawn
    std::int64_t triangles = 0;      // triangles those draws submitted
    int bodies = 0;                  // rigid bodies in the physics world after the last step
    double bulletSeconds = 0;        // time inside Bullet's own step since the host last reset it
    double autoplaySeconds = 0;      // time the --autoplay bot spent deciding, likewise
    double limiterSleepSeconds = 0;  // time the frame limiter slept since the host last reset it
    float renderScale = 1;           // the 3D view's scale of the last frame drawn

    static FrameCounters& Get() {
        static FrameCounters counters;
        return counters;
    }
};

// Heap allocations, counted only while enabled (one relaxed atomic add per allocation). Usable from
// a malloc replacement before main: both are constant-initialised.
namespace allocation_counter {
inline std::atomic<bool> enabled{false};
inline std::atomic<std::int64_t> count{0};
// Set by a hook that sees every C allocation (malloc itself), so callers do not add operator new.
inline std::atomic<bool> seesMalloc{false};
inline void Note() {
    if (enabled.load(std::memory_order_relaxed)) count.fetch_add(1, std::memory_order_relaxed);
}
inline std::int64_t Count() { return count.load(std::memory_order_relaxed); }
}  // namespace allocation_counter

}  // namespace engine

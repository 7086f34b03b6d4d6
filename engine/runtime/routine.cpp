/*
 * Recycles coroutine frames and gives routines their clocks. AllocateRoutineFrame hands frames out
 * and FreeRoutineFrame takes them back, keeping small ones on a free list per size bucket and
 * returning large ones to the heap. The clock functions read the current runtime's time state, so
 * a runtime must exist when they are called.
 */
#include "engine/routine.h"

#include <cstdlib>
#include <vector>

#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/scene_memory.h"

namespace engine {
namespace detail {
namespace {
// Coroutine frames of a given size are recycled: after warm-up, starting a routine reuses a
// frame instead of asking the heap.
constexpr std::size_t Granule = 64;
constexpr std::size_t Buckets = 32;  // frames up to 2 KiB are pooled
struct FramePool {
    std::vector<void*> free[Buckets];
    ~FramePool() {
        for (auto& list : free)
            for (void* p : list) scene_memory::FreeAny(p);
    }
};
FramePool& Pool() {
    static FramePool pool;
    return pool;
}
// Rounds up to whole granules: 65 bytes give bucket 2, a 128-byte block. 1984 bytes give 31, the
// last pooled bucket; 1985 give 32 and go to malloc.
std::size_t BucketOf(std::size_t size) { return (size + Granule - 1) / Granule; }
}  // namespace

void* AllocateRoutineFrame(std::size_t size) {
    std::size_t b = BucketOf(size);
    if (b < Buckets) {
        auto& list = Pool().free[b];
        if (!list.empty()) {
            void* p = list.back();
            list.pop_back();
            return p;
        }
        void* p = scene_memory::AllocateOrHeap(b * Granule);
        if (!p) throw std::bad_alloc();
        return p;
    }
    void* p = std::malloc(size);
    if (!p) throw std::bad_alloc();
    return p;
}

void FreeRoutineFrame(void* frame, std::size_t size) {
    // The size must be the one the frame was allocated with: it alone chooses between a list and
    // std::free.
    std::size_t b = BucketOf(size);
    if (b < Buckets) {
        auto& list = Pool().free[b];
        if (list.capacity() == list.size()) {
            ScopedSceneMemory sceneMemory;
            list.reserve(list.size() * 2 + 8);
        }
        list.push_back(frame);
        return;
    }
    std::free(frame);
}

double RoutineGameClock() { return Runtime::Current().GetTime().gameTime; }
double RoutineRealClock() { return Runtime::Current().GetTime().flowTime; }
std::int64_t RoutineFrameCount() { return Runtime::Current().GetTime().frameCount; }
std::int64_t RoutineStepCount() { return Runtime::Current().GetTime().physicsStepCount; }

}  // namespace detail

void Routine::promise_type::unhandled_exception() {
    Log::Error("a timed routine threw an exception; it ends here");
    // Scene tests this flag after a resume and destroys the frame.
    finished = true;
}

}  // namespace engine

// Timed routines: C++20 coroutines owned by a component. A routine waits on game seconds, real
// seconds, the next frame or the next physics step:
//
//     engine::Routine Blink() {
//         while (true) { Toggle(); co_await engine::WaitSeconds{0.5f}; }
//     }
//     StartRoutine(Blink());
//
// Deactivating the owner's object, destroying the owner or StopRoutine ends the routine (its frame
// is destroyed without resuming). Frames come from a recycling allocator, so starting routines
// after warm-up does not reach the heap.
#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace engine {

enum class WaitKind : std::uint8_t { None, GameSeconds, RealSeconds, NextFrame, NextPhysicsStep };

struct WaitSeconds {
    float seconds;
};
struct WaitRealSeconds {
    float seconds;
};
struct NextFrame {};
struct NextPhysicsStep {};

namespace detail {
void* AllocateRoutineFrame(std::size_t size);
void FreeRoutineFrame(void* frame, std::size_t size);
double RoutineGameClock();
double RoutineRealClock();
std::int64_t RoutineFrameCount();
std::int64_t RoutineStepCount();
}  // namespace detail

class Routine {
public:
    struct promise_type {
        WaitKind wait = WaitKind::None;
        double until = 0;        // clock value at which a time wait ends
        std::int64_t since = 0;  // frame or physics step in which a next-frame/step wait began
        bool finished = false;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept {
            finished = true;
            return {};
        }
        void return_void() noexcept {}
        void unhandled_exception();

        struct Awaiter {
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<>) const noexcept {}
            void await_resume() const noexcept {}
        };
        Awaiter await_transform(WaitSeconds w) {
            wait = WaitKind::GameSeconds;
            until = detail::RoutineGameClock() + w.seconds;
            return {};
        }
        // Real time of the game flow: it holds while the game is paused.
        Awaiter await_transform(WaitRealSeconds w) {
            wait = WaitKind::RealSeconds;
            until = detail::RoutineRealClock() + w.seconds;
            return {};
        }
        Awaiter await_transform(NextFrame) {
            wait = WaitKind::NextFrame;
            since = detail::RoutineFrameCount();
            return {};
        }
        Awaiter await_transform(NextPhysicsStep) {
            wait = WaitKind::NextPhysicsStep;
            since = detail::RoutineStepCount();
            return {};
        }

        static void* operator new(std::size_t size) { return detail::AllocateRoutineFrame(size); }
        static void operator delete(void* p, std::size_t size) { detail::FreeRoutineFrame(p, size); }
    };

    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : _handle(h) {}
    Routine(Routine&& other) noexcept : _handle(std::exchange(other._handle, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            Reset();
            _handle = std::exchange(other._handle, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    // Hands the coroutine over to the scheduler.
    Handle Release() { return std::exchange(_handle, {}); }

private:
    void Reset() {
        if (_handle) _handle.destroy();
        _handle = {};
    }
    Handle _handle{};
};

// Identifies a started routine; 0 is "none". Stale ids are harmless to stop.
struct RoutineId {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(RoutineId, RoutineId) = default;
};

}  // namespace engine

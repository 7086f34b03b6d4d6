// How work done ahead of its use is launched (asset read-ahead, font and sprite bakes): on a
// worker thread, or, in the browser build, which has no threads, in place when its result is
// first asked for. The result is the same either way; only when it is computed differs.
#pragma once

#include <algorithm>
#include <cerrno>
#include <functional>
#include <future>
#include <thread>
#include <utility>

#ifndef __EMSCRIPTEN__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace engine {

#ifdef __EMSCRIPTEN__
inline constexpr std::launch kWorkAhead = std::launch::deferred;
#else
inline constexpr std::launch kWorkAhead = std::launch::async;
#endif

// How far below the caller's priority a worker runs (Linux nice steps: ten are about a tenth of
// the CPU when both want it).
inline constexpr int kWorkAheadNice = 10;

// A worker doing work ahead runs below the frames' priority: it takes the CPU the main thread and
// the driver's rasteriser threads leave over, so a frame (the first above all, which shares two
// cores with the sounds' synthesis) never waits behind it. A thread that waits for the result
// leaves its core to the worker, so nothing waits longer.
inline void YieldToFrames() {
#ifndef __EMSCRIPTEN__
    const auto self = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, self);  // the creator's, inherited
    if (errno == 0) setpriority(PRIO_PROCESS, self, std::min(nice + kWorkAheadNice, 19));
#endif
}

// std::async(policy, f, args...), with a worker thread lowered as above; run in place (deferred),
// `f` keeps the caller's priority.
template <class F, class... Args>
auto WorkAhead(std::launch policy, F&& f, Args&&... args) {
    return std::async(policy, [caller = std::this_thread::get_id(), f = std::forward<F>(f),
                               ... args = std::forward<Args>(args)]() mutable {
        if (std::this_thread::get_id() != caller) YieldToFrames();
        return std::invoke(std::move(f), std::move(args)...);
    });
}

}  // namespace engine

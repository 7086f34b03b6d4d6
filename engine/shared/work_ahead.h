// How work done ahead of its use is launched (asset read-ahead, font and sprite bakes): on a
// worker thread, or, in the browser build, which has no threads, in place when its result is
// first asked for. The result is the same either way; only when it is computed differs.
#pragma once

#include <future>

namespace engine {

#ifdef __EMSCRIPTEN__
inline constexpr std::launch kWorkAhead = std::launch::deferred;
#else
inline constexpr std::launch kWorkAhead = std::launch::async;
#endif

}  // namespace engine

/*
 * Logs how many milliseconds on a monotonic clock separate a named mark from g_start, and does
 * nothing unless the log level is Debug.
 */
#include "engine/load_timing.h"

#include <chrono>
#include <cstdio>

#include "engine/log.h"

namespace engine::LoadTiming {

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point g_start = Clock::now();

// Runs before ordinary static initialisers, so the marks count them too.
__attribute__((constructor(101))) void NoteStart() { g_start = Clock::now(); }

}  // namespace

double MsSinceStart() { return std::chrono::duration<double, std::milli>(Clock::now() - g_start).count(); }

void Mark(std::string_view what) {
    if (Log::Level() != LogLevel::Debug) return;
    char line[160];
    // Text past 159 characters is cut off. The explicit length matters because a string_view need
    // not end in a null.
    std::snprintf(line, sizeof line, "timing: %7.1f ms: %.*s", MsSinceStart(), static_cast<int>(what.size()),
                  what.data());
    Log::Debug(line);
}

}  // namespace engine::LoadTiming

/*
 * Prints log lines to stderr and keeps recent ones in memory. The level filters just the printing:
 * Write captures every line, so Captured and Contains also see lines that were never printed. The
 * level and the lines live in one process-wide LogState.
 */
#include "engine/log.h"

#include <cstdio>
#include <deque>

#include "engine/scene_memory.h"

namespace engine {
namespace {
constexpr std::size_t CaptureLimit = 4096;
struct LogState {
    LogLevel level = LogLevel::Warning;
    std::vector<LogLine> captured;
};
// Built on first use, so logging works even from another file's static initialiser.
LogState& State() {
    static LogState state;
    return state;
}
const char* Prefix(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "debug";
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
        case LogLevel::Off: break;
    }
    return "";
}
}  // namespace

void Log::Write(LogLevel level, std::string_view text) {
    LogState& s = State();
    // Relies on LogLevel rising with severity: at Warning, an Info line is skipped and an Error
    // line printed.
    if (level >= s.level && s.level != LogLevel::Off)
        std::fprintf(stderr, "[%s] %.*s\n", Prefix(level), static_cast<int>(text.size()), text.data());
    // The captured lines are bounded: their blocks come from scene memory and go back to it as
    // the oldest lines are dropped.
    ScopedSceneMemory sceneMemory;
    // At 4096 lines the oldest 2048 go at once, so the cost of shifting the rest is not paid on
    // every write.
    if (s.captured.size() >= CaptureLimit) s.captured.erase(s.captured.begin(), s.captured.begin() + CaptureLimit / 2);
    s.captured.push_back({level, std::string(text)});
}

void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }
void Log::Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Debug(std::string_view text) { Write(LogLevel::Debug, text); }
void Log::SetLevel(LogLevel level) { State().level = level; }
LogLevel Log::Level() { return State().level; }

// Accepts the exact lower-case names; out is unchanged on failure.
bool Log::ParseLevel(std::string_view name, LogLevel& out) {
    static const std::pair<std::string_view, LogLevel> names[] = {
        {"debug", LogLevel::Debug}, {"info", LogLevel::Info}, {"warning", LogLevel::Warning},
        {"error", LogLevel::Error}, {"off", LogLevel::Off}};
    for (auto& [n, l] : names)
        if (n == name) {
            out = l;
            return true;
        }
    return false;
}

// A live view of the lines: a later write or ClearCaptured changes it.
const std::vector<LogLine>& Log::Captured() { return State().captured; }
void Log::ClearCaptured() { State().captured.clear(); }
// The level must be equal, while text may be any part of the line.
bool Log::Contains(LogLevel level, std::string_view text) {
    for (const LogLine& l : State().captured)
        if (l.level == level && l.text.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace engine

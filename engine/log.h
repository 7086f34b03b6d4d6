// Error, warning, info and debug lines: to stderr (from the chosen level up) and to an in-memory
// log that tests read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3, Off = 4 };

struct LogLine {
    LogLevel level;
    std::string text;
};

class Log {
public:
    static void Error(std::string_view text);
    static void Warning(std::string_view text);
    static void Info(std::string_view text);
    static void Debug(std::string_view text);
    static void Write(LogLevel level, std::string_view text);

    // Lines from this level up go to stderr. Every line is kept in the capture whatever the level.
    static void SetLevel(LogLevel level);
    static LogLevel Level();
    static bool ParseLevel(std::string_view name, LogLevel& out);

    // Captured lines since the last ClearCaptured (bounded; the oldest go first).
    static const std::vector<LogLine>& Captured();
    static void ClearCaptured();
    static bool Contains(LogLevel level, std::string_view text);
};

}  // namespace engine

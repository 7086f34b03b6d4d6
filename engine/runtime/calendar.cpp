/*
 * Keeps a calendar date as one integer, year * 10000 + month * 100 + day, so comparing two dates
 * as numbers puts them in time order. Parse and Short turn down days that do not exist, while
 * Format prints the digits unchecked.
 */
#include "engine/calendar.h"

#include <cstdio>
#include <ctime>

namespace engine {

namespace {
// 0 means no fixed date: Today then reads the system clock in local time.
std::int32_t g_fixed = 0;

bool Leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysIn(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && Leap(y) ? 29 : days[m - 1];
}
// The month is tested before DaysIn uses m - 1 as a table index.
bool Valid(int y, int m, int d) { return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysIn(y, m); }
}  // namespace

std::int32_t Calendar::Today() {
    if (g_fixed != 0) return g_fixed;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0: 124, 1, 29 gives 20240229.
    return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

void Calendar::FixToday(std::int32_t date) { g_fixed = date; }

std::optional<std::int32_t> Calendar::Parse(std::string_view text) {
    // Testing the size first keeps every fixed position below inside the text.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    int parts[3] = {0, 0, 0};
    const std::size_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p)
        for (std::size_t i = 0; i < lengths[p]; ++i) {
            const char c = text[starts[p] + i];
            if (c < '0' || c > '9') return std::nullopt;
            parts[p] = parts[p] * 10 + (c - '0');
        }
    if (!Valid(parts[0], parts[1], parts[2])) return std::nullopt;
    return parts[0] * 10000 + parts[1] * 100 + parts[2];
}

std::string Calendar::Format(std::int32_t date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date / 10000 % 10000, date / 100 % 100, date % 100);
    return text;
}

std::string Calendar::Short(std::int32_t date) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int y = date / 10000, m = date / 100 % 100, d = date % 100;
    // 20230229 splits into 2023, 2, 29 and gives an empty string.
    if (date <= 0 || !Valid(y, m, d)) return "";
    return std::to_string(d) + " " + months[m - 1] + " " + std::to_string(y);
}

}  // namespace engine

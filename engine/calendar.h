// The player's local date, as one integer YYYYMMDD (20270102), so it can be stored and compared
// like any other setting. A launch can fix it (--date), for tests and benchmarks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Calendar {
public:
    // The local date now, or the fixed one.
    static std::int32_t Today();
    // Fixes Today() for the rest of the launch; 0 goes back to the clock.
    static void FixToday(std::int32_t date);
    // "YYYY-MM-DD" of a real calendar day (leap years included) as YYYYMMDD; nullopt otherwise.
    static std::optional<std::int32_t> Parse(std::string_view text);
    // YYYYMMDD as "2027-01-02".
    static std::string Format(std::int32_t date);
    // YYYYMMDD as the player reads it on a table: "2 Jan 2027" ("" for 0 or a bad date).
    static std::string Short(std::int32_t date);
};

}  // namespace engine

// The best results of each mode, with the day each was set, kept in the stored settings. The top
// of a table is the mode's best-score key as it always was ("SnowFightHighScore",
// "SledHighScore"), so a store from before the tables opens with its best as their top; the
// places below and every date live in keys beside it ("SledHighScore.2", "SledHighScore.2.Date").
// A table and its best are written in one transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/game_modes.h"

namespace game {

class ScoreTable {
public:
    struct Entry {
        std::int32_t score = 0;
        std::int32_t date = 0;  // YYYYMMDD; 0 for a best kept from before the tables
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    // No table is read or kept longer than this, whatever a designer sets.
    static constexpr int MaxEntries = 10;

    // The stored results, best first (a per-day table: only today's).
    static std::vector<Entry> Read(const ScoreMode& mode);
    // Enters `score` (dated today) when it earns one of the `capacity` places: above 0 and above
    // the entry it passes (an equal result goes below the older one, as an equal best is no new
    // best). `replacing`, an entry this same run made before (a ride continued after a crash), is
    // taken out first. Returns the place (1: a new best, also written to the best key) or 0.
    static int Record(const ScoreMode& mode, std::int32_t score, int capacity,
                      std::optional<Entry> replacing = std::nullopt);
    // Empties the table, its best key included (set to 0, as a reset always did).
    static void Clear(const ScoreMode& mode);

    // What the end-of-game panels say: "New best!", "2nd best!", "3rd best!", "4th best!" ...;
    // "" for 0.
    static std::string PlaceText(int place);
    // "1st", "2nd", "3rd", "4th", ... "11th", "12th", "13th", "21st".
    static std::string Ordinal(int place);

private:
    static void Write(const ScoreMode& mode, const std::vector<Entry>& entries);
};

}  // namespace game

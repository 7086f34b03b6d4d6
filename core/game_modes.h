// The game's modes, the one list of them: each mode's scene, the stored keys of its best score
// and of its games played, whether only the current day's results count, and its name in the
// menu's panels. The best-score tables, the lifetime stats, the settings reset and the stats
// panel walk this list; the stored keys are the ones the game always wrote, never to be renamed.
#pragma once

#include <array>
#include <string_view>

namespace game {

struct ScoreMode {
    std::string_view scene;     // the scene a launch of the mode loads
    std::string_view bestKey;   // the stored best score, also the top of its table
    std::string_view gamesKey;  // the stored count of games played
    bool perDay = false;        // only today's results count (today's slope)
    std::string_view gamesLabel;  // the stats panel's line for its games played
};

namespace score_modes {
inline constexpr ScoreMode SnowFight{"snowfight", "SnowFightHighScore", "Stats.SnowFightGames", false,
                                     "Snowball fights"};
inline constexpr ScoreMode Sled{"sled", "SledHighScore", "Stats.SledGames", false, "Sled runs"};
inline constexpr ScoreMode Daily{"daily", "DailySledHighScore", "Stats.DailyGames", true, "Today's slopes"};

// Every mode, in the order the panels show them.
inline constexpr std::array<const ScoreMode*, 3> All{&SnowFight, &Sled, &Daily};
}  // namespace score_modes

}  // namespace game

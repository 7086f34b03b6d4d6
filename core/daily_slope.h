// Today's slope: the sled run under the scene name "daily" (assets/scenes/daily.json builds the
// sled scene and adds the ghost). Its track is drawn from a generator of its own seeded by the
// player's local date alone, so everyone riding it that day meets the same slope; the ordinary
// run keeps the shared generator. It keeps its own best scores, for the day only, and the
// recording of the day's best ride (sled/sled_ghost.h) under GhostKey.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/score_table.h"

namespace game {

class DailySlope {
public:
    static constexpr std::string_view SceneName = score_modes::Daily.scene;
    static constexpr std::string_view GhostKey = "DailySledGhost";
    // The running scene is today's slope.
    static bool InDailyScene();
    // The track generator's seed for a date (YYYYMMDD): nothing else goes in.
    static std::uint64_t Seed(std::int32_t date);
    // Where the running sled scene's results go: today's table or the run's.
    static const ScoreMode& Mode();
    // Forgets the stored ride of the day (a reset of the best scores).
    static void ClearGhost();
};

}  // namespace game

/*
 * Decides from the active scene's name whether the sled run is the daily one, and so which score
 * table it uses, and turns a date into a track seed.
 */
#include "sled/daily_slope.h"

#include "engine/calendar.h"
#include "engine/registry.h"
#include "engine/scene.h"

namespace game {

bool DailySlope::InDailyScene() { return engine::SceneManager::ActiveSceneName() == SceneName; }

std::uint64_t DailySlope::Seed(std::int32_t date) {
    // splitmix64 of the date: neighbouring days give unrelated streams.
    std::uint64_t z = static_cast<std::uint64_t>(static_cast<std::uint32_t>(date)) + 0x9e3779b97f4a7c15ull;
    // Each step can be undone, so two different dates never give the same seed.
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

const ScoreMode& DailySlope::Mode() { return InDailyScene() ? score_modes::Daily : score_modes::Sled; }

SNOWBOUND_REGISTER(DailyBanner) { SNOWBOUND_FIELD(_text, engine::Required); }

void DailyBanner::Start() { _text->SetText("TODAY'S SLOPE  " + engine::Calendar::Short(engine::Calendar::Today())); }

}  // namespace game

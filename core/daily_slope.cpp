/*
 * Derives everything daily from the active scene's name or from a bare date: which score table
 * applies, the track's seed, and the removal of the stored ride.
 */
#include "core/daily_slope.h"

#include "engine/scene.h"
#include "engine/settings.h"

namespace game {

bool DailySlope::InDailyScene() { return engine::SceneManager::ActiveSceneName() == SceneName; }

std::uint64_t DailySlope::Seed(std::int32_t date) {
    // splitmix64 of the date: neighbouring days give unrelated streams.
    std::uint64_t z = static_cast<std::uint64_t>(static_cast<std::uint32_t>(date)) + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

const ScoreMode& DailySlope::Mode() { return InDailyScene() ? score_modes::Daily : score_modes::Sled; }

void DailySlope::ClearGhost() {
    // Deletes just an existing blob, so a second call changes nothing.
    if (engine::Settings::GetBlob(GhostKey)) engine::Settings::DeleteBlob(GhostKey);
}

}  // namespace game

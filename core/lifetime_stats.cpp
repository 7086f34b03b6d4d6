/*
 * Keeps one pending number per counter, in the order of Keys, and merges it with the stored one as
 * a sum or a maximum. Value does that merge for its callers and for EndGame alike, so a total read
 * during a game is the one EndGame stores. Leaving a game early needs DiscardPending, or its
 * counts join the next game's.
 */
#include "core/lifetime_stats.h"

#include <algorithm>
#include <limits>

#include "engine/scene_memory.h"
#include "engine/settings.h"

namespace game {

std::array<std::int32_t, static_cast<int>(LifetimeStats::Counter::Count)> LifetimeStats::_pending{};

namespace {
std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b) {
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    // The 64-bit sum cannot wrap: 2147483647 plus 1 stays at 2147483647, and 5 plus -8 gives 0.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, 0, std::numeric_limits<std::int32_t>::max()));
}
}  // namespace

void LifetimeStats::Add(Counter counter, std::int32_t amount) {
    auto& slot = _pending[static_cast<std::size_t>(counter)];
    slot = SaturatingAdd(slot, amount);
}

void LifetimeStats::Offer(Counter counter, std::int32_t value) {
    auto& slot = _pending[static_cast<std::size_t>(counter)];
    slot = std::max(slot, value);
}

std::int32_t LifetimeStats::Value(Counter counter) {
    const auto i = static_cast<std::size_t>(counter);
    const std::int32_t stored = engine::Settings::GetInt(Keys[i]);
    // With 90 stored and 75 pending, a maximum reads 90 and a sum 165.
    return IsMaximum(counter) ? std::max(stored, _pending[i]) : SaturatingAdd(stored, _pending[i]);
}

std::int32_t LifetimeStats::GamesPlayed(const ScoreMode& mode) { return engine::Settings::GetInt(mode.gamesKey); }

void LifetimeStats::EndGame(const ScoreMode& mode, bool countGame) {
    engine::ScopedSceneMemory sceneMemory;  // at a game's end, during play
    engine::Settings::Batch batch;
    for (std::size_t i = 0; i < _pending.size(); ++i) {
        if (_pending[i] == 0) continue;
        const auto counter = static_cast<Counter>(i);
        const std::int32_t value = Value(counter);
        if (value != engine::Settings::GetInt(Keys[i])) engine::Settings::SetInt(Keys[i], value);
        // Cleared once stored, since Value would otherwise add the same amount again to the new
        // total.
        _pending[i] = 0;
    }
    if (countGame) engine::Settings::SetInt(mode.gamesKey, SaturatingAdd(GamesPlayed(mode), 1));
}

void LifetimeStats::DiscardPending() { _pending.fill(0); }

void LifetimeStats::Reset() {
    engine::Settings::Batch batch;
    for (std::string_view key : Keys)
        if (engine::Settings::HasKey(key)) engine::Settings::DeleteKey(key);
    for (const ScoreMode* mode : score_modes::All)
        if (engine::Settings::HasKey(mode->gamesKey)) engine::Settings::DeleteKey(mode->gamesKey);
    // Pending counts go too, or the next EndGame would store them after the reset.
    DiscardPending();
}

}  // namespace game

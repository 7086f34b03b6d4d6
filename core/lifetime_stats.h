// What the player has done across every launch: games per mode, presents and snowmen collected
// on the slope, elves, reindeer and snowmen hit in the fight, the longest ride and the best
// combo. A game's counts gather in memory and are stored together, in one transaction, when the
// game ends (so a hit costs no disk write, and a game that has ended survives a kill).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/score_table.h"

namespace game {

class LifetimeStats {
public:
    enum class Counter {
        PresentsCollected,
        SnowmenCollected,
        ElvesHit,
        ReindeerHit,
        SnowmenHit,
        LongestRideSeconds,  // the most, not a sum
        BestCombo,           // the most, not a sum
        Count
    };
    static constexpr std::array<std::string_view, static_cast<int>(Counter::Count)> Keys{
        "Stats.PresentsCollected", "Stats.SnowmenCollected", "Stats.ElvesHit", "Stats.ReindeerHit",
        "Stats.SnowmenHit", "Stats.LongestRideSeconds", "Stats.BestCombo"};

    // During a game.
    static void Add(Counter counter, std::int32_t amount = 1);
    // For the two maxima: keeps the larger.
    static void Offer(Counter counter, std::int32_t value);
    // Stores what this game gathered and, when `countGame`, one more game of the mode.
    static void EndGame(const ScoreMode& mode, bool countGame = true);
    // Drops what a game gathered without ending (a scene left mid-game).
    static void DiscardPending();

    // Stored value plus what the running game gathered.
    static std::int32_t Value(Counter counter);
    static std::int32_t GamesPlayed(const ScoreMode& mode);
    // Every stored count back to nothing (with the best scores, from the settings).
    static void Reset();

private:
    static bool IsMaximum(Counter counter) {
        return counter == Counter::LongestRideSeconds || counter == Counter::BestCombo;
    }
    static std::array<std::int32_t, static_cast<int>(Counter::Count)> _pending;
};

}  // namespace game

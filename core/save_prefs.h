// The game's stored progress: five integers in the platform's stored settings. The only class
// that touches them; every write is flushed at once.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/game_modes.h"

namespace game {

class SavePrefs {
public:
    static constexpr std::string_view SnowFightHighScoreKey = score_modes::SnowFight.bestKey;
    static constexpr std::string_view SledHighScoreKey = score_modes::Sled.bestKey;
    static constexpr std::string_view NumGamesPlayedKey = "NumGamesPlayed";
    static constexpr std::string_view NumGamesOpenedKey = "NumGamesOpened";
    static constexpr std::string_view FinishedAskingRateAppKey = "FinishedAskingRateApp";

    // Getters return 0 (false) for a missing key; values are returned as stored.
    static std::int32_t SnowFightHighScore();
    static void SetSnowFightHighScore(std::int32_t value);
    static std::int32_t SledHighScore();
    static void SetSledHighScore(std::int32_t value);
    static std::int32_t NumGamesPlayed();
    static void SetNumGamesPlayed(std::int32_t value);
    static std::int32_t NumGamesOpened();
    static void SetNumGamesOpened(std::int32_t value);
    // One more game played / opened; a counter at the largest stored value stays there.
    static void CountGamePlayed();
    static void CountGameOpened();
    // True only for a stored 1; written as 1 or 0.
    static bool FinishedAskingRateApp();
    static void SetFinishedAskingRateApp(bool value);

private:
    static void Write(std::string_view key, std::int32_t value);
};

}  // namespace game

/*
 * Reads and writes single integers in the settings, each under its own key. The setters all go
 * through Write, and the two counters read, add one and write back through their own getter and
 * setter.
 */
#include "core/save_prefs.h"

#include <cstdint>

#include "engine/settings.h"

namespace game {

void SavePrefs::Write(std::string_view key, std::int32_t value) {
    engine::Settings::SetInt(key, value);
    engine::Settings::Save();
}

std::int32_t SavePrefs::SnowFightHighScore() { return engine::Settings::GetInt(SnowFightHighScoreKey); }
// Stores the value without comparing it to the old best, so a lower one replaces a higher one. The
// key is also place 1 of the mode's ScoreTable, whose date and lower places stay as they are.
void SavePrefs::SetSnowFightHighScore(std::int32_t value) { Write(SnowFightHighScoreKey, value); }
std::int32_t SavePrefs::SledHighScore() { return engine::Settings::GetInt(SledHighScoreKey); }
void SavePrefs::SetSledHighScore(std::int32_t value) { Write(SledHighScoreKey, value); }
std::int32_t SavePrefs::NumGamesPlayed() { return engine::Settings::GetInt(NumGamesPlayedKey); }
void SavePrefs::SetNumGamesPlayed(std::int32_t value) { Write(NumGamesPlayedKey, value); }
std::int32_t SavePrefs::NumGamesOpened() { return engine::Settings::GetInt(NumGamesOpenedKey); }
void SavePrefs::SetNumGamesOpened(std::int32_t value) { Write(NumGamesOpenedKey, value); }

namespace {
// Tested before adding, because going past INT32_MAX is undefined for a signed integer.
std::int32_t OneMore(std::int32_t count) { return count < INT32_MAX ? count + 1 : count; }
}  // namespace

void SavePrefs::CountGamePlayed() { SetNumGamesPlayed(OneMore(NumGamesPlayed())); }
void SavePrefs::CountGameOpened() { SetNumGamesOpened(OneMore(NumGamesOpened())); }
bool SavePrefs::FinishedAskingRateApp() { return engine::Settings::GetInt(FinishedAskingRateAppKey) == 1; }
void SavePrefs::SetFinishedAskingRateApp(bool value) { Write(FinishedAskingRateAppKey, value ? 1 : 0); }

}  // namespace game

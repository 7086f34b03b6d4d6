// Lifetime stats through the built executable: a sled run that has ended is counted, and its
// figures survive the process being killed right after (no clean exit, no flush at the end).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/lifetime_stats.h"
#include "core/score_table.h"
#include "support/harness.h"

namespace {

using game::LifetimeStats;
using testing_support::Harness;
using testing_support::HarnessOptions;
using testing_support::SnowboundExecutable;
using testing_support::TempDir;

// The stored integer, read through a connection of its own; -1 while it is not there.
int StoredInt(const std::string& file, const char* key) {
    sqlite3* db = nullptr;
    int value = -1;
    // Read-only mode never creates the file, so polling before the game has made its database
    // fails here and leaves -1.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // The game may hold a lock while writing; waiting up to 50 ms avoids reporting a busy
        // database as a missing value.
        sqlite3_busy_timeout(db, 50);
        sqlite3_stmt* stmt = nullptr;
        // Preparing also fails while the settings table does not exist yet, which again yields -1.
        if (sqlite3_prepare_v2(db, "SELECT value FROM settings WHERE key = ?1", -1, &stmt, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(stmt, 1, key, -1, SQLITE_STATIC);
            if (sqlite3_step(stmt) == SQLITE_ROW) value = sqlite3_column_int(stmt, 0);
            sqlite3_finalize(stmt);
        }
    }
    // SQLite usually hands back a handle even when opening fails, so the close runs on both paths;
    // closing null does nothing.
    sqlite3_close(db);
    return value;
}

TEST(LifetimeStatsEndToEnd, ARunThatHasEndedSurvivesAKillRightAfter) {
    TempDir data;
    const std::string exe = SnowboundExecutable();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Set after the fork, so only the launched game inherits it and the test process keeps its
        // own environment.
        setenv("SNOWBOUND_SLED_BOT_RIDE_SECONDS", "3", 1);
        execl(exe.c_str(), exe.c_str(), "--headless", "--scene", "sled", "--autoplay", "--offline",
              "--frame-time", "0.0166667", "--seconds", "3000", "--data-dir", data.Path().c_str(),
              "--log-level", "error", static_cast<char*>(nullptr));
        // Reached only if execl fails; _exit keeps the forked copy from running the test process's
        // exit handlers.
        _exit(127);
    }
    const std::string file = data.File("settings.sqlite");
    int games = -1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // A short poll keeps the kill close behind the first stored count; -1 and 0 both keep it
    // waiting.
    while (games < 1 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        games = StoredInt(file, "Stats.SledGames");
    }
    kill(pid, SIGKILL);
    int status = 0;
    // Until this reaps it, a child that exited early keeps its pid, so the kill cannot hit another
    // process, and its status still shows a normal exit.
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the launch ended by itself before the kill";
    ASSERT_GE(games, 1) << "no run ended within a minute";

    HarnessOptions o;
    o.dataDir = data.Path();
    Harness h(o);
    // Another run may be counted between the last poll and the kill, so the figure can exceed the
    // one read.
    EXPECT_GE(LifetimeStats::GamesPlayed(game::score_modes::Sled), games);
    EXPECT_GE(LifetimeStats::Value(LifetimeStats::Counter::LongestRideSeconds), 2);
    const auto table = game::ScoreTable::Read(game::score_modes::Sled);
    ASSERT_FALSE(table.empty());
    EXPECT_GT(table[0].date, 20000101);
    // Both sides are booleans: 3 collected with a best score of 0 fails, while 0 and 0 passes.
    EXPECT_EQ(LifetimeStats::Value(LifetimeStats::Counter::PresentsCollected) +
                  LifetimeStats::Value(LifetimeStats::Counter::SnowmenCollected) > 0,
              table[0].score > 0);
}

}  // namespace

// Whole sled runs through the built executable, headless: autoplayed launches that end with the
// game-over menu and keep the best score, the interstitial and continue rules across restarts and
// launches, the continue without an advert, the loop through the menu from one input script, and
// identical dumps from the same seed and input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/camera.h"
#include "engine/scene.h"
#include "e2e/dump_lookup.h"
#include "support/harness.h"

namespace {

using nlohmann::json;
using testing_support::ReadFile;
using testing_support::RunCommand;
using testing_support::SnowboundExecutable;
using testing_support::TempDir;
using testing_support::WriteFile;

using e2e::FindComponent;
using e2e::FindObject;

bool Shown(const json& dump, const std::string& path) {
    const json* o = FindObject(dump, path);
    return o && (*o)["activeInHierarchy"].get<bool>();
}

int Count(const json& shows, const std::string& placement) {
    int n = 0;
    for (const json& s : shows) n += s["placement"] == placement;
    return n;
}

int Setting(const json& dump, const std::string& key) {
    const json& s = dump["settings"];
    return s.contains(key) ? s[key].get<int>() : 0;
}

// One autoplayed launch of the sled run (three runs by the bot's rules); the dump is read back.
json RunSled(const std::string& dataDir, const std::string& extra, const std::string& dumpFile,
             double seconds = 320) {
    std::string cmd = SnowboundExecutable() + " --headless --scene sled --autoplay --seconds " +
                      std::to_string(seconds) + " --data-dir " + dataDir + " --dump " + dumpFile +
                      " " + extra;
    std::string output;
    int rc = RunCommand(cmd, &output);
    EXPECT_EQ(rc, 0) << cmd << "\n" << output;
    return json::parse(ReadFile(dumpFile));
}

TEST(SledEndToEnd, AutoplayedLaunchesEndWithTheGameOverMenuAndKeepTheBestScore) {
    TempDir data;
    TempDir out;
    int best = 0;
    for (int launch = 1; launch <= 3; ++launch) {
        SCOPED_TRACE(launch);
        json dump =
            RunSled(data.Path(), "--seed " + std::to_string(launch), out.File("launch.json"));
        const json& bot = dump["autoplaySled"];
        ASSERT_EQ(bot["runs"].get<int>(), 3) << bot.dump();
        EXPECT_TRUE(Shown(dump, "UI/GameOver/Panel"));
        EXPECT_FALSE(Shown(dump, "UI/Continue/Panel"));
        // The first run continued once (two lives), the later ones declined the offer.
        EXPECT_EQ(bot["continues"].get<int>(), 1);
        EXPECT_EQ(bot["livesPerRun"], json::array({2, 1, 1}));
        std::vector<int> scores = bot["scores"].get<std::vector<int>>();
        ASSERT_EQ(scores.size(), 3u);
        const int before = std::max({best, scores[0], scores[1]});
        best = std::max(before, scores[2]);
        EXPECT_EQ(Setting(dump, "SledHighScore"), best);
        // The mark shows when the last run beat everything stored before it.
        EXPECT_EQ(Shown(dump, "UI/GameOver/Panel/NewBest"), scores[2] > before);
        // The menu shows the last run's score.
        const json* text = FindComponent(*FindObject(dump, "UI/GameOver/Panel/FinalScore"), "Text");
        EXPECT_EQ((*text)["fields"]["_text"], std::to_string(scores[2]));
        // Adverts: the rewarded one for the continue, which also restarts the counter; then the
        // 3rd death after it is the third game-over menu's: one interstitial.
        const json& shows = dump["adverts"]["shows"];
        EXPECT_EQ(Count(shows, "rewardedVideo"), 1) << shows.dump();
        EXPECT_EQ(Count(shows, "video"), 1) << shows.dump();
        EXPECT_EQ(dump["statics"]["UISledGameOver"]["_numSledGamesPlayed"], 0);
        // Launches are counted by the rating prompt; the dialog opens at the third, where the bot
        // declines it (nothing stored).
        EXPECT_EQ(Setting(dump, "NumGamesOpened"), launch);
        EXPECT_EQ(Setting(dump, "FinishedAskingRateApp"), 0);
        EXPECT_EQ(bot["ratingDeclined"].get<int>(), launch == 3 ? 1 : 0);
        EXPECT_GT(bot["turns"].get<int>(), 10);
    }
}

TEST(SledEndToEnd, OfflineNoContinueIsOfferedAndTheThirdGameOverAsksForTheInterstitial) {
    TempDir data;
    TempDir out;
    json dump = RunSled(data.Path(), "--offline --seed 4", out.File("offline.json"));
    const json& bot = dump["autoplaySled"];
    ASSERT_EQ(bot["runs"].get<int>(), 3) << bot.dump();
    EXPECT_EQ(bot["continues"].get<int>(), 0);
    EXPECT_EQ(bot["livesPerRun"], json::array({1, 1, 1}));
    // Offline no advert can be shown; the third game-over menu still passed its request on, which
    // restarted the counter.
    EXPECT_TRUE(dump["adverts"]["shows"].empty()) << dump["adverts"].dump();
    EXPECT_EQ(dump["statics"]["UISledGameOver"]["_numSledGamesPlayed"], 0);
    EXPECT_TRUE(Shown(dump, "UI/GameOver/Panel"));
}

TEST(SledEndToEnd, ATakenContinueResumesTheRunWithoutAnAdvert) {
    for (const char* mode : {"never-ready", "off"}) {
        SCOPED_TRACE(mode);
        TempDir data;
        TempDir out;
        json dump =
            RunSled(data.Path(), std::string("--seed 5 --adverts ") + mode, out.File("dump.json"));
        const json& bot = dump["autoplaySled"];
        ASSERT_GE(bot["runs"].get<int>(), 1) << bot.dump();
        EXPECT_EQ(bot["continues"].get<int>(), 1);
        EXPECT_EQ(bot["livesPerRun"][0], 2) << "the rider rode again after the continue";
        EXPECT_EQ(Count(dump["adverts"]["shows"], "rewardedVideo"), 0);
    }
}

// Where a player clicks a level object of the menu: the middle of its collider's box, on screen.
engine::Vector2 LevelPoint(const char* level) {
    testing_support::HarnessOptions o;
    testing_support::Harness h(o);
    h.Runtime().LoadSceneNow(0);
    h.Step();
    engine::Vector3 p = engine::Camera::Main()->WorldToScreenPoint(
        engine::Objects::Find(level)->GetTransform().Position() + engine::Vector3(0, 1.1f, 0));
    return {p.x, p.y};
}

std::string Click(double t, engine::Vector2 p) {
    return "{\"t\": " + std::to_string(t) + ", \"type\": \"click\", \"x\": " + std::to_string(p.x) +
           ", \"y\": " + std::to_string(p.y) + "}";
}
std::string Escape(double t) {
    return "{\"t\": " + std::to_string(t) + ", \"type\": \"key\", \"key\": \"escape\"}";
}

TEST(SledEndToEnd, OneInputScriptRidesMenuSledMenuFightMenuAndQuits) {
    const engine::Vector2 sled = LevelPoint("Level Sled");
    const engine::Vector2 fort = LevelPoint("Level Snowfight");
    TempDir dir;
    const std::string script = "[" + Click(3, sled) + ", " + Escape(6) + ", " + Click(10, fort) +
                               ", " + Escape(13) + ", " + Escape(17) + "]";
    WriteFile(dir.File("loop.json"), script);
    auto run = [&](double seconds, const std::string& name) {
        std::string cmd = SnowboundExecutable() + " --headless --seed 0 --data-dir " + dir.File("data") +
                          " --input " + dir.File("loop.json") + " --seconds " +
                          std::to_string(seconds) + " --dump " + dir.File(name);
        std::string output;
        EXPECT_EQ(RunCommand(cmd, &output), 0) << cmd << "\n" << output;
        return json::parse(ReadFile(dir.File(name)));
    };
    // Cut short in the sled run: the first ride of the launch waits behind its title.
    json inSled = run(5, "sled.json");
    EXPECT_EQ(inSled["scene"]["name"], "sled");
    EXPECT_TRUE(Shown(inSled, "UI/Title"));
    json inFight = run(12, "fight.json");
    EXPECT_EQ(inFight["scene"]["name"], "snowfight");
    // The whole script: back in the menu, where the back key quits before the time is up.
    json done = run(60, "done.json");
    EXPECT_EQ(done["scene"]["name"], "menu");
    EXPECT_LT(done["time"]["real"].get<double>(), 20.0) << "quit by the back key, not by --seconds";
    EXPECT_EQ(Setting(done, "NumGamesOpened"), 3)
        << "one count per launch that reached the sled run";
}

TEST(SledEndToEnd, TheSameSeedAndInputGiveIdenticalDumps) {
    TempDir out;
    std::string dumps[2];
    for (int i = 0; i < 2; ++i) {
        TempDir data;
        RunSled(data.Path(), "--seed 9", out.File("run" + std::to_string(i) + ".json"), 70);
        dumps[i] = ReadFile(out.File("run" + std::to_string(i) + ".json"));
    }
    ASSERT_FALSE(dumps[0].empty());
    EXPECT_EQ(dumps[0], dumps[1]);
    json dump = json::parse(dumps[0]);
    EXPECT_GT(dump["autoplaySled"]["turns"].get<int>(), 5);
}

}  // namespace

namespace {

TEST(SledEndToEnd, TheBotRidesFarLongerAndScoresFarMoreThanARiderWhoNeverTaps) {
    TempDir data;
    TempDir out;
    // Nobody taps: the ride starts at once (no title when the sled scene is launched directly)
    // and runs into an edge or a tree; 1 point at most offers no continue.
    std::string cmd = SnowboundExecutable() +
                      " --headless --scene sled --seconds 30 --seed 3 --data-dir " + data.Path() +
                      " --dump " + out.File("idle.json");
    std::string output;
    ASSERT_EQ(RunCommand(cmd, &output), 0) << output;
    json idle = json::parse(ReadFile(out.File("idle.json")));
    const int idleScore = Setting(idle, "SledHighScore");
    EXPECT_TRUE(Shown(idle, "UI/GameOver/Panel") || Shown(idle, "UI/Continue/Panel"))
        << "dead within 30 s";

    TempDir data2;
    json bot = RunSled(data2.Path(), "--seed 3", out.File("bot.json"));
    const json& report = bot["autoplaySled"];
    std::printf("first-run score: autoplay %d, never tapping %d; longest autoplayed ride %.1f s\n",
                report["scores"][0].get<int>(), idleScore, report["longestRide"].get<double>());
    EXPECT_GE(report["longestRide"].get<double>(), 40.0)
        << "the bot steers for its whole 40-second budget";
    EXPECT_GE(report["scores"][0].get<int>(), 5 * std::max(idleScore, 1));
}

}  // namespace

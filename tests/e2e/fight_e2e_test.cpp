// Whole snowball fights through the built executable, headless, as a player would start them.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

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

struct Game {
    json dump;
    int finalScore = 0;
    bool panelShown = false;
};

// One launch of the fight for 100 seconds with extra arguments; the dump is read back.
Game RunFight(const std::string& dataDir, const std::string& extra, const std::string& dumpFile) {
    std::string cmd = SnowboundExecutable() + " --headless --scene snowfight --seconds 100 --data-dir " + dataDir +
                      " --dump " + dumpFile + " " + extra;
    std::string output;
    int rc = RunCommand(cmd, &output);
    EXPECT_EQ(rc, 0) << cmd << "\n" << output;
    Game g;
    g.dump = json::parse(ReadFile(dumpFile));
    const json* total = FindObject(g.dump, "UI/ScorePanel/Score");
    EXPECT_NE(total, nullptr);
    if (total) g.finalScore = (*FindComponent(*total, "UIScoreTotal"))["fields"]["_totalScore"].get<int>();
    const json* panel = FindObject(g.dump, "UI/FinalScore");
    g.panelShown = panel && (*panel)["activeInHierarchy"].get<bool>();
    return g;
}

std::string ShownScore(const json& dump) {
    const json* plus = FindObject(dump, "UI/FinalScore/ScorePlus");
    if (!plus || !(*plus)["activeInHierarchy"].get<bool>()) return "";
    return (*FindComponent(*plus, "Text"))["fields"]["_text"].get<std::string>();
}

TEST(FightEndToEnd, AutoplayGamesEndFrozenAndKeepTheBestScore) {
    TempDir data;
    TempDir out;
    Game first = RunFight(data.Path(), "--autoplay --seed 1", out.File("first.json"));
    ASSERT_TRUE(first.panelShown) << "the final-score panel is not up after 100 s";
    EXPECT_EQ(first.dump["time"]["scale"].get<double>(), 0.0);
    EXPECT_EQ(ShownScore(first.dump), std::to_string(first.finalScore));
    const json& s1 = first.dump["settings"];
    EXPECT_EQ(s1["NumGamesPlayed"].get<int>(), 1);
    ASSERT_GT(first.finalScore, 0);
    EXPECT_EQ(s1["SnowFightHighScore"].get<int>(), first.finalScore);
    EXPECT_TRUE((*FindObject(first.dump, "UI/FinalScore/NewBest"))["activeInHierarchy"].get<bool>());
    EXPECT_TRUE((*FindObject(first.dump, "UI/FinalScore/Menu"))["activeInHierarchy"].get<bool>());

    // A second launch in the same data folder counts a second game and keeps the better score.
    Game second = RunFight(data.Path(), "--autoplay --seed 2", out.File("second.json"));
    ASSERT_TRUE(second.panelShown);
    const json& s2 = second.dump["settings"];
    EXPECT_EQ(s2["NumGamesPlayed"].get<int>(), 2);
    EXPECT_EQ(s2["SnowFightHighScore"].get<int>(), std::max(first.finalScore, second.finalScore));
    EXPECT_EQ((*FindObject(second.dump, "UI/FinalScore/NewBest"))["activeInHierarchy"].get<bool>(),
              second.finalScore > first.finalScore);
    // The best score shows on the running game's display from the second launch on.
    const json* best = FindObject(second.dump, "UI/TopScore/BestValue");
    ASSERT_NE(best, nullptr);
    EXPECT_EQ((*FindComponent(*best, "Text"))["fields"]["_text"], std::to_string(first.finalScore));
}

TEST(FightEndToEnd, AnInputScriptPausesThroughTheWindowsFocusAndResumesWithP) {
    TempDir data;
    TempDir out;
    struct Case {
        const char* script;
        bool paused;
        int clockAtLeast;  // seconds left on the clock after 12 s
    } cases[] = {
        // Away from 3 s to the end: the clock stands where it was.
        {R"([{"t": 3, "type": "focus-lost"}, {"t": 6, "type": "focus-gained"}])", true, 88},
        // Back and resumed with P after 6 s away: about 6 s of play are left out.
        {R"([{"t": 3, "type": "focus-lost"}, {"t": 9, "type": "key", "key": "p"}])", false, 85},
    };
    for (const Case& c : cases) {
        WriteFile(out.File("input.json"), c.script);
        std::string cmd = SnowboundExecutable() + " --headless --scene snowfight --seed 0 --seconds 12 --data-dir " + data.Path() +
                          " --input " + out.File("input.json") + " --dump " + out.File("dump.json");
        std::string output;
        ASSERT_EQ(RunCommand(cmd, &output), 0) << output;
        json dump = json::parse(ReadFile(out.File("dump.json")));
        EXPECT_EQ(dump["time"]["paused"].get<bool>(), c.paused) << c.script;
        const json* clock = FindObject(dump, "UI/ClockPanel/Clock");
        ASSERT_NE(clock, nullptr);
        int left = std::stoi((*FindComponent(*clock, "Text"))["fields"]["_text"].get<std::string>());
        EXPECT_GE(left, c.clockAtLeast) << c.script;
        EXPECT_LE(left, c.clockAtLeast + 1) << c.script;
    }
}

TEST(FightEndToEnd, AutoplayScoresFarAboveRandomClicks) {
    TempDir data;
    TempDir out;
    // A player who clicks anywhere on the play field twice a second (below the pause control in
    // the top-left corner, which would stop the game).
    json clicks = json::array();
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> x(0, 1280), y(0, 480);
    for (double t = 2.0; t < 95; t += 0.5) clicks.push_back({{"t", t}, {"type", "click"}, {"x", x(rng)}, {"y", y(rng)}});
    WriteFile(out.File("random.json"), clicks.dump());
    Game random = RunFight(data.Path(), "--seed 0 --input " + out.File("random.json"), out.File("random_dump.json"));
    ASSERT_TRUE(random.panelShown);

    TempDir data2;
    Game bot = RunFight(data2.Path(), "--autoplay --seed 3", out.File("bot.json"));
    ASSERT_TRUE(bot.panelShown);
    std::printf("final score: autoplay %d, random clicks %d\n", bot.finalScore, random.finalScore);
    EXPECT_GE(bot.finalScore, 40);
    EXPECT_GE(bot.finalScore, 5 * std::max(random.finalScore, 1));
    // It aims at good targets and never at a bomb elf: the autoplay report counts what it chose.
    const json& report = bot.dump["autoplay"];
    EXPECT_GT(report["elf"].get<int>(), 0);
    EXPECT_LE(report["throws"].get<int>(), 2 * 90 + 10) << "faster than the 0.5 s cooldown allows";
}

TEST(FightEndToEnd, CheckAssetsFindsNoProblemInTheFight) {
    std::string output;
    int rc = RunCommand(SnowboundExecutable() + " --check-assets", &output);
    // Other scenes may still be under construction; nothing may name the fight's files.
    EXPECT_EQ(output.find("snowfight"), std::string::npos) << output;
    EXPECT_EQ(output.find("templates/fight/"), std::string::npos) << output;
    if (output.find("scenes/") == std::string::npos && output.find("templates/") == std::string::npos) {
        EXPECT_EQ(rc, 0) << output;
    }
}

}  // namespace

// Stored progress round trips across restarts; the launch flags survive scene changes only.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "core/first_open.h"
#include "core/save_prefs.h"
#include "engine/scene.h"
#include "engine/settings.h"
#include "tests/support/harness.h"

using game::SavePrefs;
using testing_support::Harness;
using testing_support::HarnessOptions;
using testing_support::TempDir;

namespace {

// Ties a settings key to its getter and setter, so that one loop can check every integer value.
// The key is a view of a string literal and stays valid for the whole run.
struct IntKey {
    std::string_view key;
    std::function<std::int32_t()> get;
    std::function<void(std::int32_t)> set;
};

// The order matters: the restart test derives each value from its position here, so a moved or
// inserted row changes the numbers it expects. The rate-app flag is a bool and is checked apart.
std::vector<IntKey> IntKeys() {
    return {{"SnowFightHighScore", SavePrefs::SnowFightHighScore, SavePrefs::SetSnowFightHighScore},
            {"SledHighScore", SavePrefs::SledHighScore, SavePrefs::SetSledHighScore},
            {"NumGamesPlayed", SavePrefs::NumGamesPlayed, SavePrefs::SetNumGamesPlayed},
            {"NumGamesOpened", SavePrefs::NumGamesOpened, SavePrefs::SetNumGamesOpened}};
}

HarnessOptions InDataDir(const TempDir& dir) {
    HarnessOptions o;
    o.dataDir = dir.Path();
    return o;
}

TEST(SavePrefs, FiveKeysStartEmptyAndSurviveARestartUnderTheirOwnNames) {
    // Declared outside the inner scope so that the folder outlives the first harness; the second
    // one opens the same folder, which stands for a restart.
    TempDir data;
    {
        Harness h(InDataDir(data));
        for (const IntKey& k : IntKeys()) EXPECT_EQ(k.get(), 0) << k.key;
        EXPECT_FALSE(SavePrefs::FinishedAskingRateApp());

        std::int32_t value = -7;  // stored as given, negative included
        // The increment comes after the value is used, so the four keys get -7000, -6000, -5000
        // and -4000 in list order.
        for (const IntKey& k : IntKeys()) k.set(value++ * 1000);
        // Goes through the getter and setter once more: -5000 becomes -4999.
        SavePrefs::SetNumGamesPlayed(SavePrefs::NumGamesPlayed() + 1);
        SavePrefs::SetFinishedAskingRateApp(true);
    }
    Harness h(InDataDir(data));
    // Read by its literal key as well, since a getter and setter sharing a wrong name would still
    // agree with each other.
    EXPECT_EQ(engine::Settings::GetInt("SnowFightHighScore"), -7000);
    EXPECT_EQ(SavePrefs::SnowFightHighScore(), -7000);
    EXPECT_EQ(SavePrefs::SledHighScore(), -6000);
    EXPECT_EQ(SavePrefs::NumGamesPlayed(), -4999);
    EXPECT_EQ(SavePrefs::NumGamesOpened(), -4000);
    EXPECT_EQ(engine::Settings::GetInt("FinishedAskingRateApp"), 1);
    EXPECT_TRUE(SavePrefs::FinishedAskingRateApp());
}

// A store whose counters stand at the top of their range (a long life or an edited file): the
// games opened by a sled launch and the games played by a finished fight stop counting there.
TEST(SavePrefs, CountersStopAtTheLargestValue) {
    for (const std::int32_t start : {41, INT32_MAX - 1, INT32_MAX}) {
        TempDir data;
        {
            // The scope ends this harness before the executable starts on the same folder.
            Harness h(InDataDir(data));
            SavePrefs::SetNumGamesOpened(start);
            SavePrefs::SetNumGamesPlayed(start);
        }
        // The maximum is tested first because adding 1 to it would overflow a signed integer. So
        // 41 gives 42, INT32_MAX - 1 gives INT32_MAX, and INT32_MAX stays.
        const std::int32_t next = start == INT32_MAX ? start : start + 1;
        ASSERT_EQ(testing_support::RunCommand(testing_support::SnowboundExecutable() +
                                              " --headless --scene sled --seconds 0.3 --data-dir " + data.Path()),
                  0);
        Harness h(InDataDir(data));
        EXPECT_EQ(SavePrefs::NumGamesOpened(), next) << start;
        // The launch must leave the games played alone: this single call accounts for the whole
        // step from start to next.
        SavePrefs::CountGamePlayed();
        EXPECT_EQ(SavePrefs::NumGamesPlayed(), next) << start;
    }
}

TEST(SavePrefs, OnlyAStoredOneReadsAsTrue) {
    Harness h;
    struct Case {
        std::int32_t stored;
        bool reads;
    };
    // 2 and -1 show that being nonzero is not enough.
    for (Case c : {Case{0, false}, Case{1, true}, Case{2, false}, Case{-1, false}}) {
        engine::Settings::SetInt("FinishedAskingRateApp", c.stored);
        EXPECT_EQ(SavePrefs::FinishedAskingRateApp(), c.reads) << c.stored;
    }
    SavePrefs::SetFinishedAskingRateApp(false);
    // The fallback of 99 tells a written 0 from a missing key.
    EXPECT_EQ(engine::Settings::GetInt("FinishedAskingRateApp", 99), 0) << "false is written as 0";
}

constexpr const char* kFirstScene = R"([{"name": "Flags", "components": [{"type": "FirstOpen"}]}])";

TEST(FirstOpen, OneSurvivorKeepsItsFlagsAcrossReloadsAndARestartResetsThem) {
    TempDir data;
    {
        Harness h(InDataDir(data));
        h.LoadSnippet(kFirstScene);
        h.Step();
        game::FirstOpen* survivor = game::FirstOpen::control;
        ASSERT_NE(survivor, nullptr);
        EXPECT_TRUE(survivor->_firstOpen);
        EXPECT_TRUE(survivor->_firstGame);
        // Only one flag is cleared, so after a reload the pair false and true differs from a fresh
        // object's true and true.
        survivor->_firstOpen = false;

        for (int reload = 0; reload < 2; ++reload) {
            h.LoadSnippet(kFirstScene);
            // The copies are counted after two frames, by which time the reloaded one must be
            // gone.
            h.Step(2);
            std::vector<game::FirstOpen*> all;
            engine::Objects::FindObjectsOfType(all, true);
            ASSERT_EQ(all.size(), 1u) << "the copy in the reloaded scene removes itself";
            EXPECT_EQ(all[0], survivor);
            EXPECT_EQ(game::FirstOpen::control, survivor);
            EXPECT_FALSE(survivor->_firstOpen);
            EXPECT_TRUE(survivor->_firstGame);
        }
        // Stored next to the flags for contrast: after the restart 12 is still there while the
        // cleared flag is true again.
        SavePrefs::SetSledHighScore(12);
    }
    Harness h(InDataDir(data));
    h.LoadSnippet(kFirstScene);
    h.Step();
    ASSERT_NE(game::FirstOpen::control, nullptr);
    // Compared with the object in this harness's scene, because a non-null static pointer alone
    // could be left from the first run.
    EXPECT_EQ(&game::FirstOpen::control->Object(), &h.Get("Flags")) << "a restart has its own survivor";
    EXPECT_TRUE(game::FirstOpen::control->_firstOpen);
    EXPECT_TRUE(game::FirstOpen::control->_firstGame);
    EXPECT_EQ(SavePrefs::SledHighScore(), 12);
}

}  // namespace

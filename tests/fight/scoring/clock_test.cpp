// The round timer: ready and go signs, the "N0" display, bonuses that hold the end off, penalties,
// and the end of the game (freeze, stored count, real-time pause, advert rule, final score).
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/save_prefs.h"
#include "engine/adverts.h"
#include "engine/platform/device_state.h"
#include "engine/time.h"
#include "fight/targets/spawner.h"
#include "tests/fight/scoring/fight_ui.h"

namespace {

using scoring_tests::Entry;
using scoring_tests::FightScene;
using scoring_tests::Fight;

nlohmann::json SceneWithClock(float startTimeLeft) {
    auto scene = FightScene();
    Entry(scene, "Canvas/Clock", "CountDownTimer")["_startTimeLeft"] = startTimeLeft;
    Entry(scene, "Canvas/Clock", "Text")["_text"] = "--";
    // A spawner that would spawn only much later: the end of the game must cancel it.
    scene.push_back({{"name", "Spawner"},
                     {"components",
                      {{{"type", "ElfSpawner"},
                        {"_spawnPointStart", scoring_tests::Ref("Spawner/From")},
                        {"_spawnPointEnd", scoring_tests::Ref("Spawner/To")},
                        {"_startRandSpawnTime", 1000},
                        {"_endRandSpawnTime", 1000}}}},
                     {"children", {{{"name", "From"}}, {{"name", "To"}}}}});
    return scene;
}

// Steps until the game time (since the scene opened) reaches `t`, or the game freezes.
void StepTo(Fight& f, double opened, double t) {
    f.h->StepUntil([&] { return engine::Time::GameTime() - opened >= t; }, t + 1);
}

// A hit far off on the field whose slow marker is still in flight when the time is up (a
// 2-second clock ends 3.5 s after it opened): the same value as the last one, uncounted in the
// combo.
void HitJustBeforeTheEnd(Fight& f, double opened) {
    StepTo(f, opened, 3.5 - 0.05);
    ASSERT_FALSE(f.Clock().GameOver());
    f.Combo().OnHitElfWithPresent({40, 20, 10}, f.Template("slow"), 7, false);
}

TEST(Clock, ReadyThenGoThenTheCountdownInWholeSeconds) {
    struct Case {
        float startTimeLeft;
        const char* afterGo;
    } cases[] = {{90, "90"}, {1234.9f, "1,235"}, {3, "3"}};
    for (const Case& c : cases) {
        Fight f(SceneWithClock(c.startTimeLeft));
        const double opened = engine::Time::GameTime();  // the clock opened in the first frame
        StepTo(f, opened, 1.45);
        EXPECT_EQ(f.Text("Canvas/Clock").GetText(), "--") << "not updated before the go sign";
        EXPECT_TRUE(f.h->Get("Canvas/Ready").ActiveSelf());
        EXPECT_FALSE(f.h->Get("Canvas/Go").ActiveSelf());
        StepTo(f, opened, 1.6);
        EXPECT_FALSE(f.h->Get("Canvas/Ready").ActiveSelf());
        EXPECT_TRUE(f.h->Get("Canvas/Go").ActiveSelf());
        EXPECT_EQ(f.Text("Canvas/Clock").GetText(), c.afterGo);
        StepTo(f, opened, 3.1);
        EXPECT_FALSE(f.h->Get("Canvas/Go").ActiveSelf());
    }
}

TEST(Clock, ReadsZeroForTheLastHalfSecondThenEndsTheGame) {
    Fight f(SceneWithClock(3));
    const double opened = engine::Time::GameTime();  // the clock opened in the first frame
    StepTo(f, opened, 1.5 + 2.45);
    EXPECT_EQ(f.Text("Canvas/Clock").GetText(), "1");
    StepTo(f, opened, 1.5 + 2.55);
    EXPECT_EQ(f.Text("Canvas/Clock").GetText(), "0");
    EXPECT_FALSE(f.Clock().GameOver());
    EXPECT_FALSE(f.Clock().IsTimeOut());
    StepTo(f, opened, 1.5 + 3.05);
    EXPECT_TRUE(f.Clock().GameOver());
    EXPECT_TRUE(f.Clock().IsTimeOut());
}

TEST(Clock, APendingBonusHoldsTheEndOffAndALateBonusRevivesTheGame) {
    Fight f(SceneWithClock(2));
    game::CountDownTimer& clock = f.Clock();
    const double opened = engine::Time::GameTime();  // the clock opened in the first frame
    StepTo(f, opened, 1.5 + 1.7);  // 0.3 s left
    clock.SetPendingIncreaseTime(1);
    StepTo(f, opened, 1.5 + 2.2);  // -0.2 s left
    EXPECT_FALSE(clock.GameOver()) << "a reindeer bonus is still on its way";
    EXPECT_EQ(f.Text("Canvas/Clock").GetText(), "0") << "the display stays at 0";
    EXPECT_TRUE(clock.IsTimeOut()) << "Santa cannot throw meanwhile";
    // What the reindeer marker does when it lands.
    clock.AddTime(5);
    clock.SetPendingIncreaseTime(0);
    f.h->Step(2);
    EXPECT_FALSE(clock.GameOver());
    EXPECT_EQ(f.Text("Canvas/Clock").GetText(), "5");  // 4.8 left
    StepTo(f, opened, 1.5 + 2 + 5 - 0.05);
    EXPECT_FALSE(clock.GameOver());
    StepTo(f, opened, 1.5 + 2 + 5 + 0.05);
    EXPECT_TRUE(clock.GameOver());
}

TEST(Clock, PenaltiesShortenTheGame) {
    Fight f(SceneWithClock(10));
    const double opened = engine::Time::GameTime();  // the clock opened in the first frame
    StepTo(f, opened, 2);
    f.Clock().AddTime(-2);
    f.Clock().AddTime(-3);
    StepTo(f, opened, 1.5 + 5 - 0.05);
    EXPECT_FALSE(f.Clock().GameOver());
    StepTo(f, opened, 1.5 + 5 + 0.05);
    EXPECT_TRUE(f.Clock().GameOver());
}

// While set, every physics step gives back a tenth of itself, so a second gives back 0.1 s; asking
// whether the time is out (Santa asks every frame) changes nothing.
TEST(Clock, SlowMotionGivesTimeBackOncePerPhysicsStep) {
    Fight f(SceneWithClock(10));
    const double opened = engine::Time::GameTime();
    StepTo(f, opened, 2);
    f.Clock().SetSlowMotionWhenSantaPowerUp(true);
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(f.Clock().IsTimeOut());
    StepTo(f, opened, 3);
    f.Clock().SetSlowMotionWhenSantaPowerUp(false);
    StepTo(f, opened, 1.5 + 10 + 0.1 - 0.04);
    EXPECT_FALSE(f.Clock().GameOver());
    StepTo(f, opened, 1.5 + 10 + 0.1 + 0.04);
    EXPECT_TRUE(f.Clock().GameOver());
}

TEST(Clock, TheEndFreezesTheGameCountsItAndShowsTheFinalScoreAfterARealTimePause) {
    game::CountDownTimer::SetNumGameOvers(0);
    Fight f(SceneWithClock(2));
    const double opened = engine::Time::GameTime();
    game::SavePrefs::SetNumGamesPlayed(4);
    EXPECT_TRUE(f.h->Get<game::ElfSpawner>("Spawner").IsInvoking("Spawn"));
    f.Combo().OnHitElfWithPresent({0, 0, 10}, f.Template("plus"), 5, true);
    HitJustBeforeTheEnd(f, opened);
    ASSERT_TRUE(f.h->StepUntil([&] { return f.Clock().GameOver(); }, 5));
    EXPECT_EQ(f.Total().score(), 5) << "the last marker is still in flight";

    EXPECT_EQ(engine::Time::TimeScale(), 0);
    EXPECT_FALSE(f.h->Get<game::ElfSpawner>("Spawner").IsInvoking("Spawn"));
    EXPECT_TRUE(f.h->Get("Canvas/TimesUp").ActiveSelf());
    EXPECT_FALSE(f.Text("Canvas/Clock").Enabled());
    EXPECT_FALSE(f.h->Get("Canvas/Total").ActiveSelf());
    EXPECT_EQ(game::SavePrefs::NumGamesPlayed(), 5);

    // The marker that lands during the pause still counts; a hit now makes nothing.
    f.Combo().OnHitElfWithPresent({0, 0, 10}, f.Template("plus"), 9, true);
    const double over = f.h->Runtime().GetTime().realTime;
    ASSERT_TRUE(f.h->StepUntil([&] { return f.h->Get("Canvas/Final").ActiveSelf(); }, 5));
    EXPECT_NEAR(f.h->Runtime().GetTime().realTime - over, 3, 0.05);
    EXPECT_EQ(f.Total().score(), 10);  // 5, and the latest value again for the uncounted kill
    EXPECT_FALSE(f.h->Get("Canvas/TimesUp").ActiveSelf());
    EXPECT_TRUE(f.h->Get("Canvas/Final/Menu").ActiveSelf());
    EXPECT_EQ(f.Text("Canvas/Final/Plus").GetText(), "10");
    EXPECT_EQ(game::SavePrefs::NumGamesPlayed(), 5) << "counted once";
    EXPECT_EQ(game::CountDownTimer::NumGameOvers(), 1);
    EXPECT_EQ(engine::Time::TimeScale(), 0) << "frozen until the player leaves";
}

// The score is final once the time is up: a player who leaves during the time's-up pause (the
// back key loads the menu) still has a beaten best stored, markers landed in the pause included,
// but never points from hits after the end (leaving sets the time scale back to 1, so balls still
// in the air fly on during the exit). The panel never showed, so no new-best sign and no advert
// decision were made.
TEST(Clock, LeavingDuringTheTimesUpPauseStillStoresTheBest) {
    struct Case {
        const char* name;
        int storedBest;
        int expectedBest;
    };
    for (const Case& c : {Case{"Beaten", 3, 10}, Case{"NotBeaten", 50, 50}, Case{"Equal", 10, 10}}) {
        SCOPED_TRACE(c.name);
        game::CountDownTimer::SetNumGameOvers(0);
        Fight f(SceneWithClock(2));
        const double opened = engine::Time::GameTime();
        game::SavePrefs::SetSnowFightHighScore(c.storedBest);
        game::SavePrefs::SetNumGamesPlayed(4);
        f.Combo().OnHitElfWithPresent({0, 0, 10}, f.Template("plus"), 5, true);
        HitJustBeforeTheEnd(f, opened);
        ASSERT_TRUE(f.h->StepUntil([&] { return f.Clock().GameOver(); }, 5));
        ASSERT_TRUE(f.h->StepUntil([&] { return f.Total().score() == 10; }, 2));
        f.h->Step(5);
        EXPECT_FALSE(f.h->Get("Canvas/Final").ActiveSelf()) << "still in the pause";
        EXPECT_EQ(game::SavePrefs::SnowFightHighScore(), c.storedBest) << "nothing stored before leaving";
        // The player leaves: time runs again for the exit, and a ball still in the air hits.
        engine::Time::SetTimeScale(1);
        f.Combo().OnHitElfWithPresent({0, 0, 10}, f.Template("plus"), 9, true);
        f.h->StepSeconds(1);
        EXPECT_EQ(f.Total().score(), 10);
        f.h->LoadSnippet(R"([{"name": "Menu"}])");
        f.h->Step();
        EXPECT_EQ(game::SavePrefs::SnowFightHighScore(), c.expectedBest);
        EXPECT_EQ(game::SavePrefs::NumGamesPlayed(), 5);
        EXPECT_EQ(game::CountDownTimer::NumGameOvers(), 0) << "the advert cadence counts shown panels";
    }
}

// Leaving after the panel showed stores nothing more: the panel already applied the rule.
TEST(Clock, LeavingAfterThePanelStoresNothingMore) {
    game::CountDownTimer::SetNumGameOvers(0);
    Fight f(SceneWithClock(1));
    game::SavePrefs::SetSnowFightHighScore(3);
    f.Combo().OnHitElfWithPresent({0, 0, 10}, f.Template("plus"), 5, true);
    ASSERT_TRUE(f.h->StepUntil([&] { return f.h->Get("Canvas/Final").ActiveSelf(); }, 10));
    EXPECT_EQ(game::SavePrefs::SnowFightHighScore(), 5);
    game::SavePrefs::SetSnowFightHighScore(99);  // as if another game had raised it since
    f.h->LoadSnippet(R"([{"name": "Menu"}])");
    f.h->Step();
    EXPECT_EQ(game::SavePrefs::SnowFightHighScore(), 99);
}

// No advert at the first game over of a launch, one at the second, none at the third.
TEST(Clock, EverySecondGameOverOfALaunchRequestsAnInterstitial) {
    engine::platform::ForceNetworkReachable(true);
    game::CountDownTimer::SetNumGameOvers(0);
    Fight f(SceneWithClock(1));
    const bool expected[] = {false, true, false, true};
    for (bool advert : expected) {
        ASSERT_TRUE(f.h->StepUntil([&] { return f.h->Get("Canvas/Final").ActiveSelf(); }, 10));
        f.h->Step(2);
        EXPECT_EQ(engine::Advertisement::IsShowing(), advert);
        // Wait the advert out, then play again as the menu would (the scene flow resets the scale).
        f.h->StepUntil([] { return !engine::Advertisement::IsShowing(); }, 10);
        engine::Time::SetTimeScale(1);
        f.h->LoadSnippet(SceneWithClock(1).dump());
        f.h->Step();
    }
    EXPECT_EQ(game::CountDownTimer::NumGameOvers(), 4);
    EXPECT_EQ(game::SavePrefs::NumGamesPlayed(), 4);
    engine::platform::ForceNetworkReachable(std::nullopt);
}

}  // namespace

// The end of a sled run on the real rider: whether a continue is offered, the offer's 4-second
// drain and its two ways out, a taken continue resuming the run whatever the advert did (also
// when the advert can never come), the interstitial every third game over and the new-best mark.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ads/advert.h"
#include "core/save_prefs.h"
#include "core/ui_score_total.h"
#include "engine/adverts.h"
#include "engine/adverts/advert_service.h"
#include "engine/platform/device_state.h"
#include "engine/time.h"
#include "sled/continue_manager.h"
#include "sled/sled.h"
#include "sled/ui_sled_game_over.h"
#include "tests/sled/flow_world.h"

namespace flow_tests {
namespace {

class SledContinue : public ::testing::Test {
protected:
    void SetUp() override {
        engine::platform::ForceNetworkReachable(true);
        game::UISledGameOver::ResetNumSledGamesPlayed();
    }
    void TearDown() override { engine::platform::ForceNetworkReachable(std::nullopt); }

    static void SetScore(FlowWorld& w, int score) { w.H().Get<game::UIScoreTotal>("Canvas/Total").SetScore(score); }
};

TEST_F(SledContinue, AContinueIsOfferedFromTwoPointsAndOnlyOnline) {
    struct Case {
        int score;
        bool online;
        bool offered;
    } cases[] = {{0, true, false}, {1, true, false}, {2, true, true}, {40, true, true}, {40, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.score << (c.online ? " online" : " offline"));
        engine::platform::ForceNetworkReachable(c.online);
        FlowWorld w;
        SetScore(w, c.score);
        w.CrashAndDecide();
        EXPECT_EQ(w.Rider().CanContinue(), c.offered);
        EXPECT_EQ(w.Continue().IsCountingDown(), c.offered);
        EXPECT_EQ(w.OfferOpen(), c.offered);
        EXPECT_EQ(w.MenuOpen(), !c.offered) << "no offer: the game-over menu at once";
        EXPECT_EQ(w.H().Get<engine::ui::Text>("Canvas/Final").GetText(), std::to_string(c.score));
    }
}

TEST_F(SledContinue, LeftAloneTheOfferDrainsLinearlyForFourSecondsThenTheMenuOpens) {
  {
    FlowWorld w;
    SetScore(w, 3);
    w.CrashAndDecide();
    ASSERT_TRUE(w.Continue().IsCountingDown());
    EXPECT_FLOAT_EQ(w.Fill(), 1);
    const double start = engine::Time::GameTime();
    // 0.02 s frames drain 0.005 each.
    for (int frame = 1; frame < 200; ++frame) {
        w.H().Step();
        ASSERT_NEAR(w.Fill(), 1 - frame * 0.005f, 1e-4f) << frame;
        ASSERT_TRUE(w.OfferOpen());
        ASSERT_FALSE(w.MenuOpen());
    }
    // At 4 s, or one frame later where the float sum stops a hair above 0.
    ASSERT_TRUE(w.H().StepUntil([&] { return w.MenuOpen(); }, 0.1));
    EXPECT_NEAR(engine::Time::GameTime() - start, 4.01, 0.011);
    EXPECT_EQ(w.Fill(), 0);
    EXPECT_FALSE(w.Continue().IsCountingDown());
    EXPECT_FALSE(w.OfferOpen());
    EXPECT_TRUE(w.MenuOpen());
    EXPECT_TRUE(w.Rider().IsRagdollUsed()) << "the rider stays down";
  }
    // Game time drives it: at half speed the same offer lasts 8 seconds.
    FlowWorld slow;
    SetScore(slow, 3);
    slow.CrashAndDecide();
    engine::Time::SetTimeScale(0.5f);
    slow.H().StepSeconds(7.9);
    EXPECT_TRUE(slow.OfferOpen());
    slow.H().StepSeconds(0.2);
    EXPECT_TRUE(slow.MenuOpen());
    engine::Time::SetTimeScale(1);
}

TEST_F(SledContinue, SkippingClosesTheOfferAndOpensTheMenuAtOnce) {
    FlowWorld w;
    SetScore(w, 3);
    w.CrashAndDecide();
    w.H().StepSeconds(1);
    w.H().Get("Continue").SendMessage("SkipContinue");
    EXPECT_FALSE(w.Continue().IsCountingDown());
    EXPECT_FALSE(w.OfferOpen());
    EXPECT_TRUE(w.MenuOpen());
    const float fill = w.Fill();
    w.H().StepSeconds(4);
    EXPECT_EQ(w.Fill(), fill) << "the drain has stopped";
    EXPECT_TRUE(w.Rider().IsRagdollUsed());
}

TEST_F(SledContinue, ATakenContinueResumesTheRunWhateverTheAdvertDoes) {
    struct Case {
        const char* name;
        bool advertsOn;
        const char* mode;
        bool closeEarly;
        double answeredWithin;  // real seconds after the click (0: inside the click)
    } cases[] = {
        {"watched", true, "simulated", false, 9},
        {"skipped", true, "simulated", true, 3},
        {"failed to show", true, "fail", false, 1},
        {"service never started", true, "off", false, 0},
        {"switched off in the wrapper", false, "simulated", false, 0},
        {"never ready", true, "never-ready", false, game::Advert::RewardedWaitSeconds + 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowWorld w(FlowOptions{.advertsOn = c.advertsOn, .advertsMode = c.mode});
        w.H().StepSeconds(0.6);  // the service is up (when it starts at all)
        SetScore(w, 3);
        w.CrashAndDecide();
        ASSERT_TRUE(w.Rider().CanContinue());
        const double clicked = engine::Time::RealTime();
        w.H().Get("Continue").SendMessage("ContinueClick");
        EXPECT_FALSE(w.OfferOpen()) << "the offer closes at once";
        EXPECT_FALSE(w.Continue().IsCountingDown());
        EXPECT_EQ(game::UISledGameOver::NumSledGamesPlayed(), 0) << "a rewarded request resets the count";
        if (c.answeredWithin > 0) {
            if (c.answeredWithin > 1) {
                w.H().Step(2);
                EXPECT_TRUE(w.Rider().IsRagdollUsed()) << "down until the advert reports back";
            }
            if (c.closeEarly) {
                ASSERT_TRUE(engine::Advertisement::IsShowing());
                w.H().StepSeconds(1);
                auto box = engine::AdvertService::Current()->CloseControl();
                engine::Vector2 at = (box.min + box.max) * 0.5f;
                w.H().Click(at.x, at.y);
            }
            ASSERT_TRUE(w.H().StepUntil([&] { return !w.Rider().IsRagdollUsed(); }, 15));
            EXPECT_LE(engine::Time::RealTime() - clicked, c.answeredWithin);
        }
        EXPECT_FALSE(w.Rider().IsRagdollUsed());
        EXPECT_TRUE(w.Rider().HasStartedMoving());
        EXPECT_TRUE(w.Rider().EnableControl());
        EXPECT_FALSE(w.Rider().CanContinue());
        EXPECT_FALSE(w.MenuOpen()) << "no game-over menu after a continue";
        w.H().StepSeconds(0.5);
        EXPECT_GT(w.Rider().currentSpeed(), 0) << "riding again";
    }
}

// 'Y': the game-over menu passed its interstitial request on (an advert came up).
char GameOverShowsAdvert(FlowWorld& w) {
    w.H().Step(2);
    bool shown = engine::Advertisement::IsShowing();
    if (shown) {
        EXPECT_TRUE(w.H().StepUntil([] { return !engine::Advertisement::IsShowing(); }, 8));
    }
    return shown ? 'Y' : '.';
}

TEST_F(SledContinue, AnInterstitialAtEveryThirdGameOverAndAContinueStartsTheCountAgain) {
    FlowWorld w(FlowOptions{.advertsOn = true});
    w.H().StepSeconds(0.6);
    std::string got;
    for (int game = 0; game < 4; ++game) {
        if (game) w.Reload();  // play again: a new run, the count kept
        w.CrashAndDecide();
        ASSERT_TRUE(w.MenuOpen());
        got += GameOverShowsAdvert(w);
    }
    EXPECT_EQ(got, "..Y.");
    // The next run scores and takes its continue: the rewarded request resets the count.
    w.Reload();
    SetScore(w, 5);
    w.CrashAndDecide();
    ASSERT_TRUE(w.Rider().CanContinue());
    w.H().Get("Continue").SendMessage("ContinueClick");
    ASSERT_TRUE(w.H().StepUntil([&] { return !w.Rider().IsRagdollUsed(); }, 12));
    got = "";
    w.CrashAndDecide();  // the same run again: straight to the menu
    ASSERT_TRUE(w.MenuOpen());
    got += GameOverShowsAdvert(w);
    for (int game = 0; game < 2; ++game) {
        w.Reload();
        w.CrashAndDecide();
        got += GameOverShowsAdvert(w);
    }
    EXPECT_EQ(got, "..Y") << "the third game over after the continue";
}

TEST_F(SledContinue, TheNewBestMarkShowsOnlyWhenThisDeathSetTheBest) {
    engine::platform::ForceNetworkReachable(false);  // no offers: every death opens the menu
    FlowWorld w;
    std::string got;
    for (int score : {5, 5, 3, 6}) {
        w.Reload();
        SetScore(w, score);
        w.CrashAndDecide();
        ASSERT_TRUE(w.MenuOpen());
        got += w.Get("Canvas/NewBest").ActiveSelf() ? 'Y' : '.';
    }
    EXPECT_EQ(got, "Y..Y");
    EXPECT_EQ(game::SavePrefs::SledHighScore(), 6);

    // A best set at the death that offered the continue is no new best at the final death.
    engine::platform::ForceNetworkReachable(true);
    w.Reload();
    SetScore(w, 9);
    w.CrashAndDecide();
    ASSERT_TRUE(w.Rider().CanContinue());
    EXPECT_TRUE(w.Continue().HighScoreSaved());
    w.H().Get("Continue").SendMessage("ContinueClick");  // adverts off: resumes at once
    ASSERT_FALSE(w.Rider().IsRagdollUsed());
    w.CrashAndDecide();
    ASSERT_TRUE(w.MenuOpen());
    EXPECT_FALSE(w.Get("Canvas/NewBest").ActiveSelf());
    EXPECT_EQ(game::SavePrefs::SledHighScore(), 9);
}

}  // namespace
}  // namespace flow_tests

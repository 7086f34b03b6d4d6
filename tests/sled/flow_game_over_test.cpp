// The sled run's game-over menu and the tap-screen countdown on their own: the launch-wide
// counter that spaces the interstitials (also with a threshold below 1 in the scene file), the
// score text and new-best mark, play again and menu, and the prompt's draining image.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/adverts.h"
#include "engine/platform/device_state.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "sled/tap_screen_to_continue.h"
#include "sled/ui_sled_game_over.h"
#include "tests/support/harness.h"

namespace {

using engine::ShowResult;
using testing_support::Harness;
using testing_support::HarnessOptions;

// Runs the game-over menu and the countdown prompt in tiny scenes written as JSON, with no rider
// present. MenuScene splices extra fields into the menu component, so a test can choose the
// threshold; Open loads the result, and GameOver plays one death against it. The count of games is
// static and shared by every menu and scene, which is why the fixture clears it before each test.
// The prompt tests use a harness of their own and follow the fill frame by frame.
std::string MenuScene(const std::string& restarts) {
    return R"([{"name": "Adverts", "components": [{"type": "Advert", "_enableAdverts": true, "_skipFirstAdvert": false}]},
      {"name": "GameOver", "components": [{"type": "UISledGameOver", "_finalScore": {"ref": "GameOver/Score"},
         "_adverts": {"ref": "Adverts"}, "_newHighScore": {"ref": "GameOver/NewBest"})" +
           restarts + R"(}],
       "children": [{"name": "Score", "components": [{"type": "Text", "_text": "-"}]},
                    {"name": "NewBest", "active": false}]}])";
}

class SledGameOver : public ::testing::Test {
protected:
    void SetUp() override {
        // Fixes reachability so that the results don't depend on the machine's network. The
        // override outlives the harness, so TearDown lifts it.
        engine::platform::ForceNetworkReachable(true);
        game::UISledGameOver::ResetNumSledGamesPlayed();
    }
    void TearDown() override { engine::platform::ForceNetworkReachable(std::nullopt); }

    // The text in restarts lands right after the last field of the component, so it must be empty
    // or begin with a comma.
    std::unique_ptr<Harness> Open(const std::string& restarts = "") {
        auto h = std::make_unique<Harness>(HarnessOptions{.frameTime = 1.0f / 64});
        h->LoadSnippet(MenuScene(restarts));
        h->StepSeconds(0.6);  // the advert service is up
        return h;
    }
    static game::UISledGameOver& Menu(Harness& h) { return h.Get<game::UISledGameOver>("GameOver"); }

    // One game over as the rider and the continue manager make it: the count goes up, then the
    // menu asks for its interstitial. 'Y' when the request was passed on to the advert wrapper.
    static char GameOver(Harness& h) {
        // The count has to rise before the request. With a threshold of 3, the first two deaths
        // leave it at 1 and 2, and the third reaches 3, is passed on and sets it back to 0.
        Menu(h).IncrementNumGamesPlayed();
        Menu(h).ShouldShowAdvert(false);
        // The increment has just made the count at least 1, so a zero can only mean that the
        // request went through and reset it.
        bool passedOn = game::UISledGameOver::NumSledGamesPlayed() == 0;
        if (passedOn) {
            h.Step(2);
            EXPECT_TRUE(engine::Advertisement::IsShowing()) << "the interstitial is on screen";
            // Waits for the advert to close, so that the next game over doesn't ask while this one
            // is still up.
            EXPECT_TRUE(h.StepUntil([] { return !engine::Advertisement::IsShowing(); }, 8));
        }
        return passedOn ? 'Y' : '.';
    }
};

// The first death already brings the count to 1, which reaches a threshold of 1, 0 or -4 alike,
// hence an advert each time. A threshold of 2 gives one at every second death.
TEST_F(SledGameOver, TheInterstitialComesAtEveryNthGameOverAndAThresholdBelowOneMeansEvery) {
    struct Case {
        const char* restarts;  // the scene's value, "" for the default
        const char* expected;
    } cases[] = {
        {"", "..Y..Y..Y"},
        {R"(, "_numRestartsBeforeShowAd": 2)", ".Y.Y.Y"},
        {R"(, "_numRestartsBeforeShowAd": 1)", "YYY"},
        {R"(, "_numRestartsBeforeShowAd": 0)", "YYY"},
        {R"(, "_numRestartsBeforeShowAd": -4)", "YYY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.restarts ? c.restarts : "default");
        game::UISledGameOver::ResetNumSledGamesPlayed();
        auto h = Open(c.restarts);
        std::string got;
        // The length of the expected string sets how many deaths are played, nine for the default.
        for (std::size_t i = 0; i < std::string(c.expected).size(); ++i) got += GameOver(*h);
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(SledGameOver, ARewardedRequestIsAlwaysPassedOnAndStartsTheCountAgain) {
    auto h = Open();
    std::string got;
    got += GameOver(*h);
    got += GameOver(*h);
    std::vector<ShowResult> results;
    Menu(*h).IncrementNumGamesPlayed();  // the death that offered the continue
    // The count stands at 3 here and the rewarded request clears it. The six deaths below then
    // give "..Y..Y", which joins the two dots from before to make "....Y..Y".
    Menu(*h).ShouldShowAdvert(true, [&](ShowResult r) { results.push_back(r); });
    EXPECT_EQ(game::UISledGameOver::NumSledGamesPlayed(), 0);
    ASSERT_TRUE(h->StepUntil([&] { return !results.empty(); }, 10));
    // Comparing the whole list also catches a callback that has run more than once by now.
    EXPECT_EQ(results, std::vector<ShowResult>{ShowResult::Finished});
    for (int i = 0; i < 6; ++i) got += GameOver(*h);
    EXPECT_EQ(got, "....Y..Y") << "the third game over after the continue shows the next one";
}

TEST_F(SledGameOver, TheCountOutlivesTheSceneAndPlayAgainReloadsItByName) {
    testing_support::TempAssets assets;
    // MenuScene returns a bare array of objects, while a scene file wants it under "objects".
    assets.Write("scenes/sled.json", R"({"objects": )" + MenuScene("") + "}");
    assets.Write("scenes/menu.json", R"({"objects": [{"name": "Menu"}]})");
    Harness h(HarnessOptions{.frameTime = 1.0f / 64, .assetsRoot = assets.Path()});
    h.LoadScene("sled");
    h.Step();
    // The reloaded scene has the same name and paths, so only the instance id can show that the
    // object was built anew.
    const auto firstId = h.Get("GameOver").InstanceId();
    Menu(h).IncrementNumGamesPlayed();
    Menu(h).IncrementNumGamesPlayed();
    Menu(h).OnRestartGame();
    h.Step(2);
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "sled");
    EXPECT_NE(h.Get("GameOver").InstanceId(), firstId) << "a fresh copy of the scene";
    EXPECT_EQ(game::UISledGameOver::NumSledGamesPlayed(), 2);
    // Two deaths were counted before the reload and the threshold is 3, so the next increment is
    // the one that makes an advert due.
    EXPECT_FALSE(Menu(h).IsDisplayAdNext());
    Menu(h).IncrementNumGamesPlayed();
    EXPECT_TRUE(Menu(h).IsDisplayAdNext()) << "the third game over of the launch";
    Menu(h).OnMainMenu();
    h.Step(2);
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "menu");
    EXPECT_EQ(engine::Time::TimeScale(), 1);
}

TEST_F(SledGameOver, ShowsTheScoreInPlainDigitsAndTheMarkOnlyWhenAsked) {
    auto h = Open();
    // 12345 would show a thousands separator if the text were formatted with one.
    for (int score : {0, 7, 12345}) {
        Menu(*h).SetFinalScore(score);
        EXPECT_EQ(h->Get<engine::ui::Text>("GameOver/Score").GetText(), std::to_string(score));
    }
    EXPECT_FALSE(h->Get("GameOver/NewBest").ActiveSelf());
    Menu(*h).ShowFinalHighScore(true);
    EXPECT_TRUE(h->Get("GameOver/NewBest").ActiveSelf());
    Menu(*h).ShowFinalHighScore(false);
    EXPECT_FALSE(h->Get("GameOver/NewBest").ActiveSelf());
}

// ---- the tap-screen countdown ----------------------------------------------------------------

struct Prompt {
    Harness h{HarnessOptions{.frameTime = 1.0f / 64}};
    Prompt() {
        // The prompt starts inactive and 0.3 full, so a test sees that Show both activates it and
        // refills it to 1.
        h.LoadSnippet(R"([{"name": "Prompt", "active": false, "components": [
            {"type": "RectTransform"}, {"type": "Image", "_fillAmount": 0.3}, {"type": "TapScreenToContinue"}]}])");
        h.Step();
    }
    game::TapScreenToContinue& Countdown() { return h.Get<game::TapScreenToContinue>("Prompt"); }
    float Fill() { return h.Get<engine::ui::Image>("Prompt").FillAmount(); }
    bool Shown() { return h.Get("Prompt").ActiveSelf(); }
};

TEST(TapScreenToContinue, DrainsLinearlyOverTheGivenGameSecondsThenHidesItself) {
    Prompt p;
    p.Countdown().Show(3);
    EXPECT_TRUE(p.Shown());
    EXPECT_FLOAT_EQ(p.Fill(), 1);
    // One frame of 1/64 s is counted at the start, one more each frame after.
    for (int frame = 1; frame <= 3 * 64 - 1; ++frame) {
        p.h.Step();
        ASSERT_TRUE(p.Shown()) << frame;
        // Each frame takes 1/192 of the fill: after 96 frames it is 0.5, and after the loop's
        // last, the 191st, about 0.005 is left.
        ASSERT_NEAR(p.Fill(), 1 - frame / 64.0f / 3, 1e-5f) << frame;
    }
    p.h.Step();  // elapsed reaches 3: the last fill
    EXPECT_NEAR(p.Fill(), 0, 1e-5f);
    // Hiding comes after the empty fill has been set, so the prompt needs further frames before it
    // is gone.
    p.h.Step(2);
    EXPECT_FALSE(p.Shown());
}

TEST(TapScreenToContinue, HideStopsTheCountdownAtOnce) {
    Prompt p;
    p.Countdown().Show(3);
    p.h.StepSeconds(1);
    p.Countdown().Hide();
    EXPECT_FALSE(p.Shown());
    // Shown again by hand, nothing drains it or hides it any more.
    p.h.Get("Prompt").SetActive(true);
    const float fill = p.Fill();
    // Two seconds were left when Hide was called, so a countdown still running would have emptied
    // and hidden the prompt within these three.
    p.h.StepSeconds(3);
    EXPECT_TRUE(p.Shown());
    EXPECT_EQ(p.Fill(), fill);
}

TEST(TapScreenToContinue, ANegativeTimeHidesAtOnceAndAFreshShowIsNotCutShortByAnEarlierOne) {
    Prompt p;
    p.Countdown().Show(-1);
    EXPECT_FALSE(p.Shown());
    p.Countdown().Show(0);  // no division by zero: empty at once, hidden at the next frame
    EXPECT_TRUE(p.Shown());
    EXPECT_EQ(p.Fill(), 0);
    p.h.Step(2);
    EXPECT_FALSE(p.Shown());

    p.Countdown().Show(1);
    p.h.StepSeconds(0.5);
    p.Countdown().Show(2);
    p.h.StepSeconds(1);
    EXPECT_TRUE(p.Shown()) << "the first countdown's end does not hide the second";
    // The first countdown would have ended half a second ago. The second has run 1 of its 2
    // seconds, hence a fill of 0.5; a frame is worth under 0.008, so the tolerance allows for a
    // couple of them.
    EXPECT_NEAR(p.Fill(), 0.5f, 0.02f);
    p.h.StepSeconds(1.1);
    EXPECT_FALSE(p.Shown());
}

}  // namespace

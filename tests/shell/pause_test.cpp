// The pause of the fight as a player meets it, driven through recorded input: the window losing
// its focus, the key P, the on-screen control; the overlay's resume, back key and menu; the time
// scale in force (slow motion, the frozen end) given back; the time's-up wait held; no pause
// over the final panel or an advert card.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/adverts.h"
#include "engine/host.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "fight/scoring/count_down_timer.h"
#include "fight/throwing/player.h"
#include "fight/throwing/slow_motion.h"
#include "sled/sled.h"
#include "tests/support/harness.h"

namespace {

using testing_support::Harness;
using testing_support::HarnessOptions;

// A running fight fed by recorded input. The replay starts empty, and Script appends events to it
// while the fight goes on, so a test can look at the state, decide where to tap and then send the
// next input. The harness's runtime owns the replay; the raw pointer is good for as long as h
// lives.
struct Fight {
    std::unique_ptr<Harness> h;
    engine::InputReplay* replay = nullptr;

    Fight() {
        h = std::make_unique<Harness>(HarnessOptions{});
        auto r = std::make_unique<engine::InputReplay>(h->Runtime(), std::vector<engine::RecordedInput>{});
        // The pointer must be taken before the move below, which leaves r empty.
        replay = r.get();
        h->Runtime().AddSubsystem(std::move(r));
        h->LoadScene("snowfight");
        h->Step();
    }
    // Recorded input, its times counted from now.
    void Script(const std::string& json) {
        std::vector<engine::RecordedInput> events;
        std::string error;
        // A failed ASSERT leaves Script but not the test that called it; the failure is recorded
        // and no event is added.
        ASSERT_TRUE(engine::ParseRecordedInput(json, events, error)) << error;
        // Real time is the base, because game time stands still in a pause and the events that end
        // a pause must still come due. At real time 2.5 an event with t 0.1 is set for 2.6.
        const double now = h->Runtime().GetTime().realTime;
        for (engine::RecordedInput e : events) {
            e.t += now;
            replay->Add(e);
        }
    }
    // The key is due at once but takes effect in the frames that follow, so a caller steps before
    // checking the result.
    void Key(const char* key) { Script(std::string(R"([{"t": 0, "type": "key", "key": ")") + key + "\"}]"); }
    bool OverlayShown() { return h->Get("Pause/Overlay").ActiveInHierarchy(); }
    std::string Clock() { return h->Get<engine::ui::Text>("UI/ClockPanel/Clock").GetText(); }
    // The centre of the element's rectangle on screen, ready for a tap event. Read it when the
    // element is laid out, for example after the overlay has opened.
    engine::Vector2 Centre(const char* path) { return h->Get<engine::ui::RectTransform>(path).ScreenRect().Center(); }
    game::CountDownTimer& Timer() { return h->Get<game::CountDownTimer>("UI/ClockPanel/Clock"); }
};

TEST(FightPause, LosingTheFocusPausesTheFightUntilThePlayerResumes) {
    Fight f;
    f.h->StepSeconds(2.5);  // the clock runs
    f.Script(R"([{"t": 0.1, "type": "focus-lost"}, {"t": 3, "type": "focus-gained"}])");
    // Passes the loss at 0.1 s but not the return at 3 s, so the pause is seen while the focus is
    // still away.
    f.h->StepSeconds(0.3);
    ASSERT_TRUE(engine::Time::Paused());
    EXPECT_TRUE(f.OverlayShown());
    EXPECT_FALSE(f.h->Get("Pause/Control").ActiveSelf());
    const std::string clock = f.Clock();
    // Brings the total to 4.3 s, past the return of the focus at 3 s.
    f.h->StepSeconds(4);
    EXPECT_TRUE(engine::Time::Paused()) << "getting the focus back shows the overlay; the player resumes";
    EXPECT_EQ(f.Clock(), clock);

    // P works both ways: the same key that pauses a running fight resumes a paused one.
    f.Key("p");
    f.h->Step(3);
    EXPECT_FALSE(engine::Time::Paused());
    EXPECT_FALSE(f.OverlayShown());
    EXPECT_TRUE(f.h->Get("Pause/Control").ActiveSelf());
    f.h->StepSeconds(2);
    // The clock showed the same text all through the pause; a change now proves that it runs again
    // and is not merely stuck.
    EXPECT_NE(f.Clock(), clock);
}

TEST(FightPause, AnUnpluggedPadPausesAndAnotherPadResumesAndPausesAgain) {
    Fight f;
    f.h->StepSeconds(2);
    f.Script(R"([{"t": 0, "type": "pad-added", "pad": 4}, {"t": 0.1, "type": "pad-added", "pad": 5},
                 {"t": 0.3, "type": "pad-removed", "pad": 5}])");
    // Long enough for all three events, the last at 0.3 s. Pad 4 stays connected, so losing one
    // pad is enough for the pause.
    f.h->StepSeconds(0.5);
    ASSERT_TRUE(engine::Time::Paused()) << "one of two pads unplugged";
    EXPECT_TRUE(f.OverlayShown());
    // The overlay has the focus: the other pad's A presses Resume, as a tap on it would.
    f.Script(R"([{"t": 0, "type": "pad-button", "pad": 4, "button": "a"}])");
    f.h->Step(3);
    EXPECT_FALSE(engine::Time::Paused());
    f.Script(R"([{"t": 0, "type": "pad-button", "pad": 4, "button": "start"}])");
    f.h->Step(2);
    EXPECT_TRUE(engine::Time::Paused()) << "Start pauses";
    f.Script(R"([{"t": 0, "type": "pad-button", "pad": 4, "button": "b"}])");
    f.h->Step(3);
    EXPECT_FALSE(engine::Time::Paused()) << "B is the back key: it resumes";
    // B also stands for the back key, which leaves the fight when no overlay is up; here it must
    // close the overlay and nothing more.
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "snowfight");
}

TEST(FightPause, TheBackKeyOnTheOverlayResumesInsteadOfLeaving) {
    Fight f;
    f.h->StepSeconds(2);
    f.Key("p");
    f.h->Step(2);
    ASSERT_TRUE(engine::Time::Paused());
    f.Key("escape");
    f.h->Step(3);
    EXPECT_FALSE(engine::Time::Paused());
    // An exit begun by mistake would have reached the menu by now: the real exit below is given
    // about the same time.
    f.h->StepSeconds(3);
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "snowfight");
    // Without the overlay the back key leaves, as before, and nothing pauses on the way out.
    f.Key("escape");
    f.h->Step(2);
    // Pressed while the exit is under way. A pause here would hold up the way to the menu.
    f.Key("p");
    f.h->Step(3);
    EXPECT_FALSE(engine::Time::Paused());
    f.h->StepSeconds(3);
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "menu");
}

TEST(FightPause, TheOnScreenControlPausesWithoutThrowingAndTheMenuControlLeaves) {
    // The second case taps the open screen at (640, 200): it must throw and not pause. Without it,
    // a tap that never arrived would also leave canFire true and look like a control that spares
    // the throw.
    for (bool onControl : {true, false}) {
        SCOPED_TRACE(onControl);
        Fight f;
        f.h->StepSeconds(2);
        auto& player = f.h->Get<game::Player>("Santa");
        ASSERT_TRUE(player.canFire());
        engine::Vector2 p = onControl ? f.Centre("Pause/Control") : engine::Vector2(640, 200);
        f.Script("[{\"t\": 0, \"type\": \"tap\", \"x\": " + std::to_string(p.x) + ", \"y\": " + std::to_string(p.y) + "}]");
        f.h->Step(3);
        EXPECT_EQ(engine::Time::Paused(), onControl);
        EXPECT_EQ(player.canFire(), onControl) << "a tap on the control is not a throw";
        if (!onControl) continue;
        // Read after the pause, when the overlay that holds the Menu control is showing.
        p = f.Centre("Pause/Overlay/Panel/Menu");
        f.Script("[{\"t\": 0, \"type\": \"click\", \"x\": " + std::to_string(p.x) + ", \"y\": " + std::to_string(p.y) + "}]");
        f.h->StepSeconds(3);
        // Leaving by the menu control must also lift the pause, or the menu would start with the
        // world standing still.
        EXPECT_FALSE(engine::Time::Paused());
        EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "menu");
    }
}

TEST(FightPause, ResumingGivesBackSlowMotionAndTheFrozenEndAndHoldsTheTimesUpWait) {
    {
        Fight f;
        f.h->StepSeconds(2);
        game::SlowMotion::instance()->Activate();
        f.Key("p");
        f.h->StepSeconds(1);
        ASSERT_TRUE(engine::Time::Paused());
        // Read while paused, when game time does not move, so the difference below covers the time
        // after the resume.
        const double game = engine::Time::GameTime();
        f.Key("p");
        f.h->StepSeconds(1);
        EXPECT_FALSE(engine::Time::Paused());
        EXPECT_FLOAT_EQ(engine::Time::TimeScale(), 0.1f) << "slow motion stays slow";
        // One real second at scale 0.1 is 0.1 s of game time. A resume that set the scale to 1
        // would give about 1 s; the tolerance of 0.01 allows for the frames before the key takes
        // effect.
        EXPECT_NEAR(engine::Time::GameTime() - game, 0.1, 0.01);
    }
    {
        Fight f;
        f.Timer().AddTime(-87);  // three seconds of play
        ASSERT_TRUE(f.h->StepUntil([&] { return f.Timer().GameOver(); }, 8));
        EXPECT_EQ(engine::Time::TimeScale(), 0.0f);
        // The panels go with their texts.
        EXPECT_FALSE(f.h->Get<engine::ui::Image>("UI/ClockPanel").Enabled());
        EXPECT_FALSE(f.h->Get("UI/ClockPanel/ClockIcon").ActiveSelf());
        EXPECT_FALSE(f.h->Get<engine::ui::Image>("UI/ScorePanel").Enabled());
        EXPECT_FALSE(f.h->Get("UI/ScorePanel/ScoreIcon").ActiveSelf());
        f.h->Step(2);
        EXPECT_FALSE(f.h->Get("Pause/Control").ActiveSelf()) << "the control goes with the HUD";

        f.Script(R"([{"t": 1, "type": "focus-lost"}])");  // inside the time's-up wait of 3 s
        // The focus goes 1 s into the wait of 3 s, which leaves about 2 s of it to run.
        f.h->StepSeconds(1.2);
        ASSERT_TRUE(engine::Time::Paused());
        // Six seconds is far more than what is left of the wait, so a wait that ran on in the
        // pause would have shown the final score.
        f.h->StepSeconds(6);
        EXPECT_FALSE(f.h->Get("UI/FinalScore").ActiveSelf()) << "the time's-up wait holds while paused";
        f.Key("p");
        f.h->Step(3);
        EXPECT_FALSE(engine::Time::Paused());
        // The scale was 0 before the pause as well, so the resume must give back the stored value
        // and not assume 1.
        EXPECT_EQ(engine::Time::TimeScale(), 0.0f) << "a frozen end stays frozen";
        // The limit of 2.5 s fits the 2 s or so that were left; a wait that started again from 3 s
        // would miss it.
        EXPECT_TRUE(f.h->StepUntil([&] { return f.h->Get("UI/FinalScore").ActiveSelf(); }, 2.5));
        // Over the final panel there is nothing to pause.
        f.Key("p");
        // Both ways of pausing are tried over the final panel, the key and the loss of focus.
        f.Script(R"([{"t": 0.1, "type": "focus-lost"}])");
        f.h->StepSeconds(1);
        EXPECT_FALSE(engine::Time::Paused());
        EXPECT_FALSE(f.h->Get("Pause/Control").ActiveSelf());
    }
}

TEST(FightPause, NeverOverAnAdvertCardWhoseTimerRunsOn) {
    Fight f;
    f.h->StepSeconds(2);
    engine::PlacementContent* card = engine::Advertisement::GetPlacementContent(engine::Advertisement::InterstitialPlacement);
    ASSERT_NE(card, nullptr);
    // The card must be ready before it is shown, so the test waits for that, at most 5 s.
    ASSERT_TRUE(f.h->StepUntil([] { return engine::Advertisement::IsReady(engine::Advertisement::InterstitialPlacement); }, 5));
    engine::Advertisement::Show(*card);
    f.h->Step();
    ASSERT_TRUE(engine::Advertisement::IsShowing());
    f.Script(R"([{"t": 0.1, "type": "focus-lost"}])");
    f.Key("p");
    f.h->StepSeconds(1);
    // Neither the lost focus nor P may pause while the card is up.
    EXPECT_FALSE(engine::Time::Paused());
    // Nothing dismisses the card here: it has to end by its own timer, which shows that the timer
    // was not held.
    EXPECT_TRUE(f.h->StepUntil([] { return !engine::Advertisement::IsShowing(); }, 6));
    // The focus went while the card was up: the fight pauses once the card has gone.
    f.h->Step(2);
    // The script sends no focus-gained, so the loss still stands when the card closes.
    EXPECT_TRUE(engine::Time::Paused());
}

}  // namespace

// Sets up its own harness and replay in the manner of Fight, which cannot serve here because it
// loads the snowfight scene.
TEST(SledPause, TheOnScreenControlPausesTheRideWithoutTurningIt) {
    for (bool onControl : {true, false}) {
        SCOPED_TRACE(onControl);
        Harness h(HarnessOptions{});
        auto replay = std::make_unique<engine::InputReplay>(h.Runtime(), std::vector<engine::RecordedInput>{});
        // Taken before the move. Moving the unique_ptr hands over ownership but leaves the replay
        // where it is, so the reference stays good while the runtime holds it.
        engine::InputReplay& input = *replay;
        h.Runtime().AddSubsystem(std::move(replay));
        h.LoadScene("sled");
        h.StepSeconds(2);
        auto& sled = h.Get<game::Sled>("Sled");
        // The sled has to be moving and under control first; otherwise a tap might be ignored and
        // the turn would stay unchanged for the wrong reason.
        ASSERT_TRUE(sled.HasStartedMoving() && sled.EnableControl()) << "a launch without the title rides at once";
        const bool turnLeft = sled.turnLeft();
        engine::Vector2 p = onControl ? h.Get<engine::ui::RectTransform>("Pause/Control").ScreenRect().Center()
                                      : engine::Vector2(640, 300);
        std::vector<engine::RecordedInput> events;
        std::string error;
        ASSERT_TRUE(engine::ParseRecordedInput(
            "[{\"t\": 0, \"type\": \"tap\", \"x\": " + std::to_string(p.x) + ", \"y\": " + std::to_string(p.y) + "}]",
            events, error)) << error;
        for (engine::RecordedInput e : events) {
            // Shifts the event from "now" to the replay's real-time scale, as Script does for the
            // fight.
            e.t += h.Runtime().GetTime().realTime;
            input.Add(e);
        }
        h.Step(3);
        EXPECT_EQ(engine::Time::Paused(), onControl);
        // The comparison is with the direction before the tap, so the starting side does not
        // matter. The second case, a tap at (640, 300), must flip it, which proves that such taps
        // do reach the sled.
        EXPECT_EQ(sled.turnLeft(), onControl ? turnLeft : !turnLeft) << "a tap on the control is not a turn";
    }
}

// The game's pause: the world holds (game time, physics, delayed calls, routines of every kind,
// the game flow's real-time waits, frame moments of all but the components that run while
// paused) and a resume gives back exactly the time scale in force; loading a scene ends a pause.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/time.h"
#include "support/harness.h"
#include "test_components.h"

using namespace testing_support;
using runtime_tests::Journal;
using runtime_tests::Recorder;

namespace {

// Pauses a running harness through engine::Time and compares clocks and counters from before the
// pause with those after it. The components write to a shared journal, which is cleared before a
// test counts entries in it. The cases cover a pause at several time scales, a wait split by a
// pause in slow motion, and a scene load that ends the pause. Tests that change the time scale set
// it back to 1 at their end.
int Count(const std::string& entry) { return static_cast<int>(std::count(Journal().begin(), Journal().end(), entry)); }

HarnessOptions Bare() {
    HarnessOptions o;
    o.installBackends = false;
    return o;
}

TEST(Pause, HoldsTheWorldAndResumesAtTheTimeScaleInForce) {
    // 1: normal play; 0.1: slow motion; 0: the frozen end of a fight.
    for (float scale : {1.0f, 0.1f, 0.0f}) {
        SCOPED_TRACE(scale);
        Journal().clear();
        Harness h(Bare());
        h.LoadSnippet(R"([{"name": "R", "components": [{"type": "Recorder"}]},
                          {"name": "Overlay", "components": [{"type": "Recorder"}]}])");
        h.Step();
        auto& r = h.Get<Recorder>("R");
        auto& overlay = h.Get<Recorder>("Overlay");
        // Both objects carry the same component, so this flag alone accounts for the difference in
        // their update counts during the pause.
        overlay.SetRunsWhilePaused(true);
        engine::Time::SetTimeScale(scale);
        r.Invoke("Ping", 0.5f);
        r.StartRoutine(r.Blink(0.5f));
        r.StartRoutine(r.RealBlink(0.5f));
        r.StartRoutine(r.EveryFrame());
        // One frame before the pause, so that the waits and the every-frame routine are already
        // under way when it begins.
        h.Step();

        engine::Time::SetPaused(true);
        const double game = engine::Time::GameTime(), flow = engine::Time::FlowTime(),
                     real = engine::Time::RealTime();
        const auto steps = h.Runtime().GetTime().physicsStepCount;
        // Taken after the pause is set and before a paused frame runs, so the checks below can ask
        // for exact equality.
        const int updates = r._updates, overlayUpdates = overlay._updates, frames = Count("R:Frame");
        // Two seconds are 120 frames, the overlay's expected gain, and four times the 0.5 s waits,
        // which would all end if real time counted.
        h.StepSeconds(2.0);
        EXPECT_EQ(engine::Time::GameTime(), game);
        EXPECT_EQ(engine::Time::DeltaTime(), 0.0f);
        EXPECT_EQ(h.Runtime().GetTime().physicsStepCount, steps);
        EXPECT_EQ(engine::Time::FlowTime(), flow) << "the game flow's real time holds";
        EXPECT_NEAR(engine::Time::RealTime() - real, 2.0, 0.02) << "real time does not";
        EXPECT_EQ(engine::Time::TimeScale(), scale) << "pausing leaves the time scale alone";
        EXPECT_EQ(r._pings, 0);
        EXPECT_EQ(Count("R:Blink1"), 0);
        EXPECT_EQ(Count("R:RealBlink"), 0) << "a real-time wait of the game flow holds";
        EXPECT_EQ(Count("R:Frame"), frames) << "next-frame routines hold";
        EXPECT_EQ(r._updates, updates) << "no frame moments while paused";
        EXPECT_EQ(overlay._updates, overlayUpdates + 120) << "except for what runs while paused";

        engine::Time::SetPaused(false);
        EXPECT_EQ(engine::Time::TimeScale(), scale);
        h.StepSeconds(0.6);
        // Gains 0.6, 0.06 or 0 s of game time; the tolerance is a little over one frame of 1/60 s.
        EXPECT_NEAR(engine::Time::GameTime() - game, 0.6 * scale, 0.02);
        EXPECT_EQ(Count("R:RealBlink"), 1) << "the real-time wait goes on from where it stood";
        // The call needs 0.5 s of game time, which only scale 1 reaches in the 0.6 s after the
        // resume.
        EXPECT_EQ(r._pings, scale == 1.0f ? 1 : 0);
        EXPECT_EQ(Count("R:Blink1"), scale == 1.0f ? 1 : 0);
        // Holds at scale 0 as well: these routines go by frames, not by game time.
        EXPECT_GT(Count("R:Frame"), frames);
        engine::Time::SetTimeScale(1);
    }
}

TEST(Pause, APauseInSlowMotionKeepsTheSlowMotionsShareOfTheWaitsLeft) {
    Journal().clear();
    Harness h(Bare());
    h.LoadSnippet(R"([{"name": "R", "components": [{"type": "Recorder"}]}])");
    h.Step();
    auto& r = h.Get<Recorder>("R");
    engine::Time::SetTimeScale(0.1f);
    r.Invoke("Ping", 0.1f);  // one real second in slow motion
    h.StepSeconds(0.5);
    engine::Time::SetPaused(true);
    h.StepSeconds(3.0);
    engine::Time::SetPaused(false);
    // 0.5 s and 0.4 s at scale 0.1 make 0.09 s of game time, just short of the 0.1 s delay. The
    // 0.15 s further down bring it to 0.105 s.
    h.StepSeconds(0.4);
    EXPECT_EQ(r._pings, 0) << "0.9 s of slow motion have run, not 3.9";
    h.StepSeconds(0.15);
    EXPECT_EQ(r._pings, 1);
    engine::Time::SetTimeScale(1);
}

TEST(Pause, LoadingASceneEndsIt) {
    Harness h(Bare());
    h.LoadSnippet(R"([{"name": "R", "components": [{"type": "Recorder"}]}])");
    engine::Time::SetPaused(true);
    h.LoadSnippet(R"([{"name": "S", "components": [{"type": "Recorder"}]}])");
    EXPECT_FALSE(engine::Time::Paused());
    // Updates in the new scene show that frames really run again, not just that the flag is
    // cleared.
    h.Step(2);
    EXPECT_GT(h.Get<Recorder>("S")._updates, 0);
}

}  // namespace

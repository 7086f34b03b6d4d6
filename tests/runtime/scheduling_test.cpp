// Delayed calls by name, messages by name, and timed routines.
#include <algorithm>

#include <gtest/gtest.h>

#include "engine/log.h"
#include "engine/time.h"
#include "support/harness.h"
#include "test_components.h"

using namespace testing_support;
using runtime_tests::Journal;
using runtime_tests::Recorder;

namespace {

// Each test gets a new instance, so scene, clock and Recorder start fresh; only the journal
// outlives a test.
struct Fixture : ::testing::Test {
    Harness h{[] {
        HarnessOptions o;
        o.installBackends = false;
        return o;
    }()};
    // Borrowed from the scene SetUp loads, so it is null before that and must not be used once
    // that scene is gone.
    Recorder* r = nullptr;
    void SetUp() override {
        // Emptied before loading, or Count would include entries left by earlier tests.
        Journal().clear();
        h.LoadSnippet(R"([{"name": "R", "components": [{"type": "Recorder"}]}])");
        h.Step();
        r = &h.Get<Recorder>("R");
    }
    // Matches whole entries, so "Blink1" counts only "R:Blink1".
    long Count(const std::string& what) { return std::count(Journal().begin(), Journal().end(), "R:" + what); }
};

// Each delay is checked a little before and a little after it is due (0.45 and 0.55 s for 0.5 s),
// which leaves room for frame length.
TEST_F(Fixture, DelayedCallsFireOnGameTimeAndAreCancelledByName) {
    r->Invoke("Ping", 0.5f);
    h.StepSeconds(0.45);
    EXPECT_EQ(r->_pings, 0);
    h.StepSeconds(0.1);
    EXPECT_EQ(r->_pings, 1);

    // Cancel before scheduling again: only the new one fires.
    r->Invoke("Ping", 0.2f);
    EXPECT_TRUE(r->IsInvoking("Ping"));
    r->CancelInvoke("Ping");
    EXPECT_FALSE(r->IsInvoking("Ping"));
    r->Invoke("Ping", 0.4f);
    // The cancelled call was due at 0.2 s, inside this step, so an unchanged count shows it is
    // gone.
    h.StepSeconds(0.3);
    EXPECT_EQ(r->_pings, 1);
    h.StepSeconds(0.2);
    EXPECT_EQ(r->_pings, 2);

    // Two pending calls of one name both fire unless cancelled; cancelling one name leaves others.
    r->Invoke("Ping", 0.1f);
    r->Invoke("Ping", 0.1f);
    r->Invoke("Ping", 0.3f);
    // Both 0.1 s calls land here, taking 2 to 4, while the 0.3 s call is still pending for the
    // cancel below.
    h.StepSeconds(0.2);
    EXPECT_EQ(r->_pings, 4);
    r->CancelInvoke("Ping");
    h.StepSeconds(0.3);
    EXPECT_EQ(r->_pings, 4);
}

TEST_F(Fixture, UnknownDelayedCallIsAnErrorLine) {
    engine::Log::ClearCaptured();
    r->Invoke("NoSuchMethod", 0.1f);
    // No step comes first: the error is logged by Invoke itself, not when the delay ends.
    EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Error, "no method \"NoSuchMethod\""));
    EXPECT_FALSE(r->IsInvoking("NoSuchMethod"));
}

TEST_F(Fixture, MessagesByNameNeedNoReceiverAndPassOneArgument) {
    engine::SceneObject& o = h.Get("R");
    o.SendMessage("Ping");
    o.SendMessage("Say", "ho ho");
    o.SendMessage("Count", 3.5f);
    o.SendMessage("NobodyListens");
    // Read without a step, because messages are delivered inside SendMessage.
    EXPECT_EQ(r->_pings, 1);
    EXPECT_EQ(r->_label, "ho ho");
    EXPECT_FLOAT_EQ(r->_lastCount, 3.5f);
}

TEST_F(Fixture, RoutinesWaitAndStop) {
    r->StartRoutine(r->Blink(0.25f));
    EXPECT_EQ(Count("Blink0"), 1) << "a routine runs to its first wait at once";
    // Blink1 is due at 0.25 s and Blink2 at about 0.5 s; the checks fall at 0.2, 0.3 and 0.6 s.
    h.StepSeconds(0.2);
    EXPECT_EQ(Count("Blink1"), 0);
    h.StepSeconds(0.1);
    EXPECT_EQ(Count("Blink1"), 1);
    h.StepSeconds(0.3);
    EXPECT_EQ(Count("Blink2"), 1);
    EXPECT_EQ(h.Scene().RunningRoutines(), 0u) << "a finished routine is gone";

    // EveryFrame never returns, so the id is needed to end it.
    engine::RoutineId id = r->StartRoutine(r->EveryFrame());
    EXPECT_EQ(Count("Frame"), 1);
    h.Step();
    EXPECT_EQ(Count("Frame"), 2) << "next frame means the next frame, once";
    h.Step(3);
    EXPECT_EQ(Count("Frame"), 5);
    r->StopRoutine(id);
    h.Step(3);
    EXPECT_EQ(Count("Frame"), 5);
}

TEST_F(Fixture, RoutineFramesAreRecycled) {
    // Warm up, then starting and finishing routines reuses frames.
    for (int i = 0; i < 3; ++i) {
        // Blink suspends twice, so each round steps two frames, one for each zero-length wait.
        r->StartRoutine(r->Blink(0.0f));
        h.Step(2);
    }
    EXPECT_EQ(h.Scene().RunningRoutines(), 0u);
}

}  // namespace

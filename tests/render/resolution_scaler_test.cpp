// The 3D view's dynamic resolution: it steps down only while that measures faster (trying the
// floor after a scale between failed), stays above its floor, ignores lone slow frames and climbs
// back when frames are short again.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "engine/render/resolution_scaler.h"

using engine::ResolutionScaler;

namespace {

constexpr double kBudget = 1000.0 / 60.0;

// Frame times of a machine as a function of the scale drawn at.
using CostModel = std::function<double(float scale)>;

struct Outcome {
    float scale = 1;
    int changes = 0;
    int changesInLastHalf = 0;
    double lastMedianMs = 0;  // the cost model at the final scale
};

// `seconds` of 60-fps frames through the scaler.
Outcome Play(ResolutionScaler& scaler, const CostModel& cost, double seconds) {
    Outcome run;
    const int frames = static_cast<int>(seconds * 60);
    for (int i = 0; i < frames; ++i)
        if (scaler.Note(cost(scaler.Scale()))) {
            ++run.changes;
            if (i >= frames / 2) ++run.changesInLastHalf;
        }
    run.scale = scaler.Scale();
    run.lastMedianMs = cost(run.scale);
    return run;
}

// The upscaling pass costs a fixed amount whenever the view is smaller than the screen.
double Upscale(float scale, double ms) { return scale < 0.999f ? ms : 0.0; }

TEST(ResolutionScaler, SettlesWhereFrameTimesMeetTheBudget) {
    struct Case {
        const char* machine;
        CostModel cost;
        float lowest, highest;  // where the scale settles
        bool meetsBudget;
    };
    const Case cases[] = {
        // Fill bound, a cheap upscale: it goes down and stays where frames fit.
        {"fill bound", [](float s) { return 3.0 + 26.0 * s * s + Upscale(s, 1.0); }, 0.6f, 0.9f, true},
        // Light: nothing to gain, full size throughout.
        {"light", [](float) { return 8.0; }, 1.0f, 1.0f, true},
        // Bound by its triangles, with an upscale dearer than the fill it saves: every trial is
        // slower, so the view stays at full size (trials come back only after a wait).
        {"triangle bound", [](float s) { return 20.0 + 4.0 * s * s + Upscale(s, 9.0); }, 1.0f, 1.0f, false},
        // A filtered upscale eats what a scale between saves; the floor's plain doubling pays.
        {"pays only at the floor",
         [](float s) { return 8.0 + 18.0 * s * s + (s == ResolutionScaler::kFloor ? 4.0 : Upscale(s, 9.0)); }, 0.5f,
         0.5f, true},
        // Too heavy even at the floor: at the floor, never under it.
        {"hopeless", [](float s) { return 10.0 + 60.0 * s * s; }, 0.5f, 0.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        ResolutionScaler scaler(kBudget);
        const Outcome run = Play(scaler, c.cost, 120);
        EXPECT_GE(run.scale, c.lowest);
        EXPECT_LE(run.scale, c.highest);
        if (c.meetsBudget) {
            EXPECT_LE(run.lastMedianMs, kBudget);
        }
        // Settled, not hunting: the triangle-bound machine may retry now and then.
        EXPECT_LE(run.changesInLastHalf, std::string(c.machine) == "triangle bound" ? 4 : 0);
    }
}

TEST(ResolutionScaler, FailedTrialsWaitLongerEachTime) {
    ResolutionScaler scaler(kBudget);
    const CostModel slowerWhenSmaller = [](float s) { return 20.0 + Upscale(s, 5.0); };
    // A trial between and its undoing, the floor and its undoing, then the 10-s wait.
    const Outcome first = Play(scaler, slowerWhenSmaller, 11);
    EXPECT_EQ(first.scale, 1.0f);
    EXPECT_EQ(first.changes, 4);
    // Two minutes more: after waits of 10 s, 20 s and 40 s, three more rounds of four.
    const Outcome later = Play(scaler, slowerWhenSmaller, 120);
    EXPECT_EQ(later.scale, 1.0f);
    EXPECT_EQ(later.changes, 12);
}

TEST(ResolutionScaler, LoneSlowFramesMoveNothing) {
    ResolutionScaler scaler(kBudget);
    int frame = 0;
    // One frame in thirty is a 100-ms hitch (a load, a collection of garbage elsewhere).
    const Outcome run = Play(scaler, [&frame](float) { return ++frame % 30 == 0 ? 100.0 : 9.0; }, 30);
    EXPECT_EQ(run.scale, 1.0f);
    EXPECT_EQ(run.changes, 0);
}

TEST(ResolutionScaler, ClimbsBackWhenTheLoadGoes) {
    ResolutionScaler scaler(kBudget);
    const CostModel heavy = [](float s) { return 3.0 + 30.0 * s * s + Upscale(s, 1.0); };
    EXPECT_LT(Play(scaler, heavy, 20).scale, 0.8f);
    const Outcome light = Play(scaler, [](float s) { return 3.0 + 6.0 * s * s + Upscale(s, 1.0); }, 30);
    EXPECT_EQ(light.scale, 1.0f);
}

TEST(ResolutionScaler, ALargeWindowStartsAtTheFloorAndClimbsWhereItKeepsUp) {
    struct Case {
        int width, height;
        float start;
    };
    for (const Case& c : {Case{1280, 720, 1.0f}, Case{1920, 1080, ResolutionScaler::kFloor}, Case{720, 1600, ResolutionScaler::kFloor}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ResolutionScaler scaler(kBudget);
        scaler.StartFor(c.width, c.height);
        EXPECT_EQ(scaler.Scale(), c.start);
    }
    // A fast machine is back at full size within seconds; a slow one stays down.
    ResolutionScaler fast(kBudget), slow(kBudget);
    fast.StartFor(1920, 1080);
    slow.StartFor(1920, 1080);
    EXPECT_EQ(Play(fast, [](float s) { return 2.0 + 6.0 * s * s + Upscale(s, 1.0); }, 8).scale, 1.0f);
    EXPECT_EQ(Play(slow, [](float s) { return 8.0 + 30.0 * s * s + Upscale(s, 4.0); }, 8).scale, ResolutionScaler::kFloor);
}

TEST(ResolutionScaler, AStepUpThatMissesTheRateIsUndoneAndWaitsLongerEachTime) {
    // At the floor the frames fit with room to spare; one step up pays for a filtered upscale the
    // estimate cannot know of and misses the rate.
    const CostModel cost = [](float s) {
        return 2.0 + 16.0 * s * s + (s == ResolutionScaler::kFloor ? 4.0 : Upscale(s, 10.0));
    };
    ResolutionScaler scaler(kBudget);
    scaler.StartFor(1920, 1080);
    // Up and straight back, then waits of 10 s, 20 s and 40 s: four round trips in 80 s, never
    // two windows in a row above the floor.
    int changes = 0, windowsUp = 0;
    for (int i = 0; i < 80 * 60; ++i) {
        changes += scaler.Note(cost(scaler.Scale())) ? 1 : 0;
        if (i % ResolutionScaler::kWindow == 0 && scaler.Scale() > ResolutionScaler::kFloor) ++windowsUp;
    }
    EXPECT_EQ(changes, 8);
    EXPECT_EQ(windowsUp, 4);
    EXPECT_EQ(scaler.Scale(), ResolutionScaler::kFloor);
}

TEST(ResolutionScaler, FramesThatDrawNoViewMoveNothing) {
    // Down under a heavy scene, then ten seconds of an opaque screen over it (cheap
    // frames that draw no view): the scene after finds the view where it left it.
    ResolutionScaler scaler(kBudget);
    const CostModel heavy = [](float s) { return 8.0 + 30.0 * s * s + Upscale(s, 4.0); };
    const float down = Play(scaler, heavy, 20).scale;
    ASSERT_LT(down, 0.8f);
    int changes = 0;
    for (int i = 0; i < 600; ++i) changes += scaler.Note(3.0, false) ? 1 : 0;
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(scaler.Scale(), down);
    // The same cheap frames drawing the view do climb.
    for (int i = 0; i < 600; ++i) scaler.Note(3.0);
    EXPECT_EQ(scaler.Scale(), 1.0f);
}

TEST(ResolutionScaler, TheBudgetFollowsTheTargetFrameRate) {
    // 25 ms frames miss 60 fps but fit 30 fps.
    const CostModel cost = [](float s) { return 5.0 + 20.0 * s * s; };
    ResolutionScaler at60(1000.0 / 60.0), at30(1000.0 / 30.0);
    EXPECT_LT(Play(at60, cost, 20).scale, 1.0f);
    EXPECT_EQ(Play(at30, cost, 20).scale, 1.0f);
}

}  // namespace

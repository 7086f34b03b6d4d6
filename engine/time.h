// Game time (scaled), real time (never scaled), frame times and the fixed physics step.
#pragma once

#include <cstdint>

namespace engine {

class Time {
public:
    // Seconds of game time since the launch (scaled by the time scale).
    static double GameTime();
    // Seconds of real time since the launch. Headless runs advance it by the frame time.
    static double RealTime();
    // This frame's game time step; inside a physics step, the fixed step.
    static float DeltaTime();
    // This frame's real time step.
    static float UnscaledDeltaTime();
    static float FixedDeltaTime();
    static float TimeScale();
    // 0 freezes physics, animation, delayed calls and game-time waits; frame steps still run.
    static void SetTimeScale(float scale);
    // The longest frame step that physics and game time take (1/3 s by default).
    static float MaximumDeltaTime();
    static std::int64_t FrameCount();
    static bool InPhysicsStep();

    // Paused: the world stands still whatever the time scale (which pause leaves alone, so
    // resuming gives back exactly the rate in force: slow motion, a frozen end). Game time, the
    // physics accumulator, animation, delayed calls and routines hold; so do the game flow's
    // real-time waits (WaitRealSeconds). Frame moments run only for components that asked to
    // run while paused (the pause overlay); engine services on real time (the advert card) go on.
    // Loading a scene ends a pause.
    static bool Paused();
    static void SetPaused(bool paused);
    // Real time of the game flow: RealTime less the time spent paused. WaitRealSeconds counts it.
    static double FlowTime();
};

}  // namespace engine

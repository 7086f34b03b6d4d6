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
};

}  // namespace engine

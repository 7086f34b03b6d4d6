// One whole snowball fight, headless, played by the autoplay bot: wall time, game time against
// wall time, frames per second, peak memory and heap allocations per frame after warm-up; and the
// same scene's physics step alone, so the game's own share of a frame is visible.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <string>

#include "engine/host.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "bench/autoplay_launch.h"
#include "support/allocation_counter.h"
#include "support/harness.h"

SNOWBOUND_COUNT_ALLOCATIONS()

namespace {

constexpr float kFrame = 1.0f / 60.0f;

engine::LaunchOptions FightOptions(const std::string& dataDir) { return bench_support::AutoplayOptions("snowfight", dataDir); }
bool FinalScoreShown() { return bench_support::Shown("UI/FinalScore"); }

double PeakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// A whole game: from the scene's first frame to the final-score panel (about 95 s of game).
void BM_FightWholeGame(benchmark::State& state) {
    for (auto _ : state) {
        testing_support::TempDir data;
        engine::Host host(FightOptions(data.Path()));
        std::string error;
        if (!host.Start(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        engine::Runtime& rt = host.GetRuntime();
        long frames = 0, warmFrames = 0, warmAllocs = 0;
        auto start = std::chrono::steady_clock::now();
        while (!FinalScoreShown() && frames < 60 * 130) {
            const bool warm = rt.GetTime().realTime >= 5.0;
            long before = testing_support::AllocationCount();
            rt.Frame(kFrame);
            ++frames;
            if (warm) {
                ++warmFrames;
                warmAllocs += testing_support::AllocationCount() - before;
            }
        }
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(wall);
        state.counters["wall_s"] = wall;
        state.counters["game_s"] = rt.GetTime().gameTime;
        state.counters["game_per_wall"] = rt.GetTime().gameTime / wall;
        state.counters["frames"] = static_cast<double>(frames);
        state.counters["fps"] = static_cast<double>(frames) / wall;
        state.counters["ms_per_frame"] = 1000.0 * wall / static_cast<double>(frames);
        state.counters["allocs_per_frame_after_5s"] =
            warmFrames ? static_cast<double>(warmAllocs) / static_cast<double>(warmFrames) : 0;
        state.counters["peak_MB"] = PeakMegabytes();
        state.counters["ended"] = FinalScoreShown() ? 1 : 0;
    }
}
BENCHMARK(BM_FightWholeGame)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Starts the game and plays its first 30 s (targets, balls and ragdolls about); false, with the
// benchmark skipped, when it cannot start.
bool PlayThirtySeconds(engine::Host& host, benchmark::State& state) {
    std::string error;
    if (!host.Start(error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    engine::Runtime& rt = host.GetRuntime();
    while (rt.GetTime().realTime < 30.0) rt.Frame(kFrame);
    return true;
}

// The same scene 30 s into a game (targets, balls, ragdolls about), then only its physics world
// stepped: the Bullet step with its contact and trigger reports, without frame steps, animation,
// visibility or UI.
void BM_FightPhysicsStepAlone(benchmark::State& state) {
    testing_support::TempDir data;
    engine::Host host(FightOptions(data.Path()));
    if (!PlayThirtySeconds(host, state)) return;
    engine::Runtime& rt = host.GetRuntime();
    engine::Subsystem* physics = nullptr;
    for (auto& s : rt.Subsystems())
        if (std::string(s->SubsystemName()).find("hysics") != std::string::npos) physics = s.get();
    if (!physics) {
        state.SkipWithError("no physics backend");
        return;
    }
    const float step = rt.GetTime().fixedDeltaTime;
    for (auto _ : state) physics->PhysicsStep(step);
    state.counters["bodies_in_scene"] = static_cast<double>(rt.GetScene().Objects().size());
}
BENCHMARK(BM_FightPhysicsStepAlone)->Unit(benchmark::kMicrosecond);

// One frame of the running game at the same moment, for the ratio against the step alone
// (a frame at 60 fps holds 0.83 physics steps of 0.02 s).
void BM_FightFrame(benchmark::State& state) {
    testing_support::TempDir data;
    engine::Host host(FightOptions(data.Path()));
    if (!PlayThirtySeconds(host, state)) return;
    engine::Runtime& rt = host.GetRuntime();
    long before = testing_support::AllocationCount();
    for (auto _ : state) {
        if (FinalScoreShown()) break;
        rt.Frame(kFrame);
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(testing_support::AllocationCount() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FightFrame)->Iterations(1800)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

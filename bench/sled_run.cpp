// The sled run played by the autoplay bot: headless, a whole run (game seconds per wall second,
// heap allocations per frame after warm-up), ten minutes of riding (objects in the scene and
// resident memory after warm-up against the end) and the cost of one conveyor step (a tile
// emptied, moved and filled anew); drawn, the frame times at 1280x720.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/sled_bot.h"
#include "engine/device.h"
#include "engine/host.h"
#include "engine/render.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "sled/object_placer.h"
#include "sled/sled.h"
#include "bench/autoplay_launch.h"
#include "support/allocation_counter.h"
#include "support/harness.h"

SNOWBOUND_COUNT_ALLOCATIONS()

namespace {

constexpr float kFrame = 1.0f / 60.0f;

engine::LaunchOptions SledOptions(const std::string& dataDir) { return bench_support::AutoplayOptions("sled", dataDir); }
bool GameOverShown() { return bench_support::Shown("UI/GameOver/Panel"); }

double ResidentMegabytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

bool Start(engine::Host& host, benchmark::State& state) {
    std::string error;
    if (host.Start(error)) return true;
    state.SkipWithError(error.c_str());
    return false;
}

// One whole run by the bot's default rules: a life, the continue, a second life, the game-over
// menu.
void BM_SledWholeRun(benchmark::State& state) {
    app::SetSledAutoplayLimits(40, 1);
    for (auto _ : state) {
        testing_support::TempDir data;
        engine::Host host(SledOptions(data.Path()));
        if (!Start(host, state)) return;
        engine::Runtime& rt = host.GetRuntime();
        long frames = 0, warmFrames = 0, warmAllocs = 0;
        std::vector<double> ms;
        ms.reserve(60 * 400);
        auto start = std::chrono::steady_clock::now();
        while (!GameOverShown() && frames < 60 * 400) {
            const bool warm = rt.GetTime().realTime >= 5.0;
            long before = testing_support::AllocationCount();
            auto t0 = std::chrono::steady_clock::now();
            rt.Frame(kFrame);
            ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count());
            ++frames;
            if (warm) {
                ++warmFrames;
                warmAllocs += testing_support::AllocationCount() - before;
            }
        }
        double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(wall);
        state.counters["wall_s"] = wall;
        state.counters["game_s"] = rt.GetTime().gameTime;
        state.counters["game_per_wall"] = rt.GetTime().gameTime / wall;
        state.counters["ms_per_frame"] = 1000.0 * wall / static_cast<double>(frames);
        state.counters["allocs_per_frame_after_5s"] =
            warmFrames ? static_cast<double>(warmAllocs) / static_cast<double>(warmFrames) : 0;
        state.counters["ended"] = GameOverShown() ? 1 : 0;
        std::sort(ms.begin(), ms.end());
        state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
        state.counters["max_ms"] = ms.back();
    }
    app::SetSledAutoplayLimits(40, 3);
}
BENCHMARK(BM_SledWholeRun)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Ten minutes of game with a bot that never lets go: objects and memory after one minute against
// after ten, and how many times the rider went down.
void BM_SledTenMinutes(benchmark::State& state) {
    app::SetSledAutoplayLimits(1e9, 1);
    for (auto _ : state) {
        testing_support::TempDir data;
        engine::Host host(SledOptions(data.Path()));
        if (!Start(host, state)) return;
        engine::Runtime& rt = host.GetRuntime();
        game::Sled* sled = engine::Objects::FindObjectOfType<game::Sled>();
        double objects60 = 0, rss60 = 0;
        long allocs60 = 0;
        int deaths = 0;
        bool wasMoving = false;
        double firstDeath = -1;
        auto start = std::chrono::steady_clock::now();
        while (rt.GetTime().gameTime < 600.0) {
            rt.Frame(kFrame);
            const bool moving = sled && sled->enableMovement();
            if (wasMoving && !moving) {
                ++deaths;
                if (firstDeath < 0) firstDeath = rt.GetTime().gameTime;
            }
            wasMoving = moving;
            if (objects60 == 0 && rt.GetTime().gameTime >= 60.0) {
                objects60 = static_cast<double>(rt.GetScene().Objects().size());
                rss60 = ResidentMegabytes();
                allocs60 = testing_support::AllocationCount();
            }
        }
        double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(wall);
        state.counters["game_per_wall"] = rt.GetTime().gameTime / wall;
        state.counters["objects_at_60s"] = objects60;
        state.counters["objects_at_600s"] = static_cast<double>(rt.GetScene().Objects().size());
        state.counters["rss_MB_at_60s"] = rss60;
        state.counters["rss_MB_at_600s"] = ResidentMegabytes();
        state.counters["allocs_per_frame_60_to_600s"] =
            static_cast<double>(testing_support::AllocationCount() - allocs60) / (540.0 * 60.0);
        state.counters["deaths"] = deaths;
        state.counters["first_death_s"] = firstDeath;
    }
    app::SetSledAutoplayLimits(40, 3);
}
BENCHMARK(BM_SledTenMinutes)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// One conveyor step after 20 s of riding: the head tile recycled, moved to the end and filled.
void BM_SledConveyorStep(benchmark::State& state) {
    testing_support::TempDir data;
    engine::Host host(SledOptions(data.Path()));
    if (!Start(host, state)) return;
    engine::Runtime& rt = host.GetRuntime();
    while (rt.GetTime().gameTime < 20.0) rt.Frame(kFrame);
    auto* placer = engine::Objects::FindObjectOfType<game::ObjectPlacer>();
    if (!placer) {
        state.SkipWithError("no object placer");
        return;
    }
    // A few rounds first so every tile's pools hold what a filling needs.
    for (int i = 0; i < 8; ++i) placer->PlaceNextGround();
    long before = testing_support::AllocationCount();
    for (auto _ : state) placer->PlaceNextGround();
    state.counters["allocs_per_step"] =
        static_cast<double>(testing_support::AllocationCount() - before) /
        static_cast<double>(state.iterations());
}
BENCHMARK(BM_SledConveyorStep)->Unit(benchmark::kMicrosecond);

// Drawn frames of the ride on this machine's GL at 1280x720 (offscreen, the renderer a window
// uses), the bot riding, no frame limiter: median and 99th percentile of the frame times.
void BM_SledDrawnFrame(benchmark::State& state) {
    engine::TuneMemoryForRendering();
    testing_support::TempDir data;
    engine::LaunchOptions o = SledOptions(data.Path());
    o.headless = false;
    o.offscreen = true;
    o.screenWidth = 1280;
    o.screenHeight = 720;
    engine::Host host(o);
    if (!Start(host, state)) return;
    engine::Device::SetTargetFrameRate(0);
    engine::Runtime& rt = host.GetRuntime();
    for (int i = 0; i < 120; ++i)
        rt.Frame(kFrame);  // warm-up: the first tiles recycled, shaders built
    std::vector<double> ms;
    ms.reserve(4096);
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        auto t0 = Clock::now();
        rt.Frame(kFrame);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    auto dump = rt.Dump();
    if (dump.contains("render"))
        state.counters["draws"] = dump["render"]["drawCalls"].get<double>();
}
BENCHMARK(BM_SledDrawnFrame)->Iterations(900)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

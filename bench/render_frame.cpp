// Whole-frame cost of the renderer on the machine's GL (llvmpipe here) at 1280x720, offscreen:
// 300 lit objects, 5 particle systems and 3 trails, against the same runtime drawing only the
// clear and the swap. Reports the median and 99th percentile of the frame times; the ratio of the
// two scenes' medians is the renderer's cost.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/device.h"
#include "engine/render.h"
#include "engine/runtime.h"
#include "tests/support/harness.h"

namespace {

// Joins the scene's JSON by hand: the opening literal leaves the objects array open, the loops
// append objects that each start with a comma, and the return closes array and root. An object
// added without that comma would make the text invalid JSON.
std::string BusyScene() {
    const char* meshes[] = {"box", "sphere", "icosphere", "cylinder", "cone", "capsule", "rounded_box", "torus"};
    const char* colors[] = {"#e03131", "#1c7ed6", "#f59f00", "#2f9e44", "#ae3ec9"};
    std::string s = R"({"objects": [
      {"name": "Cam", "tag": "MainCamera", "transform": {"position": [0, 9, -22], "rotation": [22, 0, 0]},
       "components": [{"type": "Camera", "_fieldOfView": 60}]},
      {"name": "Light", "components": [{"type": "SceneLighting"}]},
      {"name": "Ground", "transform": {"scale": [10, 1, 10]}, "components": [{"type": "MeshRenderer", "_mesh": "plane"}]})";
    for (int i = 0; i < 300; ++i) {
        // Lays the objects out in 20 columns and 15 rows, two units apart: i = 299 gives x = 19
        // and z = 14, so the last one stands at (19, 0.6, 22).
        int x = i % 20, z = i / 20;
        // The mesh repeats every 8 objects and the colour every 5, so a pairing returns only after
        // 40. The angle is (i * 17) % 360: i = 22 gives 374, hence 14 degrees.
        s += R"(, {"name": "O)" + std::to_string(i) + R"(", "transform": {"position": [)" +
             std::to_string(-19 + x * 2) + ", 0.6, " + std::to_string(-6 + z * 2) + R"(], "rotation": [0, )" +
             std::to_string(i * 17 % 360) + R"(, 0]}, "components": [{"type": "MeshRenderer", "_mesh": ")" +
             meshes[i % 8] + R"(", "_color": ")" + colors[i % 5] + R"("}]})";
    }
    for (int i = 0; i < 5; ++i)
        s += R"(, {"name": "P)" + std::to_string(i) + R"(", "transform": {"position": [)" + std::to_string(-12 + i * 6) +
             R"(, 1, 4], "rotation": [-90, 0, 0]}, "components": [{"type": "ParticleSystem", "_looping": true,
             "_rateOverTime": 120, "_bursts": [{"time": 0, "count": 40}], "_startColorMin": "#ff4d4d", "_startColorMax": "#ffd23f"}]})";
    // The trail sits on a child two units off the spinning parent, so the rotation carries it
    // round a circle; at the parent's origin it would stay in place.
    for (int i = 0; i < 3; ++i)
        s += R"(, {"name": "S)" + std::to_string(i) + R"(", "transform": {"position": [)" + std::to_string(-8 + i * 8) +
             R"(, 2.5, 0]}, "components": [{"type": "Spinner", "_degreesPerSecond": [0, 150, 0]}],
             "children": [{"name": "T", "transform": {"position": [2, 0, 0]},
               "components": [{"type": "TrailRenderer", "_time": 1.0, "_startWidth": 0.4}]}]})";
    return s + "]}";
}

std::string ClearOnlyScene() {
    return R"({"objects": [{"name": "Cam", "tag": "MainCamera",
              "components": [{"type": "Camera", "_clearFlags": "SolidColor"}]}]})";
}

void RunScene(benchmark::State& state, const std::string& scene) {
    engine::TuneMemoryForRendering();
    // Declared before the runtime, so it is destroyed after the runtime that was given its path.
    testing_support::TempDir data;
    engine::RuntimeOptions o;
    o.headless = false;
    o.offscreen = true;
    o.dataDir = data.Path();
    o.screenWidth = 1280;
    o.screenHeight = 720;
    engine::Runtime runtime(o);
    engine::Backends::InstallAll(runtime);
    engine::Device::SetTargetFrameRate(0);  // no limiter: as fast as it goes
    runtime.LoadSceneFromJson("bench.json", scene);
    // One simulated second, equal to the trails' _time of 1.0, passes before anything is measured.
    for (int i = 0; i < 60; ++i) runtime.Frame(1.0f / 60.0f);  // warm-up
    std::vector<double> ms;
    ms.reserve(100000);
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        auto t0 = Clock::now();
        // The step passed in is fixed however long the frame really took, so the wall time
        // measured never feeds back into the simulation.
        runtime.Frame(1.0f / 60.0f);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    // The indices below need ascending order. With 600 samples the median is ms[300], the upper of
    // the two middle values, and the 99th percentile is ms[594].
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    auto dump = runtime.Dump();
    if (dump.contains("render")) {
        state.counters["draws"] = dump["render"]["drawCalls"].get<double>();
        state.counters["particles"] = dump["render"]["particles"].get<double>();
    }
}

void BM_Scene300Lit5Particles3Trails(benchmark::State& state) { RunScene(state, BusyScene()); }
void BM_ClearAndSwapOnly(benchmark::State& state) { RunScene(state, ClearOnlyScene()); }

BENCHMARK(BM_ClearAndSwapOnly)->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scene300Lit5Particles3Trails)->Iterations(600)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

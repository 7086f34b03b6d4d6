#include "engine/host.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <thread>

#include "engine/assets.h"
#include "engine/device.h"
#include "engine/host/frame_stats.h"
#include "engine/load_timing.h"
#include "engine/random.h"
#include "engine/shared/bake_cache.h"

namespace engine {
namespace {
// SIGTERM or SIGINT, from the launch's first moment: a signal during loading ends the run once
// the load is done, one during play after the frame in progress, and the dump is still written.
// A second one ends the process at once (a load that does not end). Set before the window opens,
// these are the handlers SDL leaves in place (it takes only signals with no handler).
volatile std::sig_atomic_t g_stopSignal = 0;
void OnStopSignal(int signal) {
    g_stopSignal = signal;
    std::signal(signal, SIG_DFL);
}
void CatchStopSignals(bool headless) {
    g_stopSignal = 0;
    std::signal(SIGTERM, OnStopSignal);
    // A windowed game started in the background ignores SIGINT, as it always has; a headless run
    // (a script's background job) stops on it.
    if (std::signal(SIGINT, OnStopSignal) == SIG_IGN && !headless) std::signal(SIGINT, SIG_IGN);
}
}  // namespace

Host::Host(LaunchOptions options) : _options(std::move(options)) {}

Host::~Host() = default;

bool Host::Start(std::string& error) {
    Log::SetLevel(_options.logLevel);
    LoadTiming::Mark("host starts");
    try {
        _runtime = std::make_unique<Runtime>(_options);
        LoadTiming::Mark("project read");
    } catch (const AssetError& e) {
        error = e.what();
        return false;
    }
    // Recorded input goes first, like the platform's events.
    _replay = static_cast<InputReplay*>(
        &_runtime->AddSubsystem(std::make_unique<InputReplay>(*_runtime, std::move(_options.input))));
    // The default font's files are read (and its atlas begun) on a worker while the window opens;
    // loading threads find the cache folder fixed, as the window may still set variables.
    Assets::FixCacheFolder();
    bake_cache::RemoveStaleTemporaries(Assets::CacheFolder());
    if (!_options.checkAssets && Assets::HasLoader("font")) Assets::LoadAhead("font", "default");
    try {
        Backends::InstallAll(*_runtime);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    if (_runtime->QuitRequested() && _runtime->ExitCode() != 0) {
        error = "the game could not start";
        return false;
    }
    if (_options.checkAssets) return true;  // fonts are checked with the rest
    // The default font is loaded now, headless too: a broken font file stops the launch with its
    // error instead of failing at the first label drawn.
    if (Assets::HasLoader("font")) {
        try {
            Assets::Load("font", "default");
            LoadTiming::Mark("default font");
        } catch (const AssetError& e) {
            error = e.what();
            return false;
        }
    }
    return LoadFirstScene(error);
}

bool Host::LoadFirstScene(std::string& error) {
    try {
        if (_options.scene.empty()) {
            _runtime->LoadSceneNow(0);
        } else {
            int index = _runtime->BuildIndexOf(_options.scene);
            if (index >= 0) {
                _runtime->LoadSceneNow(index);
            } else {
                // A scene outside the build order (a demo or test scene).
                std::string label = "scenes/" + _options.scene + ".json";
                _runtime->LoadSceneFromJson(label, Assets::ReadText(label));
            }
        }
    } catch (const AssetError& e) {
        error = e.what();
        return false;
    }
    LoadTiming::Mark("first scene built");
    return true;
}

int Host::Run() {
    if (!_options.checkAssets) CatchStopSignals(_options.headless);
    std::string error;
    if (!Start(error)) {
        std::fprintf(stderr, "snowbound: %s\n", error.c_str());
        return 1;
    }
    Runtime& r = *_runtime;
    if (_options.checkAssets) {
        std::vector<std::string> problems = r.CheckAssets();
        for (const std::string& p : problems) std::printf("%s\n", p.c_str());
        if (problems.empty()) std::printf("assets: no problems\n");
        return problems.empty() ? 0 : 1;
    }
    using Clock = std::chrono::steady_clock;
    if (!_options.frameStatsFile.empty()) _frameStats = std::make_unique<FrameStatsRecorder>();
    // The first frame's stages, where start-up time goes (debug level only).
    if (Log::Level() == LogLevel::Debug)
        r.onStage = [](const char* stage) { LoadTiming::Mark(std::string("first frame: ") + stage); };
    auto last = Clock::now();
    while (!r.QuitRequested() && !g_stopSignal) {
        if (_options.seconds >= 0 && r.GetTime().realTime >= _options.seconds - 1e-9) break;
        float dt;
        if (r.Headless()) {
            dt = _options.frameTime;
        } else {
            auto now = Clock::now();
            dt = std::chrono::duration<float>(now - last).count();
            last = now;
            if (dt <= 0) dt = 1.0f / 1000.0f;
        }
        if (_frameStats) _frameStats->BeginFrame();
        r.Frame(dt);
        if (_frameStats) _frameStats->EndFrame(r);
        if (r.GetTime().frameCount == 1) {
            LoadTiming::Mark("first frame shown");
            r.onStage = nullptr;
        }
    }
    WriteDump();
    WriteFrameStats();
    if (g_stopSignal) {
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        std::fprintf(stderr, "snowbound: stopped by signal %d\n", static_cast<int>(g_stopSignal));
    }
    return r.ExitCode();
}

void Host::WriteFrameStats() {
    if (!_frameStats) return;
    std::ofstream out(_options.frameStatsFile, std::ios::binary | std::ios::trunc);
    if (out) out << _frameStats->ToJson();
    if (!out) std::fprintf(stderr, "snowbound: %s: cannot be written\n", _options.frameStatsFile.c_str());
}

void Host::WriteDump() {
    if (_options.dumpFile.empty()) return;
    Json dump = _runtime->Dump();
    std::ofstream out(_options.dumpFile, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::fprintf(stderr, "snowbound: %s: cannot be written\n", _options.dumpFile.c_str());
        return;
    }
    out << dump.dump(1) << "\n";
}

}  // namespace engine

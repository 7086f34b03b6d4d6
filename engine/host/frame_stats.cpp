/*
 * Measures each frame of a run and turns the measurements into JSON text. BeginFrame zeroes the
 * shared FrameCounters timers and notes the allocation and scene memory counts; the frame then
 * adds to them, and EndFrame stores the differences as one record, so the two must be called in
 * pairs around a frame. EndFrame also passes the frame's work time to NoteSceneChange, which
 * carries state from one frame to the next to time scene changes. ToJson reads what has gathered
 * and groups the frames into 10-second windows of real time.
 */
#include "engine/host/frame_stats.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include <nlohmann/json.hpp>

#include "engine/frame_counters.h"
#include "engine/load_timing.h"
#include "engine/runtime.h"
#include "engine/scene_memory.h"

namespace engine {

namespace {

FrameStatsRecorder::Clock::time_point g_processStart = FrameStatsRecorder::Clock::now();

// Runs before ordinary static initialisers, so start-up figures include them.
__attribute__((constructor(101))) void NoteProcessStart() { g_processStart = FrameStatsRecorder::Clock::now(); }

double Percentile(std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    // Nearest rank: the smallest value with at least p of the samples at or below it.
    auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(sorted.size())));
    // A p of 0 gives rank 0, and rank - 1 would then wrap round, as the type is unsigned.
    rank = std::clamp<std::size_t>(rank, 1, sorted.size());
    return sorted[rank - 1];
}

// The process's resident memory from /proc (0 where there is none), read without the C library's
// buffered files, which would allocate.
std::int64_t ResidentKb() {
    const int fd = ::open("/proc/self/statm", O_RDONLY);
    if (fd < 0) return 0;
    // One byte is held back from the read for the terminator that sscanf needs.
    char text[128];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return 0;
    text[n] = 0;
    long long size = 0, resident = 0;
    if (std::sscanf(text, "%lld %lld", &size, &resident) != 2) return 0;
    // The file counts in pages: 1000 resident pages of 4096 bytes give 1000 * 4 = 4000 KB.
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

FrameStatsRecorder::Clock::time_point FrameStatsRecorder::ProcessStart() { return g_processStart; }

FrameStatsRecorder::FrameStatsRecorder() {
    _records.reserve(60 * 60 * 20);  // 20 minutes at 60 fps before the list ever grows
    // The switch is shared by the whole process, and the destructor turns it off again, so
    // counting lasts as long as this recorder does.
    allocation_counter::enabled.store(true, std::memory_order_relaxed);
}

FrameStatsRecorder::~FrameStatsRecorder() { allocation_counter::enabled.store(false, std::memory_order_relaxed); }

void FrameStatsRecorder::BeginFrame() {
    FrameCounters::Get().limiterSleepSeconds = 0;
    FrameCounters::Get().bulletSeconds = 0;
    FrameCounters::Get().autoplaySeconds = 0;
    _allocationsBefore = allocation_counter::Count();
    _sceneBlocksBefore = scene_memory::GetUsage().served;
    // Read last, so that taking the baselines above is not timed as part of the frame.
    _begin = Clock::now();
}

void FrameStatsRecorder::EndFrame(Runtime& runtime) {
    // The clock and both counts are read before any bookkeeping, so what the recorder itself does
    // below is not charged to the frame.
    const auto end = Clock::now();
    const std::int64_t allocations = allocation_counter::Count() - _allocationsBefore;
    const std::int64_t sceneBlocks = scene_memory::GetUsage().served - _sceneBlocksBefore;
    FrameCounters& fc = FrameCounters::Get();
    const double sleptMs = fc.limiterSleepSeconds * 1000.0;
    // A frame that took 16 ms, 10 of them asleep in the limiter, counts as 6 ms of work.
    const double workMs = std::chrono::duration<double, std::milli>(end - _begin).count() - sleptMs;
    if (_firstFrameMs < 0)
        _firstFrameMs = std::chrono::duration<double, std::milli>(end - g_processStart).count() - sleptMs;
    const TimeState& t = runtime.GetTime();
    // The first frame samples at once, as the time starts at -1; frames between samples repeat the
    // last figure.
    if (_rssSampledAt < 0 || t.realTime - _rssSampledAt >= 1.0) {
        // Less the pages these records have filled so far (reserved up front, resident as they
        // fill): a long recorded session would otherwise seem to grow by its own records.
        _rssKb = ResidentKb() - static_cast<std::int64_t>(_records.size() * sizeof(Record) / 1024);
        _rssSampledAt = t.realTime;
    }
    _records.push_back({t.gameTime, t.realTime, workMs, fc.draws, fc.triangles, fc.bodies,
                        allocations, sceneBlocks, fc.bulletSeconds * 1000.0,
                        fc.autoplaySeconds * 1000.0, _rssKb, fc.renderScale});
    NoteSceneChange(runtime, workMs);
}

// Works across two frames: the one that built a scene opens a change, and the next one completes
// and stores it. A change whose next frame does not come is left out of the list.
void FrameStatsRecorder::NoteSceneChange(Runtime& runtime, double workMs) {
    const double now = LoadTiming::MsSinceStart();
    // Tested before a new build is looked for; the other way round, the frame that did the build
    // would pass for the new scene's first.
    if (_changePending) {  // this frame was the new scene's first
        _changePending = false;
        _change.firstFrameMs = workMs;
        _change.requestToFrameMs = now - runtime.LoadRequestedMs();
        // The old scene's last frame was shown before the build at its end.
        _change.gapMs = _change.buildMs + (now - _lastFrameEndMs);
        _sceneChanges.push_back(_change);
    }
    // The count is -1 until the first call, so the launch's own scene is not reported as a change.
    if (_scenesBuilt >= 0 && runtime.ScenesBuilt() != _scenesBuilt) {
        _changePending = true;
        _change = {_sceneName, runtime.ActiveSceneName(), 0, runtime.LastBuildMs(), 0, 0};
    }
    _scenesBuilt = runtime.ScenesBuilt();
    _sceneName = runtime.ActiveSceneName();
    // Taken after the build, which is why the gap adds the build time: a 300 ms build and 20 ms
    // until the next frame's end make 320 ms.
    _lastFrameEndMs = now;
}

std::string FrameStatsRecorder::ToJson() const {
    nlohmann::json frames = nlohmann::json::array();
    // Ordered by window index, and a window in which no frame began has no entry. The pointers
    // stay good because nothing is added to the records here.
    std::map<int, std::vector<const Record*>> windows;
    double frameStart = 0;
    for (const Record& r : _records) {
        frames.push_back({{"gameTime", r.gameTime},
                          {"realTime", r.realTime},
                          {"workMs", r.workMs},
                          {"draws", r.draws},
                          {"triangles", r.triangles},
                          {"bodies", r.bodies},
                          {"allocations", r.allocations},
                          {"sceneMemoryBlocks", r.sceneMemoryBlocks},
                          {"bulletMs", r.bulletMs},
                          {"botMs", r.botMs},
                          {"rssKb", r.rssKb},
                          {"renderScale", r.renderScale}});
        // A frame belongs to the window it began in (its record's time is taken after it).
        windows[static_cast<int>(std::floor(frameStart / 10.0 + 1e-6))].push_back(&r);
        frameStart = r.realTime;
    }
    nlohmann::json perWindow = nlohmann::json::array();
    for (const auto& [index, list] : windows) {
        std::vector<double> work;
        double allocations = 0, scales = 0;
        for (const Record* r : list) {
            work.push_back(r->workMs);
            allocations += static_cast<double>(r->allocations);
            scales += r->renderScale;
        }
        // Percentile and the maximum taken from the back both rely on this order; the list holds
        // at least one frame, so back() is valid.
        std::sort(work.begin(), work.end());
        perWindow.push_back({{"from", index * 10},
                             {"to", index * 10 + 10},
                             {"frames", list.size()},
                             {"medianMs", Percentile(work, 0.5)},
                             {"p99Ms", Percentile(work, 0.99)},
                             {"maxMs", work.back()},
                             {"allocationsPerFrame", allocations / static_cast<double>(list.size())},
                             {"renderScaleMean", scales / static_cast<double>(list.size())}});
    }
    // Scene memory's figures as they stand when the text is made, not per frame.
    const scene_memory::Usage memory = scene_memory::GetUsage();
    nlohmann::json changes = nlohmann::json::array();
    for (const SceneChange& c : _sceneChanges)
        changes.push_back({{"from", c.from},
                           {"to", c.to},
                           {"requestToFrameMs", c.requestToFrameMs},
                           {"buildMs", c.buildMs},
                           {"firstFrameMs", c.firstFrameMs},
                           {"gapMs", c.gapMs}});
    nlohmann::json summary = {{"firstFrameMs", _firstFrameMs},
                              {"sceneChanges", changes},
                              {"allocationsCountMalloc", allocation_counter::seesMalloc.load()},
                              {"sceneMemory", {{"reservedBytes", memory.reserved},
                                               {"carvedBytes", memory.carved},
                                               {"inUseBytes", memory.inUse},
                                               {"misses", memory.misses}}},
                              {"windows", perWindow}};
    nlohmann::json root = {{"frames", frames}, {"summary", summary}};
    return root.dump(1) + "\n";
}

}  // namespace engine

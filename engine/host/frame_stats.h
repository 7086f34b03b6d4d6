// --frame-stats FILE: one record per frame (game and real time, work time without the limiter's
// sleep, 3D draws and triangles, the 3D view's scale, rigid bodies, heap allocations, blocks served by scene memory),
// written at exit as one JSON object with a summary per 10-second window. Recording allocates
// nothing per frame (the records are reserved up front for a long game).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class Runtime;

class FrameStatsRecorder {
public:
    using Clock = std::chrono::steady_clock;
    struct Record {
        double gameTime, realTime, workMs;
        int draws;
        std::int64_t triangles;
        int bodies;
        std::int64_t allocations;
        std::int64_t sceneMemoryBlocks;
        double bulletMs;     // inside Bullet's step
        double botMs;        // inside the --autoplay bot's decisions
        std::int64_t rssKb;  // resident memory less these records', sampled once a second of real time
        float renderScale;   // the 3D view's size as a fraction of the window's
    };

    FrameStatsRecorder();
    ~FrameStatsRecorder();
    void BeginFrame();
    void EndFrame(Runtime& runtime);
    // The whole file's text: {"frames": [...], "summary": {...}}.
    std::string ToJson() const;
    const std::vector<Record>& Records() const { return _records; }

    // When this process started (as early as static initialisation lets us see it).
    static Clock::time_point ProcessStart();

    // One scene change: from the load's request to the end of the new scene's first presented
    // frame (`requestToFrameMs`); the build itself (`buildMs`, at the end of the frame that asked)
    // and the new scene's first frame (`firstFrameMs`); `gapMs`: from the old scene's last
    // presented frame to the new one's first, the stall a player sees.
    struct SceneChange {
        std::string from, to;
        double requestToFrameMs, buildMs, firstFrameMs, gapMs;
    };
    const std::vector<SceneChange>& SceneChanges() const { return _sceneChanges; }

private:
    std::vector<Record> _records;
    Clock::time_point _begin;
    std::int64_t _allocationsBefore = 0;
    std::int64_t _sceneBlocksBefore = 0;
    double _firstFrameMs = -1;
    std::int64_t _rssKb = 0;
    double _rssSampledAt = -1;  // real time of the last sample
    std::vector<SceneChange> _sceneChanges;
    int _scenesBuilt = -1;
    std::string _sceneName;
    double _lastFrameEndMs = 0;
    bool _changePending = false;  // a new scene was built at the end of the last frame
    SceneChange _change;
    void NoteSceneChange(Runtime& runtime, double workMs);
};

}  // namespace engine

// What the whole-game benchmarks share: a headless autoplayed launch of one scene, and whether a
// panel of it is up.
#pragma once

#include <string>

#include "engine/host.h"
#include "engine/scene.h"

namespace bench_support {

inline engine::LaunchOptions AutoplayOptions(const std::string& scene, const std::string& dataDir) {
    engine::LaunchOptions o;
    o.headless = true;
    o.scene = scene;
    o.autoplay = true;
    o.seed = 1;
    o.dataDir = dataDir;
    o.logLevel = engine::LogLevel::Error;
    return o;
}

inline bool Shown(const char* path) {
    engine::SceneObject* panel = engine::Objects::Find(path);
    return panel && panel->ActiveInHierarchy();
}

}  // namespace bench_support

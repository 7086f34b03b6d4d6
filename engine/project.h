// Project settings from assets/project.json: build order, tags, the 32 layers, time and physics
// settings, and the configuration values (advert and store identifiers, privacy page address).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/math.h"

namespace engine {

struct ProjectSettings {
    std::string name = "Snowbound";
    std::vector<std::string> buildOrder;
    std::vector<std::string> tags;
    std::array<std::string, 32> layers;
    float fixedTimeStep = 0.02f;
    float maximumDeltaTime = 1.0f / 3.0f;
    int targetFrameRate = 60;
    // The window shape scenes are designed for ("display": {"designAspect": [16, 9]}): in a
    // narrower window cameras keep the design's width of view (engine/camera.h).
    float designAspect = 16.0f / 9.0f;
    Vector3 gravity{0, -9.81f, 0};
    bool queriesHitTriggers = true;
    // Pairs of layer names that do not collide.
    std::vector<std::pair<std::string, std::string>> ignoredLayerPairs;
    nlohmann::json config = nlohmann::json::object();
    nlohmann::json raw = nlohmann::json::object();

    // Reads assets/project.json under the given assets folder; throws AssetError.
    static ProjectSettings Load(const std::string& assetsRoot);

private:
    static ProjectSettings LoadUnchecked(const std::string& assetsRoot);
};

class Project {
public:
    static const ProjectSettings& Settings();
    // A configuration string ("" when missing).
    static std::string ConfigString(std::string_view key);
};

class Layers {
public:
    // The layer's index, or -1.
    static int NameToLayer(std::string_view name);
    static const std::string& LayerToName(int layer);
    static LayerMask GetMask(std::initializer_list<std::string_view> names);
};

}  // namespace engine

#include "engine/project.h"

#include "engine/assets.h"
#include "engine/runtime.h"

namespace engine {
namespace {
using Json = nlohmann::json;

[[noreturn]] void Fail(const std::string& pointer, const std::string& message) {
    throw AssetError("project.json: " + pointer + ": " + message);
}
float Number(const Json& j, const char* key, float fallback, const std::string& pointer) {
    if (!j.contains(key)) return fallback;
    if (!j[key].is_number()) Fail(pointer + "/" + key, "expected a number");
    return j[key].get<float>();
}
}  // namespace

ProjectSettings ProjectSettings::Load(const std::string& assetsRoot) {
    try {
        return LoadUnchecked(assetsRoot);
    } catch (const nlohmann::json::exception& e) {
        // A value of the wrong type somewhere the checks above did not look.
        throw AssetError(std::string("project.json: /: ") + e.what());
    }
}

ProjectSettings ProjectSettings::LoadUnchecked(const std::string& assetsRoot) {
    ProjectSettings s;
    std::string saved = Assets::Root();
    Assets::SetRoot(assetsRoot);
    std::string text;
    try {
        text = Assets::ReadText("project.json");
    } catch (...) {
        Assets::SetRoot(saved);
        throw;
    }
    Assets::SetRoot(saved);
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) throw AssetError("project.json: /: not a JSON object");
    s.raw = j;
    if (j.contains("name") && j["name"].is_string()) s.name = j["name"].get<std::string>();
    if (j.contains("buildOrder")) {
        if (!j["buildOrder"].is_array()) Fail("/buildOrder", "expected an array of scene names");
        for (std::size_t i = 0; i < j["buildOrder"].size(); ++i) {
            if (!j["buildOrder"][i].is_string()) Fail("/buildOrder/" + std::to_string(i), "expected a scene name");
            s.buildOrder.push_back(j["buildOrder"][i].get<std::string>());
        }
    }
    if (j.contains("tags")) {
        if (!j["tags"].is_array()) Fail("/tags", "expected an array of tag names");
        for (auto& t : j["tags"]) s.tags.push_back(t.get<std::string>());
    }
    s.layers[0] = "Default";
    if (j.contains("layers")) {
        const Json& l = j["layers"];
        if (!l.is_object()) Fail("/layers", "expected an object of layer index -> name");
        for (auto& [key, value] : l.items()) {
            int index = -1;
            try {
                index = std::stoi(key);
            } catch (...) {
            }
            if (index < 0 || index > 31) Fail("/layers/" + key, "layer index must be 0..31");
            if (!value.is_string()) Fail("/layers/" + key, "expected a layer name");
            s.layers[static_cast<std::size_t>(index)] = value.get<std::string>();
        }
    }
    if (j.contains("time")) {
        s.fixedTimeStep = Number(j["time"], "fixedTimeStep", s.fixedTimeStep, "/time");
        s.maximumDeltaTime = Number(j["time"], "maximumDeltaTime", s.maximumDeltaTime, "/time");
        if (s.fixedTimeStep <= 0) Fail("/time/fixedTimeStep", "must be greater than 0");
        const float rate = Number(j["time"], "targetFrameRate", 60, "/time");
        // Checked before the conversion: a value outside int's range has no conversion.
        if (!(rate >= -2147483648.0f && rate < 2147483648.0f))
            Fail("/time/targetFrameRate", "expected a whole number of frames per second");
        s.targetFrameRate = static_cast<int>(rate);
    }
    if (j.contains("physics")) {
        const Json& p = j["physics"];
        if (p.contains("gravity")) {
            const Json& g = p["gravity"];
            if (!g.is_array() || g.size() != 3) Fail("/physics/gravity", "expected [x, y, z]");
            s.gravity = Vector3(g[0].get<float>(), g[1].get<float>(), g[2].get<float>());
        }
        if (p.contains("queriesHitTriggers")) s.queriesHitTriggers = p["queriesHitTriggers"].get<bool>();
        if (p.contains("ignoreCollisions")) {
            for (std::size_t i = 0; i < p["ignoreCollisions"].size(); ++i) {
                const Json& pair = p["ignoreCollisions"][i];
                if (!pair.is_array() || pair.size() != 2)
                    Fail("/physics/ignoreCollisions/" + std::to_string(i), "expected [layer, layer]");
                s.ignoredLayerPairs.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
            }
        }
    }
    if (j.contains("config")) s.config = j["config"];
    return s;
}

const ProjectSettings& Project::Settings() { return Runtime::Current().Project(); }

std::string Project::ConfigString(std::string_view key) {
    const auto& c = Settings().config;
    auto it = c.find(std::string(key));
    if (it == c.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

int Layers::NameToLayer(std::string_view name) {
    const auto& layers = Project::Settings().layers;
    for (std::size_t i = 0; i < layers.size(); ++i)
        if (!layers[i].empty() && layers[i] == name) return static_cast<int>(i);
    return -1;
}

const std::string& Layers::LayerToName(int layer) {
    static const std::string empty;
    if (layer < 0 || layer > 31) return empty;
    return Project::Settings().layers[static_cast<std::size_t>(layer)];
}

LayerMask Layers::GetMask(std::initializer_list<std::string_view> names) {
    LayerMask m;
    for (auto n : names) {
        int l = NameToLayer(n);
        if (l >= 0) m.value |= 1u << l;
    }
    return m;
}

}  // namespace engine

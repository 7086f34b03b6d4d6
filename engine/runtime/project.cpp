/*
 * Turns project.json into a ProjectSettings and answers lookups of layers and config strings. Load
 * calls LoadUnchecked, which reads the text through Assets and then runs one reader per section. A
 * missing section keeps the defaults already in the struct, while the problems the readers check
 * for are thrown as AssetError with the path of the bad value. Project and Layers read the
 * settings held by the current Runtime, not the file.
 */
#include "engine/project.h"

#include <cmath>

#include "engine/assets.h"
#include "engine/json_number.h"
#include "engine/runtime.h"

namespace engine {
namespace {
using Json = nlohmann::json;

// pointer is the path inside the file, so a bad step reads "project.json: /time/fixedTimeStep: out
// of range: ...".
[[noreturn]] void Fail(const std::string& pointer, const std::string& message) {
    throw AssetError("project.json: " + pointer + ": " + message);
}
// The fallback is for a missing key; a key whose value cannot be read as a float is an error.
float Number(const Json& j, const char* key, float fallback, const std::string& pointer) {
    if (!j.contains(key)) return fallback;
    float v = 0;
    if (!json_number::Float(j[key], v)) Fail(pointer + "/" + key, json_number::FloatProblem(j[key]));
    return v;
}
// A number within [lo, hi]; `what` says the range in the error.
float Number(const Json& j, const char* key, float fallback, const std::string& pointer, float lo, float hi,
             const std::string& what) {
    float v = Number(j, key, fallback, pointer);
    // Written as a negation so that NaN fails too. The fallback passes through the same test.
    if (!(v >= lo && v <= hi)) Fail(pointer + "/" + key, "out of range: " + what);
    return v;
}
}  // namespace

// Some readers call get<> without checking the type first, and the resulting JSON exception
// becomes an AssetError here. Errors from Fail already name their place and pass through.
ProjectSettings ProjectSettings::Load(const std::string& assetsRoot) {
    try {
        return LoadUnchecked(assetsRoot);
    } catch (const nlohmann::json::exception& e) {
        // A value of the wrong type somewhere the checks above did not look.
        throw AssetError(std::string("project.json: /: ") + e.what());
    }
}

namespace {

// The file's text as a JSON object (the assets root is set for the read only).
Json ReadProjectFile(const std::string& assetsRoot) {
    // The assets root is shared state, so the old one must come back on both paths, after a normal
    // read and after a throw.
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
    // Parsing without exceptions yields a discarded value on bad syntax, which the next line
    // reports together with a root that is not an object.
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) throw AssetError("project.json: /: not a JSON object");
    return j;
}

// "name", "buildOrder" and "tags".
void ReadNames(const Json& j, ProjectSettings& s) {
    // A name that is not a string is ignored, unlike a bad buildOrder or tags.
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
        // A tag that is not a string throws from get<>, and Load converts it.
        for (auto& t : j["tags"]) s.tags.push_back(t.get<std::string>());
    }
}

// "layers": index -> name (layer 0 is "Default" unless renamed).
void ReadLayers(const Json& j, ProjectSettings& s) {
    if (j.contains("layers")) {
        const Json& l = j["layers"];
        if (!l.is_object()) Fail("/layers", "expected an object of layer index -> name");
        for (auto& [key, value] : l.items()) {
            int index = -1;
            try {
                index = std::stoi(key);
            } catch (...) {
            }
            // When stoi cannot read the key, index is still -1, so this test reports it along with
            // numbers such as 32.
            if (index < 0 || index > 31) Fail("/layers/" + key, "layer index must be 0..31");
            if (!value.is_string()) Fail("/layers/" + key, "expected a layer name");
            s.layers[static_cast<std::size_t>(index)] = value.get<std::string>();
        }
    }
}

// "time": the physics step, the longest frame step, the frame-rate target.
void ReadTime(const Json& j, ProjectSettings& s) {
    if (j.contains("time")) {
        const Json& t = j["time"];
        if (!t.is_object()) Fail("/time", "expected {fixedTimeStep, maximumDeltaTime, targetFrameRate}");
        // Below a millisecond a frame would run hundreds of physics steps; above 0.1 s contacts
        // tunnel through thin colliders.
        s.fixedTimeStep = Number(t, "fixedTimeStep", s.fixedTimeStep, "/time", 0.001f, 0.1f,
                                 "a physics step is 0.001 to 0.1 seconds");
        // The lower bound is the step read just above, so the order matters: with a step of 0.02,
        // a maximum of 0.01 is refused. The default maximum must also fit when the file sets just
        // a larger step.
        s.maximumDeltaTime = Number(t, "maximumDeltaTime", s.maximumDeltaTime, "/time", s.fixedTimeStep, 1.0f,
                                    "from fixedTimeStep to 1 second");
        if (t.contains("targetFrameRate")) {
            std::int64_t fps = 0;
            // 0 lies inside the range -1 to 1000 and so needs its own test.
            if (!json_number::Integer(t["targetFrameRate"], -1, 1000, fps) || fps == 0)
                Fail("/time/targetFrameRate", "expected -1 (no limit) or 1 to 1000 frames per second");
            s.targetFrameRate = static_cast<int>(fps);
        }
    }
}

// "display": the aspect the cameras are designed for.
void ReadDisplay(const Json& j, ProjectSettings& s) {
    if (j.contains("display")) {
        const Json& d = j["display"];
        if (!d.is_object()) Fail("/display", "expected an object");
        if (d.contains("designAspect")) {
            const Json& a = d["designAspect"];
            // Both sides must be positive, which also rules out a division by zero. [16, 9]
            // becomes about 1.778.
            if (a.is_array() && a.size() == 2 && a[0].is_number() && a[1].is_number() && a[0].get<float>() > 0 &&
                a[1].get<float>() > 0)
                s.designAspect = a[0].get<float>() / a[1].get<float>();
            else
                Fail("/display/designAspect", "expected [width, height], both greater than 0");
        }
    }
}

// "physics": gravity, whether queries hit triggers, layer pairs that never collide.
void ReadPhysics(const Json& j, ProjectSettings& s) {
    if (j.contains("physics")) {
        const Json& p = j["physics"];
        if (p.contains("gravity")) {
            const Json& g = p["gravity"];
            if (!g.is_array() || g.size() != 3) Fail("/physics/gravity", "expected [x, y, z]");
            for (std::size_t i = 0; i < 3; ++i) {
                float c = 0;
                // Each component is checked on its own so the error can point at its index.
                if (!json_number::Float(g[i], c) || std::fabs(c) > 1000)
                    Fail("/physics/gravity/" + std::to_string(i), "expected a number from -1000 to 1000");
                s.gravity[static_cast<int>(i)] = c;
            }
        }
        if (p.contains("queriesHitTriggers")) s.queriesHitTriggers = p["queriesHitTriggers"].get<bool>();
        if (p.contains("ignoreCollisions")) {
            for (std::size_t i = 0; i < p["ignoreCollisions"].size(); ++i) {
                const Json& pair = p["ignoreCollisions"][i];
                if (!pair.is_array() || pair.size() != 2)
                    Fail("/physics/ignoreCollisions/" + std::to_string(i), "expected [layer, layer]");
                // Pairs are stored as layer names; whether those layers exist is not checked here.
                s.ignoredLayerPairs.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
            }
        }
    }
}

}  // namespace

ProjectSettings ProjectSettings::LoadUnchecked(const std::string& assetsRoot) {
    ProjectSettings s;
    Json j = ReadProjectFile(assetsRoot);
    // Keeps the whole document, including keys that no reader below looks at.
    s.raw = j;
    ReadNames(j, s);
    // Set before ReadLayers so that a "0" entry in the file can replace it.
    s.layers[0] = "Default";
    ReadLayers(j, s);
    ReadTime(j, s);
    ReadDisplay(j, s);
    ReadPhysics(j, s);
    // Copied as it stands, with no check of its type; ConfigString copes with missing or
    // non-string entries.
    if (j.contains("config")) s.config = j["config"];
    return s;
}

const ProjectSettings& Project::Settings() { return Runtime::Current().Project(); }

// A missing key and a value that is not a string both give an empty string, so callers cannot tell
// them from an empty setting.
std::string Project::ConfigString(std::string_view key) {
    const auto& c = Settings().config;
    auto it = c.find(std::string(key));
    if (it == c.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

// Unnamed slots are skipped, so an empty name gives -1 rather than the first free layer. If two
// layers share a name, the lower index wins.
int Layers::NameToLayer(std::string_view name) {
    const auto& layers = Project::Settings().layers;
    for (std::size_t i = 0; i < layers.size(); ++i)
        if (!layers[i].empty() && layers[i] == name) return static_cast<int>(i);
    return -1;
}

const std::string& Layers::LayerToName(int layer) {
    // The function returns a reference, so the fallback needs to outlive the call.
    static const std::string empty;
    if (layer < 0 || layer > 31) return empty;
    return Project::Settings().layers[static_cast<std::size_t>(layer)];
}

// Builds one bit per layer: names at layers 0 and 3 give 1 + 8 = 9. Unknown names are skipped
// without an error.
LayerMask Layers::GetMask(std::initializer_list<std::string_view> names) {
    LayerMask m;
    for (auto n : names) {
        int l = NameToLayer(n);
        if (l >= 0) m.value |= 1u << l;
    }
    return m;
}

}  // namespace engine

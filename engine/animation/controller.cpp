// Controller and clip files: parsed and checked once at load; every problem is reported with its
// file and JSON pointer.
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/json_number.h"
#include "engine/animation.h"
#include "engine/animation/animation_data.h"
#include "engine/log.h"
#include "engine/shared/json_asset.h"

namespace engine {

namespace animation_detail {

namespace {

struct PropertyInfo {
    const char* name;
    Property property;
    int dimension;
};
constexpr std::array<PropertyInfo, 9> kProperties = {{
    {"localPosition", Property::LocalPosition, 3},
    {"localEulerAngles", Property::LocalEulerAngles, 3},
    {"localScale", Property::LocalScale, 3},
    {"active", Property::Active, 1},
    {"color", Property::Color, 4},
    {"alpha", Property::Alpha, 1},
    {"fillAmount", Property::FillAmount, 1},
    {"anchoredPosition", Property::AnchoredPosition, 2},
    {"sizeDelta", Property::SizeDelta, 2},
}};

using json_asset::Escape;

class Problems {
public:
    explicit Problems(std::string_view file) : _file(file) {}
    void Fail(const std::string& pointer, std::string_view message) {
        _lines.push_back(_file + ": " + pointer + ": " + std::string(message));
    }
    void ThrowIfAny() const {
        if (_lines.empty()) return;
        std::string all;
        for (const auto& l : _lines) all += (all.empty() ? "" : "\n") + l;
        throw AssetError(all);
    }
    const std::string& File() const { return _file; }

private:
    std::string _file;
    std::vector<std::string> _lines;
};

void CheckKeys(const Json& object, std::initializer_list<std::string_view> allowed, const std::string& pointer,
               Problems& problems) {
    for (const auto& [key, value] : object.items())
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
            problems.Fail(pointer + "/" + Escape(key), "unknown key \"" + key + "\"");
}

bool ReadNumber(const Json& j, float& out) { return json_number::Float(j, out); }

bool ReadValue(const Json& v, int dimension, std::array<float, 4>& out) {
    if (dimension == 1) {
        if (v.is_boolean()) {
            out[0] = v.get<bool>() ? 1.0f : 0.0f;
            return true;
        }
        return ReadNumber(v, out[0]);
    }
    if (!v.is_array() || static_cast<int>(v.size()) != dimension) return false;
    for (int i = 0; i < dimension; ++i)
        if (!ReadNumber(v[static_cast<std::size_t>(i)], out[static_cast<std::size_t>(i)])) return false;
    return true;
}

// Calls f(entry, pointer) for each object in the array json[key], after reporting its unknown
// keys; a missing key is no problem, anything but an array of objects is.
template <class F>
void ForEachEntry(const Json& json, const char* key, const std::string& base, const char* what,
                  std::initializer_list<std::string_view> allowed, Problems& problems, F&& f) {
    auto it = json.find(key);
    if (it == json.end()) return;
    const std::string pointer = base + "/" + key;
    if (!it->is_array()) {
        problems.Fail(pointer, "expected an array");
        return;
    }
    for (std::size_t i = 0; i < it->size(); ++i) {
        std::string p = pointer + "/" + std::to_string(i);
        const Json& entry = (*it)[i];
        if (!entry.is_object()) {
            problems.Fail(p, std::string("expected ") + what);
            continue;
        }
        CheckKeys(entry, allowed, p, problems);
        f(entry, p);
    }
}

void ParseClip(ClipData& clip, const Json& json, const std::string& base, Problems& problems) {
    clip.file = problems.File();
    if (!json.is_object()) {
        problems.Fail(base, "expected a clip object");
        return;
    }
    CheckKeys(json, {"length", "curves", "events"}, base, problems);
    float last = 0;
    auto parseCurve = [&](const Json& c, const std::string& p) {
        Curve curve;
        curve.pointer = p;
        if (c.contains("path")) {
            if (!c["path"].is_string()) problems.Fail(p + "/path", "expected a path such as \"Arm/Hand\"");
            else curve.path = c["path"].get<std::string>();
        }
        int dimension = 0;
        if (!c.contains("property") || !c["property"].is_string()) {
            problems.Fail(p + "/property", "expected a property name");
            return;
        }
        std::string name = c["property"].get<std::string>();
        for (const auto& info : kProperties)
            if (name == info.name) curve.property = info.property, dimension = info.dimension;
        if (!dimension) {
            std::string known;
            for (const auto& info : kProperties) known += (known.empty() ? "" : ", ") + std::string(info.name);
            problems.Fail(p + "/property", "unknown property \"" + name + "\" (known: " + known + ")");
            return;
        }
        if (curve.property == Property::Active) curve.interpolation = Interpolation::Constant;
        if (c.contains("interpolation")) {
            const Json& ip = c["interpolation"];
            std::string mode = ip.is_string() ? ip.get<std::string>() : "";
            if (mode == "linear") curve.interpolation = Interpolation::Linear;
            else if (mode == "constant") curve.interpolation = Interpolation::Constant;
            else if (mode == "smooth") curve.interpolation = Interpolation::Smooth;
            else problems.Fail(p + "/interpolation", "expected \"linear\", \"constant\" or \"smooth\"");
            if (curve.property == Property::Active) curve.interpolation = Interpolation::Constant;
        }
        if (!c.contains("keys") || !c["keys"].is_array() || c["keys"].empty()) {
            problems.Fail(p + "/keys", "expected a non-empty array of [time, value] keys");
            return;
        }
        const Json& keys = c["keys"];
        for (std::size_t k = 0; k < keys.size(); ++k) {
            std::string kp = p + "/keys/" + std::to_string(k);
            const Json& key = keys[k];
            const Json* t = nullptr;
            const Json* v = nullptr;
            if (key.is_array() && key.size() == 2) t = &key[0], v = &key[1];
            else if (key.is_object() && key.contains("time") && key.contains("value"))
                t = &key["time"], v = &key["value"];
            Key parsed;
            if (!t || !ReadNumber(*t, parsed.time) || parsed.time < 0) {
                problems.Fail(kp, "expected [time, value] with a time of 0 or more");
                continue;
            }
            if (!ReadValue(*v, dimension, parsed.value)) {
                problems.Fail(kp + (key.is_array() ? "/1" : "/value"),
                              dimension == 1 ? "expected a number" + std::string(curve.property == Property::Active ? " or a bool" : "")
                                             : "expected an array of " + std::to_string(dimension) + " numbers");
                continue;
            }
            if (!curve.keys.empty() && parsed.time < curve.keys.back().time) {
                problems.Fail(kp, "keys must be in time order");
                continue;
            }
            curve.keys.push_back(parsed);
        }
        if (curve.keys.empty()) return;
        last = std::max(last, curve.keys.back().time);
        clip.curves.push_back(std::move(curve));
    };
    ForEachEntry(json, "curves", base, "a curve object", {"path", "property", "interpolation", "keys"}, problems, parseCurve);
    auto parseEvent = [&](const Json& e, const std::string& p) {
        ClipEvent ev;
        if (!e.contains("time") || !ReadNumber(e["time"], ev.time) || ev.time < 0) {
            problems.Fail(p + "/time", "expected a time of 0 or more");
            return;
        }
        if (!e.contains("function") || !e["function"].is_string() || e["function"].get<std::string>().empty()) {
            problems.Fail(p + "/function", "expected the name of a method");
            return;
        }
        ev.function = e["function"].get<std::string>();
        if (e.contains("number") && e.contains("text")) {
            problems.Fail(p, "an event takes one argument: \"number\" or \"text\"");
            return;
        }
        if (e.contains("number")) {
            if (!ReadNumber(e["number"], ev.number)) {
                problems.Fail(p + "/number", "expected a number");
                return;
            }
            ev.kind = MessageArg::Kind::Number;
        }
        if (e.contains("text")) {
            if (!e["text"].is_string()) {
                problems.Fail(p + "/text", "expected a string");
                return;
            }
            ev.text = e["text"].get<std::string>();
            ev.kind = MessageArg::Kind::Text;
        }
        last = std::max(last, ev.time);
        clip.events.push_back(std::move(ev));
    };
    ForEachEntry(json, "events", base, "an event object", {"time", "function", "number", "text"}, problems, parseEvent);
    std::stable_sort(clip.events.begin(), clip.events.end(),
                     [](const ClipEvent& a, const ClipEvent& b) { return a.time < b.time; });
    clip.length = last;
    if (json.contains("length")) {
        float length = 0;
        if (!ReadNumber(json["length"], length) || length < 0) problems.Fail(base + "/length", "expected a length of 0 or more");
        else clip.length = length;
    }
}

bool ParseParameterType(const Json& j, AnimatorParameterType& out) {
    if (!j.is_string()) return false;
    std::string s = j.get<std::string>();
    if (s == "float") out = AnimatorParameterType::Float;
    else if (s == "int") out = AnimatorParameterType::Int;
    else if (s == "bool") out = AnimatorParameterType::Bool;
    else if (s == "trigger") out = AnimatorParameterType::Trigger;
    else return false;
    return true;
}

void ParseLayer(ControllerData& c, LayerDef& layer, const Json& json, const std::string& base, Problems& problems,
                bool topLevel) {
    if (!json.is_object()) {
        problems.Fail(base, "expected a layer object");
        return;
    }
    if (topLevel) CheckKeys(json, {"parameters", "name", "weight", "defaultState", "states", "transitions"}, base, problems);
    else CheckKeys(json, {"name", "weight", "defaultState", "states", "transitions"}, base, problems);
    if (json.contains("name")) {
        if (!json["name"].is_string()) problems.Fail(base + "/name", "expected a string");
        else layer.name = json["name"].get<std::string>();
    }
    if (json.contains("weight") && (!ReadNumber(json["weight"], layer.weight) || layer.weight < 0 || layer.weight > 1))
        problems.Fail(base + "/weight", "expected a weight from 0 to 1");
    if (!json.contains("states") || !json["states"].is_object() || json["states"].empty()) {
        problems.Fail(base + "/states", "expected an object of states by name");
        return;
    }
    for (const auto& [name, s] : json["states"].items()) {
        std::string p = base + "/states/" + Escape(name);
        StateDef state;
        state.name = name;
        if (!s.is_object()) {
            problems.Fail(p, "expected a state object");
            layer.states.push_back(std::move(state));
            continue;
        }
        CheckKeys(s, {"clip", "speed", "speedParameter", "loop", "behaviours"}, p, problems);
        if (s.contains("clip")) {
            const Json& clip = s["clip"];
            if (clip.is_string()) {
                try {
                    state.clip = &Assets::Load<AnimationClip>(clip.get<std::string>());
                } catch (const AssetError& e) {
                    problems.Fail(p + "/clip", e.what());
                }
            } else if (clip.is_object()) {
                state.ownClip = std::make_unique<AnimationClip>();
                ParseClip(const_cast<ClipData&>(state.ownClip->Data()), clip, p + "/clip", problems);
                state.clip = state.ownClip.get();
            } else if (!clip.is_null()) {
                problems.Fail(p + "/clip", "expected a clip name or an inline clip");
            }
        }
        if (s.contains("speed") && !ReadNumber(s["speed"], state.speed)) problems.Fail(p + "/speed", "expected a number");
        if (s.contains("loop")) {
            if (!s["loop"].is_boolean()) problems.Fail(p + "/loop", "expected true or false");
            else state.loop = s["loop"].get<bool>();
        }
        if (s.contains("speedParameter")) {
            const Json& sp = s["speedParameter"];
            int index = sp.is_string() ? c.FindParameter(sp.get<std::string>()) : -1;
            if (index < 0) problems.Fail(p + "/speedParameter", "unknown parameter " + sp.dump());
            else if (c.parameters[static_cast<std::size_t>(index)].type != AnimatorParameterType::Float &&
                     c.parameters[static_cast<std::size_t>(index)].type != AnimatorParameterType::Int)
                problems.Fail(p + "/speedParameter", "a speed parameter must be a float or an int");
            else state.speedParameter = index;
        }
        if (s.contains("behaviours")) {
            const Json& b = s["behaviours"];
            if (!b.is_array()) problems.Fail(p + "/behaviours", "expected an array of behaviour type names");
            else
                for (std::size_t i = 0; i < b.size(); ++i) {
                    if (!b[i].is_string() || !StateMachineBehaviour::IsRegistered(b[i].get<std::string>()))
                        problems.Fail(p + "/behaviours/" + std::to_string(i), "unknown state behaviour " + b[i].dump());
                    else state.behaviours.push_back(b[i].get<std::string>());
                }
        }
        layer.states.push_back(std::move(state));
    }
    layer.defaultState = 0;
    if (json.contains("defaultState")) {
        const Json& d = json["defaultState"];
        int index = d.is_string() ? layer.FindState(d.get<std::string>()) : -1;
        if (index < 0) problems.Fail(base + "/defaultState", "unknown state " + d.dump());
        else layer.defaultState = index;
    }
    if (!json.contains("transitions")) return;
    const Json& transitions = json["transitions"];
    if (!transitions.is_array()) {
        problems.Fail(base + "/transitions", "expected an array");
        return;
    }
    for (std::size_t i = 0; i < transitions.size(); ++i) {
        std::string p = base + "/transitions/" + std::to_string(i);
        const Json& t = transitions[i];
        if (!t.is_object()) {
            problems.Fail(p, "expected a transition object");
            continue;
        }
        CheckKeys(t, {"from", "to", "conditions", "exitTime", "duration", "offset", "canTransitionToSelf"}, p, problems);
        TransitionDef tr;
        bool ok = true;
        const Json* from = t.contains("from") ? &t["from"] : nullptr;
        if (from && from->is_string() && from->get<std::string>() == "any") tr.from = -1;
        else if (from && from->is_string() && layer.FindState(from->get<std::string>()) >= 0)
            tr.from = layer.FindState(from->get<std::string>());
        else {
            problems.Fail(p + "/from", "unknown state " + (from ? from->dump() : std::string("(missing)")) + " (or \"any\")");
            ok = false;
        }
        const Json* to = t.contains("to") ? &t["to"] : nullptr;
        if (to && to->is_string() && layer.FindState(to->get<std::string>()) >= 0) tr.to = layer.FindState(to->get<std::string>());
        else {
            problems.Fail(p + "/to", "unknown state " + (to ? to->dump() : std::string("(missing)")));
            ok = false;
        }
        if (t.contains("exitTime")) {
            if (!ReadNumber(t["exitTime"], tr.exitTime) || tr.exitTime < 0) {
                problems.Fail(p + "/exitTime", "expected a normalised time of 0 or more");
                ok = false;
            }
            tr.hasExitTime = true;
        }
        if (t.contains("duration") && (!ReadNumber(t["duration"], tr.duration) || tr.duration < 0)) {
            problems.Fail(p + "/duration", "expected seconds, 0 or more");
            ok = false;
        }
        if (t.contains("offset") && (!ReadNumber(t["offset"], tr.offset) || tr.offset < 0)) {
            problems.Fail(p + "/offset", "expected a normalised time of 0 or more");
            ok = false;
        }
        if (t.contains("canTransitionToSelf")) {
            if (!t["canTransitionToSelf"].is_boolean()) problems.Fail(p + "/canTransitionToSelf", "expected true or false");
            else tr.canTransitionToSelf = t["canTransitionToSelf"].get<bool>();
        }
        if (t.contains("conditions")) {
            const Json& conds = t["conditions"];
            if (!conds.is_array()) {
                problems.Fail(p + "/conditions", "expected an array");
                ok = false;
            } else
                for (std::size_t k = 0; k < conds.size(); ++k) {
                    std::string cp = p + "/conditions/" + std::to_string(k);
                    const Json& cj = conds[k];
                    if (!cj.is_object()) {
                        problems.Fail(cp, "expected {\"parameter\": ..., \"mode\": ..., \"value\": ...}");
                        ok = false;
                        continue;
                    }
                    CheckKeys(cj, {"parameter", "mode", "value"}, cp, problems);
                    Condition cond;
                    const Json* pn = cj.contains("parameter") ? &cj["parameter"] : nullptr;
                    cond.parameter = pn && pn->is_string() ? c.FindParameter(pn->get<std::string>()) : -1;
                    if (cond.parameter < 0) {
                        problems.Fail(cp + "/parameter", "unknown parameter " + (pn ? pn->dump() : std::string("(missing)")));
                        ok = false;
                        continue;
                    }
                    AnimatorParameterType type = c.parameters[static_cast<std::size_t>(cond.parameter)].type;
                    std::string mode = cj.contains("mode") && cj["mode"].is_string() ? cj["mode"].get<std::string>() : "if";
                    static const std::array<std::pair<const char*, ConditionMode>, 6> modes = {{
                        {"if", ConditionMode::If}, {"ifNot", ConditionMode::IfNot}, {"greater", ConditionMode::Greater},
                        {"less", ConditionMode::Less}, {"equals", ConditionMode::Equals}, {"notEqual", ConditionMode::NotEqual},
                    }};
                    bool known = false;
                    for (const auto& [n, m] : modes)
                        if (mode == n) cond.mode = m, known = true;
                    bool numeric = type == AnimatorParameterType::Float || type == AnimatorParameterType::Int;
                    bool fits = known && (type == AnimatorParameterType::Trigger ? cond.mode == ConditionMode::If
                                          : type == AnimatorParameterType::Bool
                                              ? cond.mode == ConditionMode::If || cond.mode == ConditionMode::IfNot
                                              : cond.mode != ConditionMode::If && cond.mode != ConditionMode::IfNot);
                    if (!fits) {
                        problems.Fail(cp + "/mode", "mode \"" + mode + "\" does not fit a " +
                                                        (type == AnimatorParameterType::Trigger ? "trigger (only \"if\")"
                                                         : type == AnimatorParameterType::Bool ? "bool (\"if\" or \"ifNot\")"
                                                                                                : "number (\"greater\", \"less\", \"equals\", \"notEqual\")"));
                        ok = false;
                        continue;
                    }
                    if (numeric && (!cj.contains("value") || !ReadNumber(cj["value"], cond.value))) {
                        problems.Fail(cp + "/value", "expected a number to compare with");
                        ok = false;
                        continue;
                    }
                    tr.conditions.push_back(cond);
                }
        }
        if (!ok) continue;
        if (!tr.hasExitTime && tr.conditions.empty()) {
            problems.Fail(p, "a transition needs conditions or an exit time");
            continue;
        }
        int index = static_cast<int>(layer.transitions.size());
        layer.transitions.push_back(std::move(tr));
        if (layer.transitions.back().from < 0) layer.anyTransitions.push_back(index);
        else layer.states[static_cast<std::size_t>(layer.transitions.back().from)].transitions.push_back(index);
    }
}

void ParseController(ControllerData& c, const Json& json, Problems& problems) {
    c.file = problems.File();
    if (!json.is_object()) {
        problems.Fail("", "expected a controller object");
        return;
    }
    if (json.contains("parameters")) {
        const Json& params = json["parameters"];
        if (!params.is_object()) problems.Fail("/parameters", "expected an object of parameters by name");
        else
            for (const auto& [name, v] : params.items()) {
                std::string p = "/parameters/" + Escape(name);
                ParameterDef def;
                def.name = name;
                const Json* typeJson = v.is_object() && v.contains("type") ? &v["type"] : &v;
                if (!ParseParameterType(*typeJson, def.type)) {
                    problems.Fail(p, "expected \"float\", \"int\", \"bool\", \"trigger\" or {\"type\": ..., \"default\": ...}");
                    continue;
                }
                if (v.is_object()) {
                    CheckKeys(v, {"type", "default"}, p, problems);
                    if (v.contains("default")) {
                        const Json& d = v["default"];
                        if (d.is_boolean() && (def.type == AnimatorParameterType::Bool)) def.defaultValue = d.get<bool>() ? 1.0f : 0.0f;
                        else if (float n = 0; ReadNumber(d, n) && def.type != AnimatorParameterType::Bool &&
                                              def.type != AnimatorParameterType::Trigger)
                            def.defaultValue = def.type == AnimatorParameterType::Int ? std::round(n) : n;
                        else problems.Fail(p + "/default", "a default of the parameter's type");
                    }
                }
                c.parameters.push_back(std::move(def));
            }
    }
    if (json.contains("layers")) {
        for (const auto& [key, value] : json.items())
            if (key != "layers" && key != "parameters") problems.Fail("/" + Escape(key), "unknown key \"" + key + "\" beside \"layers\"");
        const Json& layers = json["layers"];
        if (!layers.is_array() || layers.empty()) {
            problems.Fail("/layers", "expected a non-empty array of layers");
            return;
        }
        c.layers.resize(layers.size());
        for (std::size_t i = 0; i < layers.size(); ++i) {
            ParseLayer(c, c.layers[i], layers[i], "/layers/" + std::to_string(i), problems, false);
            if (c.layers[i].name.empty()) c.layers[i].name = i == 0 ? "Base" : "Layer " + std::to_string(i);
        }
    } else {
        c.layers.resize(1);
        ParseLayer(c, c.layers[0], json, "", problems, true);
        if (c.layers[0].name.empty()) c.layers[0].name = "Base";
    }
}

std::unique_ptr<Asset> LoadController(std::string_view name) {
    std::string relative = "animations/" + std::string(name) + ".json";
    return AnimatorController::Parse(relative, json_asset::Parse(relative, Assets::ReadText(relative)));
}

std::unique_ptr<Asset> LoadClip(std::string_view name) {
    std::string relative = "animations/clips/" + std::string(name) + ".json";
    return AnimationClip::Parse(relative, json_asset::Parse(relative, Assets::ReadText(relative)));
}

const bool loadersRegistered = [] {
    Assets::RegisterLoader(AnimatorController::AssetKind, LoadController);
    Assets::RegisterLoader(AnimationClip::AssetKind, LoadClip);
    return true;
}();

}  // namespace

int Dimension(Property p) {
    for (const auto& info : kProperties)
        if (info.property == p) return info.dimension;
    return 1;
}
const char* PropertyName(Property p) {
    for (const auto& info : kProperties)
        if (info.property == p) return info.name;
    return "?";
}

int LayerDef::FindState(std::string_view n) const {
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].name == n) return static_cast<int>(i);
    return -1;
}

int ControllerData::FindParameter(std::string_view n) const {
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == n) return static_cast<int>(i);
    return -1;
}

void Curve::Sample(float t, float out[4]) const {
    int n = Dimension(property);
    if (keys.size() == 1 || t <= keys.front().time) {
        for (int i = 0; i < n; ++i) out[i] = keys.front().value[static_cast<std::size_t>(i)];
        return;
    }
    if (t >= keys.back().time) {
        for (int i = 0; i < n; ++i) out[i] = keys.back().value[static_cast<std::size_t>(i)];
        return;
    }
    auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Key& k) { return v < k.time; });
    const Key& b = *it;
    const Key& a = *(it - 1);
    float span = b.time - a.time;
    float u = span > 0 ? (t - a.time) / span : 1;
    if (interpolation == Interpolation::Constant) u = 0;
    else if (interpolation == Interpolation::Smooth) u = u * u * (3 - 2 * u);
    for (int i = 0; i < n; ++i) {
        auto k = static_cast<std::size_t>(i);
        out[i] = a.value[k] + (b.value[k] - a.value[k]) * u;
    }
}

}  // namespace animation_detail

using namespace animation_detail;

AnimationClip::AnimationClip() : _data(std::make_unique<ClipData>()) {}
AnimationClip::~AnimationClip() = default;
float AnimationClip::Length() const { return _data->length; }

std::unique_ptr<AnimationClip> AnimationClip::Parse(std::string_view file, const nlohmann::json& json) {
    auto clip = std::make_unique<AnimationClip>();
    Problems problems(file);
    ParseClip(*clip->_data, json, "", problems);
    problems.ThrowIfAny();
    return clip;
}

AnimatorController::AnimatorController() : _data(std::make_unique<ControllerData>()) {}
AnimatorController::~AnimatorController() = default;

std::unique_ptr<AnimatorController> AnimatorController::Parse(std::string_view file, const nlohmann::json& json) {
    auto controller = std::make_unique<AnimatorController>();
    Problems problems(file);
    ParseController(*controller->_data, json, problems);
    problems.ThrowIfAny();
    return controller;
}

AnimatorController& AnimatorController::AddFromText(std::string_view name, std::string_view jsonText) {
    std::string label = "animations/" + std::string(name) + ".json";
    return static_cast<AnimatorController&>(Assets::Add(AssetKind, name, Parse(label, json_asset::Parse(label, jsonText))));
}

// ---- behaviours ------------------------------------------------------------------------------

namespace {
std::vector<std::pair<std::string, StateMachineBehaviour::Factory>>& BehaviourTypes() {
    static std::vector<std::pair<std::string, StateMachineBehaviour::Factory>> types;
    return types;
}
}  // namespace

bool StateMachineBehaviour::Register(const char* name, Factory factory) {
    for (auto& [n, f] : BehaviourTypes())
        if (n == name) {
            f = factory;
            return true;
        }
    BehaviourTypes().emplace_back(name, factory);
    return true;
}

bool StateMachineBehaviour::IsRegistered(std::string_view name) {
    for (const auto& [n, f] : BehaviourTypes())
        if (n == name) return true;
    return false;
}

std::unique_ptr<StateMachineBehaviour> StateMachineBehaviour::Create(std::string_view name) {
    for (const auto& [n, f] : BehaviourTypes())
        if (n == name) return f();
    return nullptr;
}

}  // namespace engine

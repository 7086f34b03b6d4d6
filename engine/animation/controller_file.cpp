// Controller files: parameters, layers, states and transitions, parsed and checked once at load;
// every problem is reported with its file and JSON pointer.
#include <algorithm>
#include <cmath>

#include "engine/animation.h"
#include "engine/animation/file_reading.h"
#include "engine/log.h"

namespace engine {

namespace animation_detail {

namespace {

// On false, out is left untouched.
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

// These readers return true even after reporting a problem, so one bad key does not hide problems
// in the state's other keys.
const std::array<JsonKey<StateDef>, 5> kStateKeys = {{
    {"clip", true,
     [](StateDef& state, const Json* clip, const std::string& at, Reading& r) {
         // A string loads a shared clip by name, an object is parsed as a clip of the state's own,
         // and null is accepted as no clip.
         if (clip->is_string()) {
             try {
                 state.clip = &Assets::Load<AnimationClip>(clip->get<std::string>());
             } catch (const AssetError& e) {
                 r.problems.Fail(at, e.what());
             }
         } else if (clip->is_object()) {
             // The state owns an inline clip through ownClip, while clip is the plain pointer set
             // for both kinds. The clip lives on the heap, so the pointer stays valid when the
             // StateDef is moved into the layer.
             state.ownClip = std::make_unique<AnimationClip>();
             // The cast is well defined because the ClipData was created non-const just above.
             // Passing this pointer as the base makes inline problems read like
             // "/states/Idle/clip/curves/0".
             ParseClip(const_cast<ClipData&>(state.ownClip->Data()), *clip, at, r.problems);
             state.clip = state.ownClip.get();
         } else if (!clip->is_null()) {
             r.problems.Fail(at, "expected a clip name or an inline clip");
         }
         return true;
     }},
    {"speed", true,
     [](StateDef& state, const Json* v, const std::string& at, Reading& r) {
         if (!ReadNumber(*v, state.speed)) r.problems.Fail(at, "expected a number");
         return true;
     }},
    {"loop", true,
     [](StateDef& state, const Json* v, const std::string& at, Reading& r) {
         if (!v->is_boolean()) r.problems.Fail(at, "expected true or false");
         else state.loop = v->get<bool>();
         return true;
     }},
    {"speedParameter", true,
     [](StateDef& state, const Json* sp, const std::string& at, Reading& r) {
         const ControllerData& c = *r.controller;
         // The parameter is stored as an index into the controller's list, so the parameters must
         // be parsed before any state. A value that is not a string takes the same -1 path as an
         // unknown name.
         int index = sp->is_string() ? c.FindParameter(sp->get<std::string>()) : -1;
         if (index < 0) r.problems.Fail(at, "unknown parameter " + sp->dump());
         else if (c.parameters[static_cast<std::size_t>(index)].type != AnimatorParameterType::Float &&
                  c.parameters[static_cast<std::size_t>(index)].type != AnimatorParameterType::Int)
             r.problems.Fail(at, "a speed parameter must be a float or an int");
         else state.speedParameter = index;
         return true;
     }},
    {"behaviours", true,
     [](StateDef& state, const Json* b, const std::string& at, Reading& r) {
         if (!b->is_array()) {
             r.problems.Fail(at, "expected an array of behaviour type names");
             return true;
         }
         for (std::size_t i = 0; i < b->size(); ++i) {
             const Json& name = (*b)[i];
             // Only the name is checked and stored; no behaviour is created here. The type must
             // therefore be registered before the controller is parsed.
             if (!name.is_string() || !StateMachineBehaviour::IsRegistered(name.get<std::string>()))
                 r.problems.Fail(at + "/" + std::to_string(i), "unknown state behaviour " + name.dump());
             else state.behaviours.push_back(name.get<std::string>());
         }
         return true;
     }},
}};

struct ModeName {
    const char* name;
    ConditionMode mode;
};
constexpr std::array<ModeName, 6> kConditionModes = {{
    {"if", ConditionMode::If}, {"ifNot", ConditionMode::IfNot}, {"greater", ConditionMode::Greater},
    {"less", ConditionMode::Less}, {"equals", ConditionMode::Equals}, {"notEqual", ConditionMode::NotEqual},
}};

// Needs a valid cond.parameter. The "parameter" reader ensures this by ending the condition when
// its lookup gives -1, before "mode" and "value" call this.
AnimatorParameterType ParameterType(const Reading& r, const Condition& cond) {
    return r.controller->parameters[static_cast<std::size_t>(cond.parameter)].type;
}

// A condition with a problem ends its reading and leaves its transition out.
const std::array<JsonKey<Condition>, 3> kConditionKeys = {{
    {"parameter", false,
     [](Condition& cond, const Json* pn, const std::string& at, Reading& r) {
         // A missing key, a value that is not a string and an unknown name all become -1 and share
         // one report.
         cond.parameter = pn && pn->is_string() ? r.controller->FindParameter(pn->get<std::string>()) : -1;
         if (cond.parameter >= 0) return true;
         r.problems.Fail(at, "unknown parameter " + (pn ? pn->dump() : std::string("(missing)")));
         r.ok = false;
         return false;
     }},
    {"mode", false,
     [](Condition& cond, const Json* v, const std::string& at, Reading& r) {
         const AnimatorParameterType type = ParameterType(r, cond);
         // A missing mode counts as "if", so a bool or trigger condition can consist of its
         // parameter alone. For a float or int the same omission is reported, since "if" does not
         // fit a number.
         std::string mode = v && v->is_string() ? v->get<std::string>() : "if";
         bool known = false;
         for (const auto& [n, m] : kConditionModes)
             if (mode == n) cond.mode = m, known = true;
         // A trigger takes only If, a bool takes If or IfNot, and a float or int takes the four
         // comparisons. So "greater" on a bool is a known mode but still fails.
         bool fits = known && (type == AnimatorParameterType::Trigger ? cond.mode == ConditionMode::If
                               : type == AnimatorParameterType::Bool
                                   ? cond.mode == ConditionMode::If || cond.mode == ConditionMode::IfNot
                                   : cond.mode != ConditionMode::If && cond.mode != ConditionMode::IfNot);
         if (fits) return true;
         r.problems.Fail(at, "mode \"" + mode + "\" does not fit a " +
                                 (type == AnimatorParameterType::Trigger ? "trigger (only \"if\")"
                                  : type == AnimatorParameterType::Bool  ? "bool (\"if\" or \"ifNot\")"
                                                                         : "number (\"greater\", \"less\", \"equals\", \"notEqual\")"));
         r.ok = false;
         return false;
     }},
    {"value", false,
     [](Condition& cond, const Json* v, const std::string& at, Reading& r) {
         const AnimatorParameterType type = ParameterType(r, cond);
         bool numeric = type == AnimatorParameterType::Float || type == AnimatorParameterType::Int;
         // A number parameter must have a value to compare with. For a bool or trigger the key is
         // not looked at, whether present or not.
         if (!numeric || (v && ReadNumber(*v, cond.value))) return true;
         r.problems.Fail(at, "expected a number to compare with");
         r.ok = false;
         return false;
     }},
}};

// The state a transition names at `at`, or -1 with the problem reported.
int TransitionState(const Json* v, const std::string& at, const char* orAny, Reading& r) {
    // Looks in r.layer, which ParseTransition sets, and relies on the layer's states having been
    // read already.
    int index = v && v->is_string() ? r.layer->FindState(v->get<std::string>()) : -1;
    if (index >= 0) return index;
    r.problems.Fail(at, "unknown state " + (v ? v->dump() : std::string("(missing)")) + orAny);
    r.ok = false;
    return -1;
}

// A transition time (exit time, duration, offset): 0 or more.
bool ReadTime(float& out, const Json& v, const std::string& at, const char* expected, Reading& r) {
    // A negative number has already been written to out when the test fails. Clearing r.ok keeps
    // the transition holding it from being stored.
    if (ReadNumber(v, out) && out >= 0) return true;
    r.problems.Fail(at, expected);
    r.ok = false;
    return false;
}

// These readers return true even on failure, so all of a transition's problems come out in one
// pass. Where the transition must not be stored, they clear r.ok instead, which ParseTransition
// checks at the end.
const std::array<JsonKey<TransitionDef>, 7> kTransitionKeys = {{
    {"from", false,
     [](TransitionDef& tr, const Json* v, const std::string& at, Reading& r) {
         // "any" is tested before the state names and stored as -1, so a state that is itself
         // called "any" cannot be named as a source.
         if (v && v->is_string() && v->get<std::string>() == "any") tr.from = -1;
         else if (int index = TransitionState(v, at, " (or \"any\")", r); index >= 0) tr.from = index;
         return true;
     }},
    {"to", false,
     [](TransitionDef& tr, const Json* v, const std::string& at, Reading& r) {
         if (int index = TransitionState(v, at, "", r); index >= 0) tr.to = index;
         return true;
     }},
    {"exitTime", true,
     [](TransitionDef& tr, const Json* v, const std::string& at, Reading& r) {
         ReadTime(tr.exitTime, *v, at, "expected a normalised time of 0 or more", r);
         // The flag tells a given exit time of 0 from none at all; ParseTransition needs that
         // difference.
         tr.hasExitTime = true;
         return true;
     }},
    {"duration", true,
     [](TransitionDef& tr, const Json* v, const std::string& at, Reading& r) {
         ReadTime(tr.duration, *v, at, "expected seconds, 0 or more", r);
         return true;
     }},
    {"offset", true,
     [](TransitionDef& tr, const Json* v, const std::string& at, Reading& r) {
         ReadTime(tr.offset, *v, at, "expected a normalised time of 0 or more", r);
         return true;
     }},
    {"canTransitionToSelf", true,
     [](TransitionDef& tr, const Json* v, const std::string& at, Reading& r) {
         if (!v->is_boolean()) r.problems.Fail(at, "expected true or false");
         else tr.canTransitionToSelf = v->get<bool>();
         return true;
     }},
    {"conditions", true,
     [](TransitionDef& tr, const Json* conds, const std::string& at, Reading& r) {
         if (!conds->is_array()) {
             r.problems.Fail(at, "expected an array");
             r.ok = false;
             return true;
         }
         // The loop goes on after a bad condition so the later ones are checked too, though r.ok
         // is by then false and the whole transition will be left out.
         for (std::size_t k = 0; k < conds->size(); ++k) {
             std::string cp = at + "/" + std::to_string(k);
             const Json& cj = (*conds)[k];
             if (!cj.is_object()) {
                 r.problems.Fail(cp, "expected {\"parameter\": ..., \"mode\": ..., \"value\": ...}");
                 r.ok = false;
                 continue;
             }
             Condition cond;
             if (ReadKeys(cond, cj, cp, kConditionKeys, r)) tr.conditions.push_back(cond);
         }
         return true;
     }},
}};

// Reads one transition into a local and adds it to the layer only if nothing cleared r.ok, so
// half-read transitions never reach the lists.
void ParseTransition(LayerDef& layer, const Json& t, const std::string& p, Reading& r) {
    if (!t.is_object()) {
        r.problems.Fail(p, "expected a transition object");
        return;
    }
    TransitionDef tr;
    r.layer = &layer;
    // One Reading serves the whole layer, so the flag must be reset for each transition; otherwise
    // one bad transition would drop all that follow it.
    r.ok = true;
    ReadKeys(tr, t, p, kTransitionKeys, r);
    if (!r.ok) return;
    // An empty conditions array counts as having no conditions.
    if (!tr.hasExitTime && tr.conditions.empty()) {
        r.problems.Fail(p, "a transition needs conditions or an exit time");
        return;
    }
    // States refer to their transitions by index, which stays valid while the vector grows. If the
    // third stored transition starts from "Run", index 2 is added to Run's list; if it starts from
    // any state, 2 goes to anyTransitions. Each list keeps the order of the file.
    int index = static_cast<int>(layer.transitions.size());
    layer.transitions.push_back(std::move(tr));
    if (layer.transitions.back().from < 0) layer.anyTransitions.push_back(index);
    else layer.states[static_cast<std::size_t>(layer.transitions.back().from)].transitions.push_back(index);
}

// "states" must come before "defaultState" and "transitions", since both look up state names in
// layer.states.
const std::array<JsonKey<LayerDef>, 5> kLayerKeys = {{
    {"name", true,
     [](LayerDef& layer, const Json* v, const std::string& at, Reading& r) {
         if (!v->is_string()) r.problems.Fail(at, "expected a string");
         else layer.name = v->get<std::string>();
         return true;
     }},
    {"weight", true,
     [](LayerDef& layer, const Json* v, const std::string& at, Reading& r) {
         if (!ReadNumber(*v, layer.weight) || layer.weight < 0 || layer.weight > 1)
             r.problems.Fail(at, "expected a weight from 0 to 1");
         return true;
     }},
    // Without states there is nothing for a default state or a transition to name.
    {"states", false,
     [](LayerDef& layer, const Json* states, const std::string& at, Reading& r) {
         if (!states || !states->is_object() || states->empty()) {
             r.problems.Fail(at, "expected an object of states by name");
             return false;
         }
         // nlohmann::json keeps object keys sorted by name, so states are numbered in that order
         // and not in file order: "Run" followed by "Idle" gives Idle index 0 and Run index 1.
         for (const auto& [name, s] : states->items()) {
             // A state name may contain "/", which would otherwise read as a separator in the JSON
             // pointer.
             std::string p = at + "/" + Escape(name);
             StateDef state;
             state.name = name;
             if (!s.is_object()) r.problems.Fail(p, "expected a state object");
             else ReadKeys(state, s, p, kStateKeys, r);
             // A state with problems is stored all the same, so transitions that name it do not
             // add misleading "unknown state" reports.
             layer.states.push_back(std::move(state));
         }
         return true;
     }},
    {"defaultState", true,
     [](LayerDef& layer, const Json* d, const std::string& at, Reading& r) {
         // Stored as an index into layer.states; on failure the 0 set by ParseLayer remains.
         int index = d->is_string() ? layer.FindState(d->get<std::string>()) : -1;
         if (index < 0) r.problems.Fail(at, "unknown state " + d->dump());
         else layer.defaultState = index;
         return true;
     }},
    {"transitions", true,
     [](LayerDef& layer, const Json* transitions, const std::string& at, Reading& r) {
         if (!transitions->is_array()) {
             r.problems.Fail(at, "expected an array");
             return false;
         }
         for (std::size_t i = 0; i < transitions->size(); ++i)
             ParseTransition(layer, (*transitions)[i], at + "/" + std::to_string(i), r);
         return true;
     }},
}};

void ParseLayer(ControllerData& c, LayerDef& layer, const Json& json, const std::string& base, Problems& problems,
                bool topLevel) {
    if (!json.is_object()) {
        problems.Fail(base, "expected a layer object");
        return;
    }
    // Set before reading, so a layer without "defaultState" starts in state 0, the first by name.
    layer.defaultState = 0;
    Reading r{problems};
    // Needed before ReadKeys runs, because speed parameters and conditions look up their
    // parameters through this pointer.
    r.controller = &c;
    // A controller of one layer holds its parameters beside the layer's keys.
    if (topLevel) ReadKeys(layer, json, base, kLayerKeys, r, {"parameters"});
    else ReadKeys(layer, json, base, kLayerKeys, r);
}

// Accepts two shapes: a "layers" array, or a single layer written directly at the root. Parameters
// are read first in both, because states and conditions turn parameter names into indices.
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
                // A parameter is either a type name or an object with "type". An object without
                // that key is passed on whole and fails in ParseParameterType, as it is not a
                // string.
                const Json* typeJson = v.is_object() && v.contains("type") ? &v["type"] : &v;
                if (!ParseParameterType(*typeJson, def.type)) {
                    problems.Fail(p, "expected \"float\", \"int\", \"bool\", \"trigger\" or {\"type\": ..., \"default\": ...}");
                    // The parameter is left out, so whatever names it is reported as an unknown
                    // parameter as well.
                    continue;
                }
                if (v.is_object()) {
                    CheckKeys(v, {"type", "default"}, p, problems);
                    if (v.contains("default")) {
                        const Json& d = v["default"];
                        // Defaults of each type are kept as a float: true becomes 1, and an int
                        // default is rounded, so 2.6 becomes 3. A trigger matches neither branch,
                        // so any default given for one is reported.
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
        // Beside "layers" the root may hold only "parameters". A layer key such as "states" at the
        // root is reported here, as it would otherwise be ignored without notice.
        for (const auto& [key, value] : json.items())
            if (key != "layers" && key != "parameters") problems.Fail("/" + Escape(key), "unknown key \"" + key + "\" beside \"layers\"");
        const Json& layers = json["layers"];
        if (!layers.is_array() || layers.empty()) {
            problems.Fail("/layers", "expected a non-empty array of layers");
            return;
        }
        // Sized in full before parsing, so the layer references handed to ParseLayer are not moved
        // by later growth.
        c.layers.resize(layers.size());
        for (std::size_t i = 0; i < layers.size(); ++i) {
            ParseLayer(c, c.layers[i], layers[i], "/layers/" + std::to_string(i), problems, false);
            // Unnamed layers are named by position: the first becomes "Base", the one at index 2
            // "Layer 2".
            if (c.layers[i].name.empty()) c.layers[i].name = i == 0 ? "Base" : "Layer " + std::to_string(i);
        }
    } else {
        c.layers.resize(1);
        ParseLayer(c, c.layers[0], json, "", problems, true);
        if (c.layers[0].name.empty()) c.layers[0].name = "Base";
    }
}

// Controllers sit one folder above clips: "player" reads "animations/player.json".
std::unique_ptr<Asset> LoadController(std::string_view name) {
    std::string relative = "animations/" + std::string(name) + ".json";
    return AnimatorController::Parse(relative, json_asset::Parse(relative, Assets::ReadText(relative)));
}

// Registers the loader during static initialisation. The variable of the same name in the clip
// code does not clash, as both are in unnamed namespaces.
const bool loaderRegistered = [] {
    Assets::RegisterLoader(AnimatorController::AssetKind, LoadController);
    return true;
}();

}  // namespace

// Gives the index that transitions and defaultState store, or -1 when no state has the name. The
// search is linear.
int LayerDef::FindState(std::string_view n) const {
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].name == n) return static_cast<int>(i);
    return -1;
}

// The index is what conditions and speed parameters keep, so the parameter list must not be
// reordered once they are read.
int ControllerData::FindParameter(std::string_view n) const {
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == n) return static_cast<int>(i);
    return -1;
}

}  // namespace animation_detail

using namespace animation_detail;

AnimatorController::AnimatorController() : _data(std::make_unique<ControllerData>()) {}
AnimatorController::~AnimatorController() = default;

// Either returns a controller with no reported problem or throws with all of them together, those
// of inline clips included.
std::unique_ptr<AnimatorController> AnimatorController::Parse(std::string_view file, const nlohmann::json& json) {
    auto controller = std::make_unique<AnimatorController>();
    Problems problems(file);
    ParseController(*controller->_data, json, problems);
    problems.ThrowIfAny();
    return controller;
}

// The label is the path a file of this name would have, and it is used only in messages and as the
// controller's file; nothing is read from disk for the controller itself. Parsing finishes before
// Assets::Add is called, so text with problems throws and adds nothing.
AnimatorController& AnimatorController::AddFromText(std::string_view name, std::string_view jsonText) {
    std::string label = "animations/" + std::string(name) + ".json";
    return static_cast<AnimatorController&>(Assets::Add(AssetKind, name, Parse(label, json_asset::Parse(label, jsonText))));
}

}  // namespace engine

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

// One row ties the property name used in clip files to the enum value and to the number of floats
// a key of that property holds.
struct PropertyInfo {
    const char* name;
    Property property;
    int dimension;
};
// Dimension, PropertyName and the "property" reader all search this table, so a new property needs
// a row here: without one, Dimension falls back to 1 and the name is rejected. A dimension may not
// exceed 4, because key values are stored in an array of four floats and Sample writes to a buffer
// of four.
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

// Gathers the problems of one file so that parsing can go on past a bad entry and report several
// at once. Nothing is thrown until ThrowIfAny, so a partly filled clip or controller exists
// meanwhile and must not be handed out before that call.
class Problems {
public:
    explicit Problems(std::string_view file) : _file(file) {}
    // Builds one line per problem, such as "animations/hero.json: /layers/0/weight: expected a
    // weight from 0 to 1". An empty pointer stands for the root of the document.
    void Fail(const std::string& pointer, std::string_view message) {
        _lines.push_back(_file + ": " + pointer + ": " + std::string(message));
    }
    // Joins the lines with newlines into a single AssetError; the separator is left out before the
    // first line. With no problems it simply returns.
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

// The check for objects that are not read through a key table, which here means the long form of a
// parameter. It reports in the same words as ReadKeys.
void CheckKeys(const Json& object, std::initializer_list<std::string_view> allowed, const std::string& pointer,
               Problems& problems) {
    for (const auto& [key, value] : object.items())
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
            problems.Fail(pointer + "/" + Escape(key), "unknown key \"" + key + "\"");
}

bool ReadNumber(const Json& j, float& out) { return json_number::Float(j, out); }

// Returns false when the shape or a component is wrong. `out` may then be partly written, so the
// caller drops the key. Components past `dimension` are left as they were.
bool ReadValue(const Json& v, int dimension, std::array<float, 4>& out) {
    // One-component properties take a bare value, not an array of one. A bool counts as 1 or 0,
    // which is how "active" curves are stored.
    if (dimension == 1) {
        if (v.is_boolean()) {
            out[0] = v.get<bool>() ? 1.0f : 0.0f;
            return true;
        }
        return ReadNumber(v, out[0]);
    }
    // The size must match exactly: a "color" key with three numbers is refused rather than given a
    // default alpha.
    if (!v.is_array() || static_cast<int>(v.size()) != dimension) return false;
    for (int i = 0; i < dimension; ++i)
        if (!ReadNumber(v[static_cast<std::size_t>(i)], out[static_cast<std::size_t>(i)])) return false;
    return true;
}

// ---- key tables ---------------------------------------------------------------------------------
//
// Each kind of object in these files (clip, curve, event, layer, state, transition, condition) is
// read through a table of its keys, in the order they are read: the table is also the list of
// keys the object may hold, as the field tables of components are. A reader gets the key's value
// (null when the key is absent and the key is not optional) and the key's pointer; it reports
// its own problems, and returns false when the rest of the object cannot be read without it.

// What the readers of one file share.
struct Reading {
    // A reference, so nested objects, inline clips included, add to the same list that the outer
    // Parse throws from.
    Problems& problems;
    ControllerData* controller = nullptr;  // null while reading a clip file
    LayerDef* layer = nullptr;             // the layer whose transitions are being read
    // Readers use these two to look at sibling keys or to report against the whole object, as the
    // "number" reader of events does. ReadKeys sets them on entry and puts them back on exit.
    const Json* object = nullptr;          // the object being read, and its pointer
    std::string pointer;
    bool ok = true;                        // a transition with a problem is left out
    float last = 0;                        // a clip's latest key or event time
    // Kept apart from the value so that an explicit length of 0 is not mistaken for an absent one.
    bool hasLength = false;                // a clip's own "length"
    float length = 0;
};

// One row of a key table: how a single key of an object that fills a T is read.
template <class T>
struct JsonKey {
    const char* name;
    bool optional;  // an absent optional key is not read
    // A plain function pointer, so the lambdas in the tables cannot capture; whatever they need
    // beyond their own value comes through `r`. For an optional key `value` is not null, though it
    // may point to a JSON null.
    bool (*read)(T& out, const Json* value, const std::string& at, Reading& r);
};

// Reports the object's unknown keys, then reads its keys in table order; false when a reader
// ended the reading.
template <class T, std::size_t N>
bool ReadKeys(T& out, const Json& object, const std::string& pointer, const std::array<JsonKey<T>, N>& keys, Reading& r,
              std::initializer_list<std::string_view> alsoAllowed = {}) {
    // Unknown keys are looked for before any reader runs, so they are reported even when a reader
    // later ends the reading early.
    for (const auto& [key, value] : object.items()) {
        bool known = std::find(alsoAllowed.begin(), alsoAllowed.end(), key) != alsoAllowed.end();
        for (const JsonKey<T>& k : keys) known = known || key == k.name;
        if (!known) r.problems.Fail(pointer + "/" + Escape(key), "unknown key \"" + key + "\"");
    }
    // Reads nest: the "conditions" reader calls ReadKeys while the transition is still being read.
    // The outer object and pointer are saved here and restored at the end so that later readers of
    // the outer table see their own object. `pointer` must not refer to r.pointer itself, which is
    // emptied by the move.
    const Json* outerObject = r.object;
    std::string outerPointer = std::move(r.pointer);
    r.object = &object;
    r.pointer = pointer;
    bool complete = true;
    // Table order, not file order, decides what is read first. Readers rely on this, for instance
    // to know a curve's property before its keys.
    for (const JsonKey<T>& k : keys) {
        auto it = object.find(k.name);
        // A missing required key still reaches its reader, as null, so the reader can word the
        // problem.
        if (it == object.end() && k.optional) continue;
        if (!k.read(out, it == object.end() ? nullptr : &*it, pointer + "/" + k.name, r)) {
            complete = false;
            break;
        }
    }
    r.object = outerObject;
    r.pointer = std::move(outerPointer);
    return complete;
}

// Calls f(entry, pointer) for each entry of an array of objects at `pointer`; anything but an
// array of objects is reported.
template <class F>
void ForEachEntry(const Json& array, const std::string& pointer, const char* what, Problems& problems, F&& f) {
    if (!array.is_array()) {
        problems.Fail(pointer, "expected an array");
        return;
    }
    for (std::size_t i = 0; i < array.size(); ++i) {
        std::string p = pointer + "/" + std::to_string(i);
        const Json& entry = array[i];
        // A wrong entry is skipped and the rest are still visited, so one bad curve does not hide
        // problems in the next.
        if (!entry.is_object()) {
            problems.Fail(p, std::string("expected ") + what);
            continue;
        }
        f(entry, p);
    }
}

// ---- clips --------------------------------------------------------------------------------------

bool ReadCurveKeys(Curve& curve, const Json* keys, const std::string& at, Reading& r) {
    // An absent, mistyped or empty "keys" ends the curve. Problems in single keys further down
    // only skip that key, so the function can return true with curve.keys still empty; the
    // "curves" reader checks for that.
    if (!keys || !keys->is_array() || keys->empty()) {
        r.problems.Fail(at, "expected a non-empty array of [time, value] keys");
        return false;
    }
    // Depends on curve.property being set already, which the order of kCurveKeys ensures.
    const int dimension = Dimension(curve.property);
    for (std::size_t k = 0; k < keys->size(); ++k) {
        std::string kp = at + "/" + std::to_string(k);
        const Json& key = (*keys)[k];
        const Json* t = nullptr;
        const Json* v = nullptr;
        // A key may be written [0.5, 1] or {"time": 0.5, "value": 1}. `t` and `v` are set
        // together, so the test of `t` below also covers `v`. The contains checks must come first,
        // since indexing a const JSON object needs the key to exist.
        if (key.is_array() && key.size() == 2) t = &key[0], v = &key[1];
        else if (key.is_object() && key.contains("time") && key.contains("value"))
            t = &key["time"], v = &key["value"];
        Key parsed;
        if (!t || !ReadNumber(*t, parsed.time) || parsed.time < 0) {
            r.problems.Fail(kp, "expected [time, value] with a time of 0 or more");
            continue;
        }
        if (!ReadValue(*v, dimension, parsed.value)) {
            // The pointer leads to the value itself in whichever form was used: "/1" for the pair,
            // "/value" for the object.
            r.problems.Fail(kp + (key.is_array() ? "/1" : "/value"),
                            dimension == 1 ? "expected a number" + std::string(curve.property == Property::Active ? " or a bool" : "")
                                           : "expected an array of " + std::to_string(dimension) + " numbers");
            continue;
        }
        // Compared with the last accepted key, not the previous entry: with times 0, 2, 1, 1.5
        // both 1 and 1.5 are reported. Equal times are allowed and make a jump in the curve.
        // Sample's binary search depends on this order.
        if (!curve.keys.empty() && parsed.time < curve.keys.back().time) {
            r.problems.Fail(kp, "keys must be in time order");
            continue;
        }
        curve.keys.push_back(parsed);
    }
    return true;
}

// "property" has to stay ahead of "interpolation" and "keys": both look at curve.property, and a
// failed property ends the reading before they run.
const std::array<JsonKey<Curve>, 4> kCurveKeys = {{
    {"path", true,
     [](Curve& curve, const Json* v, const std::string& at, Reading& r) {
         if (!v->is_string()) r.problems.Fail(at, "expected a path such as \"Arm/Hand\"");
         else curve.path = v->get<std::string>();
         return true;
     }},
    {"property", false,
     [](Curve& curve, const Json* v, const std::string& at, Reading& r) {
         if (!v || !v->is_string()) {
             r.problems.Fail(at, "expected a property name");
             return false;
         }
         std::string name = v->get<std::string>();
         auto info = std::find_if(kProperties.begin(), kProperties.end(), [&](const PropertyInfo& i) { return name == i.name; });
         if (info == kProperties.end()) {
             // The message lists the known names from the table, so it stays right when a property
             // is added.
             std::string known;
             for (const auto& i : kProperties) known += (known.empty() ? "" : ", ") + std::string(i.name);
             r.problems.Fail(at, "unknown property \"" + name + "\" (known: " + known + ")");
             return false;
         }
         curve.property = info->property;
         // An active flag is on or off, so its curve steps from key to key and does not blend 0
         // into 1. Set here for curves without an "interpolation" key.
         if (curve.property == Property::Active) curve.interpolation = Interpolation::Constant;
         return true;
     }},
    {"interpolation", true,
     [](Curve& curve, const Json* v, const std::string& at, Reading& r) {
         std::string mode = v->is_string() ? v->get<std::string>() : "";
         if (mode == "linear") curve.interpolation = Interpolation::Linear;
         else if (mode == "constant") curve.interpolation = Interpolation::Constant;
         else if (mode == "smooth") curve.interpolation = Interpolation::Smooth;
         else r.problems.Fail(at, "expected \"linear\", \"constant\" or \"smooth\"");
         // Repeated because the lines above may just have replaced the constant mode. A file may
         // name any valid mode for "active", but it has no effect.
         if (curve.property == Property::Active) curve.interpolation = Interpolation::Constant;
         return true;
     }},
    {"keys", false, ReadCurveKeys},
}};

// A reader that returns false makes the "events" reader drop the whole event. An event with
// neither "number" nor "text" is valid and keeps its default kind.
const std::array<JsonKey<ClipEvent>, 4> kEventKeys = {{
    {"time", false,
     [](ClipEvent& e, const Json* v, const std::string& at, Reading& r) {
         if (v && ReadNumber(*v, e.time) && e.time >= 0) return true;
         r.problems.Fail(at, "expected a time of 0 or more");
         return false;
     }},
    {"function", false,
     [](ClipEvent& e, const Json* v, const std::string& at, Reading& r) {
         if (!v || !v->is_string() || v->get<std::string>().empty()) {
             r.problems.Fail(at, "expected the name of a method");
             return false;
         }
         e.function = v->get<std::string>();
         return true;
     }},
    {"number", true,
     [](ClipEvent& e, const Json* v, const std::string& at, Reading& r) {
         // With both keys present the problem is reported once, against the event, and returning
         // false keeps the "text" reader from running. r.object is the event here, because
         // ReadKeys set it.
         if (r.object->contains("text")) {
             r.problems.Fail(r.pointer, "an event takes one argument: \"number\" or \"text\"");
             return false;
         }
         if (!ReadNumber(*v, e.number)) {
             r.problems.Fail(at, "expected a number");
             return false;
         }
         e.kind = MessageArg::Kind::Number;
         return true;
     }},
    {"text", true,
     [](ClipEvent& e, const Json* v, const std::string& at, Reading& r) {
         if (!v->is_string()) {
             r.problems.Fail(at, "expected a string");
             return false;
         }
         e.text = v->get<std::string>();
         e.kind = MessageArg::Kind::Text;
         return true;
     }},
}};

// The readers of "curves" and "events" also keep r.last up to date, from which ParseClip takes the
// length when the file gives none.
const std::array<JsonKey<ClipData>, 3> kClipKeys = {{
    {"curves", true,
     [](ClipData& clip, const Json* v, const std::string& at, Reading& r) {
         ForEachEntry(*v, at, "a curve object", r.problems, [&](const Json& c, const std::string& p) {
             Curve curve;
             curve.pointer = p;
             // A curve without a single good key is left out as well, because Sample reads the
             // first key without checking that there is one.
             if (!ReadKeys(curve, c, p, kCurveKeys, r) || curve.keys.empty()) return;
             // Keys are in time order, so the last one has the curve's latest time.
             r.last = std::max(r.last, curve.keys.back().time);
             clip.curves.push_back(std::move(curve));
         });
         return true;
     }},
    {"events", true,
     [](ClipData& clip, const Json* v, const std::string& at, Reading& r) {
         ForEachEntry(*v, at, "an event object", r.problems, [&](const Json& e, const std::string& p) {
             ClipEvent ev;
             if (!ReadKeys(ev, e, p, kEventKeys, r)) return;
             r.last = std::max(r.last, ev.time);
             clip.events.push_back(std::move(ev));
         });
         return true;
     }},
    {"length", true,
     [](ClipData&, const Json* v, const std::string& at, Reading& r) {
         float length = 0;
         if (!ReadNumber(*v, length) || length < 0) r.problems.Fail(at, "expected a length of 0 or more");
         else r.hasLength = true, r.length = length;
         return true;
     }},
}};

// Fills `clip` from a clip file or from a clip written inside a controller state. `base` is the
// clip's pointer in the document, empty for a clip file, so problems of an inline clip point into
// the controller file. It reports but does not throw; that is left to the Parse that owns
// `problems`.
void ParseClip(ClipData& clip, const Json& json, const std::string& base, Problems& problems) {
    clip.file = problems.File();
    if (!json.is_object()) {
        problems.Fail(base, "expected a clip object");
        return;
    }
    Reading r{problems};
    ReadKeys(clip, json, base, kClipKeys, r);
    // Files may list events in any order. The sort is stable, so events at the same time keep the
    // order they were written in.
    std::stable_sort(clip.events.begin(), clip.events.end(),
                     [](const ClipEvent& a, const ClipEvent& b) { return a.time < b.time; });
    // With a last key at 1.5 and an event at 2 the length is 2; an explicit "length" of 1 wins
    // over both, even though it is shorter.
    clip.length = r.hasLength ? r.length : r.last;
}

// ---- controllers --------------------------------------------------------------------------------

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

// These readers report and return true, so a problem in one key does not stop the others from
// being checked.
const std::array<JsonKey<StateDef>, 5> kStateKeys = {{
    {"clip", true,
     [](StateDef& state, const Json* clip, const std::string& at, Reading& r) {
         if (clip->is_string()) {
             try {
                 // A string names a clip asset, loaded through Assets. Its failure is caught and
                 // reported at this key, so the rest of the controller is still read and the
                 // clip's own message is kept.
                 state.clip = &Assets::Load<AnimationClip>(clip->get<std::string>());
             } catch (const AssetError& e) {
                 r.problems.Fail(at, e.what());
             }
         } else if (clip->is_object()) {
             // An object is an inline clip owned by the state. `clip` points at the heap object
             // held by ownClip, so it stays valid when the state is moved into the layer.
             state.ownClip = std::make_unique<AnimationClip>();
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
         // The name is turned into an index into the controller's parameters, so those must be
         // complete before any layer is read; ParseController sees to that.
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
             // The type must already be registered when the controller is parsed. Just the name is
             // kept here; no behaviour is created.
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
// The spelling of each mode in controller files; the "mode" reader decides which of them suit a
// parameter's type.
constexpr std::array<ModeName, 6> kConditionModes = {{
    {"if", ConditionMode::If}, {"ifNot", ConditionMode::IfNot}, {"greater", ConditionMode::Greater},
    {"less", ConditionMode::Less}, {"equals", ConditionMode::Equals}, {"notEqual", ConditionMode::NotEqual},
}};

// Needs a valid cond.parameter. The "parameter" row comes first in kConditionKeys and ends the
// reading when the lookup fails, so the rows after it may call this without a check.
AnimatorParameterType ParameterType(const Reading& r, const Condition& cond) {
    return r.controller->parameters[static_cast<std::size_t>(cond.parameter)].type;
}

// A condition with a problem ends its reading and leaves its transition out.
const std::array<JsonKey<Condition>, 3> kConditionKeys = {{
    {"parameter", false,
     [](Condition& cond, const Json* pn, const std::string& at, Reading& r) {
         // A missing key, a value that is not a string and an unknown name all become -1 and share
         // one message.
         cond.parameter = pn && pn->is_string() ? r.controller->FindParameter(pn->get<std::string>()) : -1;
         if (cond.parameter >= 0) return true;
         r.problems.Fail(at, "unknown parameter " + (pn ? pn->dump() : std::string("(missing)")));
         r.ok = false;
         return false;
     }},
    {"mode", false,
     [](Condition& cond, const Json* v, const std::string& at, Reading& r) {
         const AnimatorParameterType type = ParameterType(r, cond);
         // A missing mode means "if", so a trigger or bool condition can leave it out. A float or
         // int condition cannot: "if" does not fit a number and is reported below.
         std::string mode = v && v->is_string() ? v->get<std::string>() : "if";
         bool known = false;
         for (const auto& [n, m] : kConditionModes)
             if (mode == n) cond.mode = m, known = true;
         // Triggers take "if", bools take "if" or "ifNot", numbers take the four comparisons. So
         // "greater" on a bool is reported although it is a known mode.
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
         // The row is not optional, so this also runs without a "value" key. That is fine for a
         // bool or trigger, where a value is ignored, but a number needs one to compare with.
         if (!numeric || (v && ReadNumber(*v, cond.value))) return true;
         r.problems.Fail(at, "expected a number to compare with");
         r.ok = false;
         return false;
     }},
}};

// The state a transition names at `at`, or -1 with the problem reported.
int TransitionState(const Json* v, const std::string& at, const char* orAny, Reading& r) {
    // Searches r.layer, which ParseTransition sets, so a transition can name states of its own
    // layer and no others.
    int index = v && v->is_string() ? r.layer->FindState(v->get<std::string>()) : -1;
    if (index >= 0) return index;
    r.problems.Fail(at, "unknown state " + (v ? v->dump() : std::string("(missing)")) + orAny);
    // Callers return true after a failure here so that the remaining keys are still checked; this
    // flag is what keeps the transition out of the layer.
    r.ok = false;
    return -1;
}

// A transition time (exit time, duration, offset): 0 or more.
bool ReadTime(float& out, const Json& v, const std::string& at, const char* expected, Reading& r) {
    // The callers ignore the result: clearing r.ok is enough to drop the transition.
    if (ReadNumber(v, out) && out >= 0) return true;
    r.problems.Fail(at, expected);
    r.ok = false;
    return false;
}

// The readers keep going after a problem, so one pass finds what is wrong with several keys.
// ParseTransition then decides by r.ok, not by the result of ReadKeys.
const std::array<JsonKey<TransitionDef>, 7> kTransitionKeys = {{
    {"from", false,
     [](TransitionDef& tr, const Json* v, const std::string& at, Reading& r) {
         // "any" is tested before the state names, so a state that is itself called "any" cannot
         // be chosen as a source, though "to" can still name it. A source of -1 marks a transition
         // that starts from any state.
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
         for (std::size_t k = 0; k < conds->size(); ++k) {
             std::string cp = at + "/" + std::to_string(k);
             const Json& cj = (*conds)[k];
             if (!cj.is_object()) {
                 r.problems.Fail(cp, "expected {\"parameter\": ..., \"mode\": ..., \"value\": ...}");
                 r.ok = false;
                 continue;
             }
             Condition cond;
             // A failed condition has already cleared r.ok, so the transition is not added with
             // fewer conditions than the file asked for.
             if (ReadKeys(cond, cj, cp, kConditionKeys, r)) tr.conditions.push_back(cond);
         }
         return true;
     }},
}};

// Reads one transition and, if it has no problem, appends it to the layer and files its index
// under its source. The layer's states must have been read already.
void ParseTransition(LayerDef& layer, const Json& t, const std::string& p, Reading& r) {
    if (!t.is_object()) {
        r.problems.Fail(p, "expected a transition object");
        return;
    }
    TransitionDef tr;
    r.layer = &layer;
    // The same Reading serves all transitions of a layer, so the flag has to be reset or one bad
    // transition would drop those after it.
    r.ok = true;
    ReadKeys(tr, t, p, kTransitionKeys, r);
    if (!r.ok) return;
    // With neither conditions nor an exit time, nothing would say when the transition is to
    // happen.
    if (!tr.hasExitTime && tr.conditions.empty()) {
        r.problems.Fail(p, "a transition needs conditions or an exit time");
        return;
    }
    // Transitions live in one list and are referred to by index. If transition 0 leaves state 2
    // and transition 1 leaves "any", states[2].transitions gets 0 and anyTransitions gets 1. `tr`
    // has been moved from by then, so its source is read back from the list.
    int index = static_cast<int>(layer.transitions.size());
    layer.transitions.push_back(std::move(tr));
    if (layer.transitions.back().from < 0) layer.anyTransitions.push_back(index);
    else layer.states[static_cast<std::size_t>(layer.transitions.back().from)].transitions.push_back(index);
}

// "states" must stay ahead of "defaultState" and "transitions", whose readers look states up by
// name and store indexes.
const std::array<JsonKey<LayerDef>, 5> kLayerKeys = {{
    {"name", true,
     [](LayerDef& layer, const Json* v, const std::string& at, Reading& r) {
         if (!v->is_string()) r.problems.Fail(at, "expected a string");
         else layer.name = v->get<std::string>();
         return true;
     }},
    {"weight", true,
     [](LayerDef& layer, const Json* v, const std::string& at, Reading& r) {
         // Both ends are allowed: 0 and 1 are valid weights.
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
         for (const auto& [name, s] : states->items()) {
             std::string p = at + "/" + Escape(name);
             StateDef state;
             state.name = name;
             // A state with problems is still added below, so transitions and "defaultState" that
             // name it do not produce a second, misleading "unknown state".
             if (!s.is_object()) r.problems.Fail(p, "expected a state object");
             else ReadKeys(state, s, p, kStateKeys, r);
             layer.states.push_back(std::move(state));
         }
         return true;
     }},
    {"defaultState", true,
     [](LayerDef& layer, const Json* d, const std::string& at, Reading& r) {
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

// Reads one layer into `layer`, which the caller has already placed in c.layers. `topLevel` is
// true when the whole document is the layer. The parameters of `c` must be filled in before the
// call.
void ParseLayer(ControllerData& c, LayerDef& layer, const Json& json, const std::string& base, Problems& problems,
                bool topLevel) {
    if (!json.is_object()) {
        problems.Fail(base, "expected a layer object");
        return;
    }
    // The first state is the default unless "defaultState" names another.
    layer.defaultState = 0;
    Reading r{problems};
    r.controller = &c;
    // A controller of one layer holds its parameters beside the layer's keys.
    if (topLevel) ReadKeys(layer, json, base, kLayerKeys, r, {"parameters"});
    else ReadKeys(layer, json, base, kLayerKeys, r);
}

// Parameters are read first, since speed parameters and conditions look them up by name. The
// layers follow, either from a "layers" array or, without one, from the document itself as a
// single layer.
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
                // A parameter is written either as "speed": "float" or as "speed": {"type":
                // "float", "default": 1}. An object without "type" is passed on as it is and fails
                // the type check, since it is not a string.
                const Json* typeJson = v.is_object() && v.contains("type") ? &v["type"] : &v;
                if (!ParseParameterType(*typeJson, def.type)) {
                    problems.Fail(p, "expected \"float\", \"int\", \"bool\", \"trigger\" or {\"type\": ..., \"default\": ...}");
                    // A parameter without a valid type is not added, so conditions that use it are
                    // reported as naming an unknown parameter too.
                    continue;
                }
                if (v.is_object()) {
                    CheckKeys(v, {"type", "default"}, p, problems);
                    if (v.contains("default")) {
                        const Json& d = v["default"];
                        // Defaults are stored as floats whatever the type: true becomes 1, and 2.6
                        // for an int is rounded to 3. A bool takes no number, and a trigger takes
                        // no default at all.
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
        // Beside "layers", keys of a single layer such as "states" would have no layer to belong
        // to, so they are reported.
        for (const auto& [key, value] : json.items())
            if (key != "layers" && key != "parameters") problems.Fail("/" + Escape(key), "unknown key \"" + key + "\" beside \"layers\"");
        const Json& layers = json["layers"];
        if (!layers.is_array() || layers.empty()) {
            problems.Fail("/layers", "expected a non-empty array of layers");
            return;
        }
        // The layers get their final places before any is read, so the references passed to
        // ParseLayer stay valid throughout the loop.
        c.layers.resize(layers.size());
        for (std::size_t i = 0; i < layers.size(); ++i) {
            ParseLayer(c, c.layers[i], layers[i], "/layers/" + std::to_string(i), problems, false);
            // Unnamed layers are named by position: "Base" for index 0, "Layer 2" for index 2.
            if (c.layers[i].name.empty()) c.layers[i].name = i == 0 ? "Base" : "Layer " + std::to_string(i);
        }
    } else {
        c.layers.resize(1);
        ParseLayer(c, c.layers[0], json, "", problems, true);
        if (c.layers[0].name.empty()) c.layers[0].name = "Base";
    }
}

// The asset name "hero" is read from "animations/hero.json", and the same path heads each problem
// line. Failures leave as exceptions; there is no null result.
std::unique_ptr<Asset> LoadController(std::string_view name) {
    std::string relative = "animations/" + std::string(name) + ".json";
    return AnimatorController::Parse(relative, json_asset::Parse(relative, Assets::ReadText(relative)));
}

// As LoadController, but clips have their own folder: "run" is read from
// "animations/clips/run.json".
std::unique_ptr<Asset> LoadClip(std::string_view name) {
    std::string relative = "animations/clips/" + std::string(name) + ".json";
    return AnimationClip::Parse(relative, json_asset::Parse(relative, Assets::ReadText(relative)));
}

// The variable exists for its initializer, which registers both loaders during static
// initialization, with no call needed from elsewhere.
const bool loadersRegistered = [] {
    Assets::RegisterLoader(AnimatorController::AssetKind, LoadController);
    Assets::RegisterLoader(AnimationClip::AssetKind, LoadClip);
    return true;
}();

}  // namespace

// Curve reading and sampling both size their values by this, so the two agree on how many floats
// count. A property without a row gives 1.
int Dimension(Property p) {
    for (const auto& info : kProperties)
        if (info.property == p) return info.dimension;
    return 1;
}
// The reverse of the "property" reader's lookup. The result is a string literal, so it may be kept
// and must not be freed.
const char* PropertyName(Property p) {
    for (const auto& info : kProperties)
        if (info.property == p) return info.name;
    return "?";
}

// A linear search that returns the index of the first match, or -1. Parsing stores such indexes,
// so reordering `states` afterwards would break transitions and the default state.
int LayerDef::FindState(std::string_view n) const {
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].name == n) return static_cast<int>(i);
    return -1;
}

// Same contract as FindState. Conditions and speed parameters hold the returned index, so the
// order of `parameters` must not change once layers have been read.
int ControllerData::FindParameter(std::string_view n) const {
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == n) return static_cast<int>(i);
    return -1;
}

// Writes the curve's value at time `t` into the first Dimension(property) floats of `out` and
// leaves the others alone. Needs at least one key and keys in time order, which parsing
// guarantees. Outside the keyed range the first or last value holds; looping is not handled here.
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
    // Finds the first key later than `t`. The two early returns leave `t` strictly between the
    // first and last times, so `it` is neither begin nor end and `it - 1` exists. Where two inner
    // keys share a time, `t` at that time starts from the later one.
    auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Key& k) { return v < k.time; });
    const Key& b = *it;
    const Key& a = *(it - 1);
    float span = b.time - a.time;
    float u = span > 0 ? (t - a.time) / span : 1;
    // For keys (0, 10) and (2, 20) at t = 0.5, u is 0.25. Constant holds 10, linear gives 12.5,
    // and smooth turns u into 0.15625 and gives 11.5625.
    if (interpolation == Interpolation::Constant) u = 0;
    else if (interpolation == Interpolation::Smooth) u = u * u * (3 - 2 * u);
    for (int i = 0; i < n; ++i) {
        auto k = static_cast<std::size_t>(i);
        out[i] = a.value[k] + (b.value[k] - a.value[k]) * u;
    }
}

}  // namespace animation_detail

using namespace animation_detail;

// Constructor and destructor are defined here, where ClipData is a complete type, as unique_ptr
// needs in order to delete it.
AnimationClip::AnimationClip() : _data(std::make_unique<ClipData>()) {}
AnimationClip::~AnimationClip() = default;
float AnimationClip::Length() const { return _data->length; }

// Returns a fully checked clip or throws one AssetError listing the problems found; on a throw the
// half-read clip is destroyed with the unique_ptr.
std::unique_ptr<AnimationClip> AnimationClip::Parse(std::string_view file, const nlohmann::json& json) {
    auto clip = std::make_unique<AnimationClip>();
    Problems problems(file);
    ParseClip(*clip->_data, json, "", problems);
    problems.ThrowIfAny();
    return clip;
}

AnimatorController::AnimatorController() : _data(std::make_unique<ControllerData>()) {}
AnimatorController::~AnimatorController() = default;

// Works like AnimationClip::Parse. Problems of inline clips come out in the same exception, under
// the controller's file name.
std::unique_ptr<AnimatorController> AnimatorController::Parse(std::string_view file, const nlohmann::json& json) {
    auto controller = std::make_unique<AnimatorController>();
    Problems problems(file);
    ParseController(*controller->_data, json, problems);
    problems.ThrowIfAny();
    return controller;
}

// Adds a controller from text under the label LoadController would use for that name, so problems
// read the same although no file is opened. Parse runs before Assets::Add, so text with problems
// throws and nothing is added.
AnimatorController& AnimatorController::AddFromText(std::string_view name, std::string_view jsonText) {
    std::string label = "animations/" + std::string(name) + ".json";
    return static_cast<AnimatorController&>(Assets::Add(AssetKind, name, Parse(label, json_asset::Parse(label, jsonText))));
}

// ---- behaviours ------------------------------------------------------------------------------

namespace {
// The list is a function-local static, built on first use, so Register can be called from static
// initializers in other source files whatever order they run in.
std::vector<std::pair<std::string, StateMachineBehaviour::Factory>>& BehaviourTypes() {
    static std::vector<std::pair<std::string, StateMachineBehaviour::Factory>> types;
    return types;
}
}  // namespace

// Registering a name again replaces its factory and keeps one entry per name. The constant true
// result lets a call serve as the initializer of a static variable.
bool StateMachineBehaviour::Register(const char* name, Factory factory) {
    for (auto& [n, f] : BehaviourTypes())
        if (n == name) {
            f = factory;
            return true;
        }
    BehaviourTypes().emplace_back(name, factory);
    return true;
}

// Used while controllers are parsed, so an unknown behaviour name is reported at load with its
// pointer and does not surface later as a null from Create.
bool StateMachineBehaviour::IsRegistered(std::string_view name) {
    for (const auto& [n, f] : BehaviourTypes())
        if (n == name) return true;
    return false;
}

// Calls the factory anew each time and passes ownership to the caller. An unregistered name gives
// null.
std::unique_ptr<StateMachineBehaviour> StateMachineBehaviour::Create(std::string_view name) {
    for (const auto& [n, f] : BehaviourTypes())
        if (n == name) return f();
    return nullptr;
}

}  // namespace engine

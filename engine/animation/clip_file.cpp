// Clip files (and the clips written inline in a controller's states): parsed and checked once at
// load; every problem is reported with its file and JSON pointer.
#include <algorithm>
#include <cmath>

#include "engine/animation.h"
#include "engine/animation/file_reading.h"

namespace engine {

namespace animation_detail {

namespace {

// Reads the keys with as many numbers per value as curve.property asks for, so the property must
// be set first. A bad key is reported and skipped while the rest are still checked, and the result
// is true even then. It is false only when there is no non-empty array to go through.
bool ReadCurveKeys(Curve& curve, const Json* keys, const std::string& at, Reading& r) {
    if (!keys || !keys->is_array() || keys->empty()) {
        r.problems.Fail(at, "expected a non-empty array of [time, value] keys");
        return false;
    }
    const int dimension = Dimension(curve.property);
    for (std::size_t k = 0; k < keys->size(); ++k) {
        std::string kp = at + "/" + std::to_string(k);
        const Json& key = (*keys)[k];
        const Json* t = nullptr;
        const Json* v = nullptr;
        if (key.is_array() && key.size() == 2) t = &key[0], v = &key[1];
        else if (key.is_object() && key.contains("time") && key.contains("value"))
            t = &key["time"], v = &key["value"];
        Key parsed;
        // The null test on t covers v as well, since the two are set together; below this check v
        // can be dereferenced.
        if (!t || !ReadNumber(*t, parsed.time) || parsed.time < 0) {
            r.problems.Fail(kp, "expected [time, value] with a time of 0 or more");
            continue;
        }
        if (!ReadValue(*v, dimension, parsed.value)) {
            // The pointer names the value itself: "/1" in the pair form, "/value" in the object
            // form.
            r.problems.Fail(kp + (key.is_array() ? "/1" : "/value"),
                            dimension == 1 ? "expected a number" + std::string(curve.property == Property::Active ? " or a bool" : "")
                                           : "expected an array of " + std::to_string(dimension) + " numbers");
            continue;
        }
        // The comparison is with the last accepted key, and equal times pass. Times 0, 1, 1 are
        // all kept, while in 0, 2, 1 the third key is reported.
        if (!curve.keys.empty() && parsed.time < curve.keys.back().time) {
            r.problems.Fail(kp, "keys must be in time order");
            continue;
        }
        curve.keys.push_back(parsed);
    }
    return true;
}

// "property" stands before "interpolation" and "keys" because both of those use curve.property.
// Readers of entries marked true dereference v without a check; those marked false have to handle
// null, which stands for an absent key.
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
         // A linear search over the property table; on a miss the same table supplies the list of
         // known names for the message.
         auto info = std::find_if(kProperties.begin(), kProperties.end(), [&](const PropertyInfo& i) { return name == i.name; });
         if (info == kProperties.end()) {
             std::string known;
             for (const auto& i : kProperties) known += (known.empty() ? "" : ", ") + std::string(i.name);
             r.problems.Fail(at, "unknown property \"" + name + "\" (known: " + known + ")");
             return false;
         }
         curve.property = info->property;
         // Set here as well as under "interpolation", so that an Active curve without that key is
         // constant too.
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
         // The mode's spelling is still checked for an Active curve, but the result is overridden:
         // "linear" is accepted and becomes Constant.
         if (curve.property == Property::Active) curve.interpolation = Interpolation::Constant;
         return true;
     }},
    {"keys", false, ReadCurveKeys},
}};

// A reader that returns false makes the "events" reader drop the event. The kind is set by
// whichever of "number" and "text" is present; with neither, it keeps the default from ClipEvent.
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
         // Testing for the pair here is enough, because an event with both keys always has
         // "number". The problem is reported at the event's own pointer, as it belongs to neither
         // key alone.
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

// The curve and event readers share r.last, the latest time seen so far, from which ParseClip
// derives the length when the file gives none.
const std::array<JsonKey<ClipData>, 3> kClipKeys = {{
    {"curves", true,
     [](ClipData& clip, const Json* v, const std::string& at, Reading& r) {
         ForEachEntry(*v, at, "a curve object", r.problems, [&](const Json& c, const std::string& p) {
             Curve curve;
             curve.pointer = p;
             // A curve whose keys were all rejected is dropped, so every stored curve has at least
             // one key and keys.back() on the next line is valid.
             if (!ReadKeys(curve, c, p, kCurveKeys, r) || curve.keys.empty()) return;
             // Keys are in time order, so the last one holds the curve's latest time.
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
             // An event can lie past the last key and lengthen the clip: keys ending at 1 and an
             // event at 1.5 give 1.5.
             r.last = std::max(r.last, ev.time);
             clip.events.push_back(std::move(ev));
         });
         return true;
     }},
    {"length", true,
     [](ClipData&, const Json* v, const std::string& at, Reading& r) {
         // The number goes into the Reading and not into the clip, because ParseClip chooses
         // between it and the derived length after all keys are read.
         float length = 0;
         if (!ReadNumber(*v, length) || length < 0) r.problems.Fail(at, "expected a length of 0 or more");
         else r.hasLength = true, r.length = length;
         return true;
     }},
}};

}  // namespace

// Serves both clip files and the inline clips of controller states; base is the JSON pointer that
// leads to the clip, empty for a whole file. Problems are only collected here, so the caller has
// to throw them.
void ParseClip(ClipData& clip, const Json& json, const std::string& base, Problems& problems) {
    clip.file = problems.File();
    if (!json.is_object()) {
        problems.Fail(base, "expected a clip object");
        return;
    }
    Reading r{problems};
    ReadKeys(clip, json, base, kClipKeys, r);
    // The stable sort keeps events with equal times in the order the file lists them.
    std::stable_sort(clip.events.begin(), clip.events.end(),
                     [](const ClipEvent& a, const ClipEvent& b) { return a.time < b.time; });
    // A given length wins even when it is shorter than the content: keys up to 2 with a length of
    // 1.5 give 1.5. The separate flag lets a given 0 differ from no length at all.
    clip.length = r.hasLength ? r.length : r.last;
}

namespace {

// The name is a path below the clips folder without its extension: "run" reads
// "animations/clips/run.json".
std::unique_ptr<Asset> LoadClip(std::string_view name) {
    std::string relative = "animations/clips/" + std::string(name) + ".json";
    return AnimationClip::Parse(relative, json_asset::Parse(relative, Assets::ReadText(relative)));
}

// The lambda runs during static initialisation, which registers the loader without an explicit
// call; the bool only gives that call something to initialise.
const bool loaderRegistered = [] {
    Assets::RegisterLoader(AnimationClip::AssetKind, LoadClip);
    return true;
}();

}  // namespace

}  // namespace animation_detail

using namespace animation_detail;

AnimationClip::AnimationClip() : _data(std::make_unique<ClipData>()) {}
// Defaulted here, where ClipData is a complete type, as deleting through the unique_ptr requires.
AnimationClip::~AnimationClip() = default;
float AnimationClip::Length() const { return _data->length; }

// ParseClip gathers every problem before ThrowIfAny raises them together, so a clip is returned
// only when none was reported.
std::unique_ptr<AnimationClip> AnimationClip::Parse(std::string_view file, const nlohmann::json& json) {
    auto clip = std::make_unique<AnimationClip>();
    Problems problems(file);
    ParseClip(*clip->_data, json, "", problems);
    problems.ThrowIfAny();
    return clip;
}

}  // namespace engine

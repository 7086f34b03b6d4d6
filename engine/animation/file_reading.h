// What the readers of clip and controller files share: problems reported with the file and the
// JSON pointer, key tables that are also the lists of keys an object may hold, and arrays of
// entries.
#pragma once

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/animation_data.h"
#include "engine/assets.h"
#include "engine/json_number.h"
#include "engine/shared/json_asset.h"

namespace engine::animation_detail {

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

inline void CheckKeys(const Json& object, std::initializer_list<std::string_view> allowed, const std::string& pointer,
               Problems& problems) {
    for (const auto& [key, value] : object.items())
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
            problems.Fail(pointer + "/" + Escape(key), "unknown key \"" + key + "\"");
}

inline bool ReadNumber(const Json& j, float& out) { return json_number::Float(j, out); }

inline bool ReadValue(const Json& v, int dimension, std::array<float, 4>& out) {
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

// ---- key tables ---------------------------------------------------------------------------------
//
// Each kind of object in these files (clip, curve, event, layer, state, transition, condition) is
// read through a table of its keys, in the order they are read: the table is also the list of
// keys the object may hold, as the field tables of components are. A reader gets the key's value
// (null when the key is absent and the key is not optional) and the key's pointer; it reports
// its own problems, and returns false when the rest of the object cannot be read without it.

// What the readers of one file share.
struct Reading {
    Problems& problems;
    ControllerData* controller = nullptr;  // null while reading a clip file
    LayerDef* layer = nullptr;             // the layer whose transitions are being read
    const Json* object = nullptr;          // the object being read, and its pointer
    std::string pointer;
    bool ok = true;                        // a transition with a problem is left out
    float last = 0;                        // a clip's latest key or event time
    bool hasLength = false;                // a clip's own "length"
    float length = 0;
};

template <class T>
struct JsonKey {
    const char* name;
    bool optional;  // an absent optional key is not read
    bool (*read)(T& out, const Json* value, const std::string& at, Reading& r);
};

// Reports the object's unknown keys, then reads its keys in table order; false when a reader
// ended the reading.
template <class T, std::size_t N>
bool ReadKeys(T& out, const Json& object, const std::string& pointer, const std::array<JsonKey<T>, N>& keys, Reading& r,
              std::initializer_list<std::string_view> alsoAllowed = {}) {
    for (const auto& [key, value] : object.items()) {
        bool known = std::find(alsoAllowed.begin(), alsoAllowed.end(), key) != alsoAllowed.end();
        for (const JsonKey<T>& k : keys) known = known || key == k.name;
        if (!known) r.problems.Fail(pointer + "/" + Escape(key), "unknown key \"" + key + "\"");
    }
    const Json* outerObject = r.object;
    std::string outerPointer = std::move(r.pointer);
    r.object = &object;
    r.pointer = pointer;
    bool complete = true;
    for (const JsonKey<T>& k : keys) {
        auto it = object.find(k.name);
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
        if (!entry.is_object()) {
            problems.Fail(p, std::string("expected ") + what);
            continue;
        }
        f(entry, p);
    }
}

// A clip object read into `clip` (a clip file's whole text, or a state's inline clip).
void ParseClip(ClipData& clip, const Json& json, const std::string& base, Problems& problems);

}  // namespace engine::animation_detail

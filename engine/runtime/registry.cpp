/*
 * Keeps the table of component types by name, finds their fields and methods through the chain of
 * base types, and turns JSON values into field values. NewType fills the shared state that Find,
 * All and Problems read; a name used twice is recorded as a problem instead of stopping the
 * program. The Load functions share one contract: a value of the wrong shape or range is reported
 * to the FieldReader together with its path, and for a list element the path ends in its index.
 */
#include "engine/registry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/json_number.h"
#include "engine/project.h"

namespace engine {
namespace {
struct RegistryState {
    std::deque<ComponentType> types;  // stable addresses
    std::map<std::string, ComponentType*, std::less<>> byName;
    std::map<std::string, std::string, std::less<>> fileOf;  // where each name was registered
    std::vector<std::string> problems;
};
// Built on first use, so types registered while other files' static objects are being constructed
// still find it ready.
RegistryState& State() {
    static RegistryState state;
    return state;
}
}  // namespace

ComponentType& Registry::NewType(const char* name, const char* file) {
    RegistryState& s = State();
    ComponentType& t = s.types.emplace_back();
    t._name = name;
    // The first type keeps the name; the second is still built (its own code works) but no file
    // can reach it, and the launch is refused.
    auto [at, added] = s.byName.try_emplace(t._name, &t);
    // An existing entry is left alone, so Find and All keep giving the first type of a name and
    // the second is not listed.
    if (added) {
        s.fileOf[t._name] = file;
    } else {
        s.problems.push_back("type registry: two component types are named \"" + t._name +
                             "\": one registered in " + s.fileOf[t._name] + ", the other in " +
                             file);
    }
    return t;
}

const std::vector<std::string>& Registry::Problems() { return State().problems; }

const ComponentType* Registry::Find(std::string_view name) {
    RegistryState& s = State();
    auto it = s.byName.find(name);
    return it == s.byName.end() ? nullptr : it->second;
}

// Comes out in name order, since it walks the map, not in registration order.
std::vector<const ComponentType*> Registry::All() {
    std::vector<const ComponentType*> out;
    for (auto& [n, t] : State().byName) out.push_back(t);
    return out;
}

const ComponentType& Component::StaticType() {
    static const ComponentType& type = Registry::NewType("Component", __FILE__);
    return type;
}

// Base fields come first. The list is appended to, not replaced, so a caller that reuses it must
// clear it.
void ComponentType::AllFields(std::vector<const FieldInfo*>& out) const {
    if (_base) _base->AllFields(out);
    for (const FieldInfo& f : _fields) out.push_back(&f);
}

void ComponentType::AllRules(std::vector<const FieldRule*>& out) const {
    if (_base) _base->AllRules(out);
    for (const FieldRule& r : _rules) out.push_back(&r);
}

// Searches from the type itself up to its bases, so a field declared again in a derived type hides
// the base's one. Null if no type in the chain has it.
const FieldInfo* ComponentType::FindField(std::string_view name) const {
    for (const ComponentType* t = this; t; t = t->_base)
        for (const FieldInfo& f : t->_fields)
            if (f.name == name) return &f;
    return nullptr;
}

const MethodInfo* ComponentType::FindMethod(std::string_view name) const {
    for (const ComponentType* t = this; t; t = t->_base)
        for (const MethodInfo& m : t->_methods)
            if (m.name == name) return &m;
    return nullptr;
}

namespace detail {

// Ends the program: this is for mistakes in registration code, not in loaded data. The lengths are
// passed because a string_view need not end in a zero.
void RegistrationFault(const std::string& type, std::string_view field, std::string_view what) {
    std::fprintf(stderr, "registry: %s.%.*s %.*s\n", type.c_str(), static_cast<int>(field.size()), field.data(),
                 static_cast<int>(what.size()), what.data());
    std::abort();
}

// Both fields must already be registered on the type or a base, with a numbers function, or the
// program stops here. The rule keeps a reference to the type, which works because the deque in
// RegistryState does not move its elements.
FieldRule OrderRule(const ComponentType& type, std::string_view first, std::string_view second, Order order) {
    for (std::string_view name : {first, second}) {
        const FieldInfo* f = type.FindField(name);
        if (!f || !f->numbers) RegistrationFault(type.Name(), name, "is not a number field with a range");
    }
    // Looked up again at each check: the type's field list may still grow while it registers.
    return {std::string(second), [&type, a = std::string(first), b = std::string(second), order](const Component& c) {
                double x[4], y[4];
                // The address function wants a non-const component; the rule only reads through
                // it.
                Component& self = const_cast<Component&>(c);
                const FieldInfo* fa = type.FindField(a);
                const FieldInfo* fb = type.FindField(b);
                fa->numbers(fa->address(self), x);
                fb->numbers(fb->address(self), y);
                // Only the first number of each field is compared. An empty text means the rule
                // holds: 5 and 5 pass unless the order is Strictly, and a NaN fails either way.
                const bool sound = order == Order::Strictly ? x[0] < y[0] : x[0] <= y[0];
                if (sound) return std::string();
                char text[64];
                std::snprintf(text, sizeof text, " (%g, %g)", x[0], y[0]);
                return a + (order == Order::Strictly ? " must be below " : " must not be above ") + b + text;
            }};
}

}  // namespace detail

// A missing object becomes JSON null rather than an empty path.
Json PathOrNull(const SceneObject* object) {
    return object ? Json(object->Path()) : Json(nullptr);
}
Json PathOrNull(const Component* component) {
    return component ? Json(component->Object().Path()) : Json(nullptr);
}

namespace detail {

static const char* TypeName(const Json& v) { return v.type_name(); }

void LoadFloat(float& m, const Json& v, FieldReader& r, const std::string& p) {
    if (!json_number::Float(v, m)) return r.Fail(p, json_number::FloatProblem(v));
}
void LoadInt(std::int32_t& m, const Json& v, FieldReader& r, const std::string& p) {
    std::int64_t n = 0;
    // Read into 64 bits and range-checked first, so the cast below cannot cut anything off.
    if (!json_number::Integer(v, INT32_MIN, INT32_MAX, n))
        return r.Fail(p, json_number::IntegerProblem(v, INT32_MIN, INT32_MAX));
    m = static_cast<std::int32_t>(n);
}
void LoadBool(bool& m, const Json& v, FieldReader& r, const std::string& p) {
    if (!v.is_boolean()) return r.Fail(p, std::string("expected true or false, got ") + TypeName(v));
    m = v.get<bool>();
}
void LoadString(std::string& m, const Json& v, FieldReader& r, const std::string& p) {
    if (!v.is_string()) return r.Fail(p, std::string("expected a string, got ") + TypeName(v));
    m = v.get<std::string>();
}
void LoadVector(float* m, int n, const Json& v, FieldReader& r, const std::string& p) {
    if (!v.is_array() || static_cast<int>(v.size()) != n)
        return r.Fail(p, "expected an array of " + std::to_string(n) + " numbers");
    for (int i = 0; i < n; ++i) {
        const Json& e = v[static_cast<std::size_t>(i)];
        // Stops at the first bad element; the ones before it are already stored in m.
        if (!json_number::Float(e, m[i])) return r.Fail(p + "/" + std::to_string(i), json_number::FloatProblem(e));
    }
}
void LoadQuaternion(Quaternion& m, const Json& v, FieldReader& r, const std::string& p) {
    // Three numbers are Euler angles in degrees, four are a quaternion that need not have length
    // 1.
    if (v.is_array() && v.size() == 3) {
        float e[3] = {0, 0, 0};
        for (std::size_t i = 0; i < 3; ++i)
            if (!json_number::Float(v[i], e[i])) return r.Fail(p + "/" + std::to_string(i), json_number::FloatProblem(v[i]));
        m = math::Euler(e[0], e[1], e[2]);
    } else if (v.is_array() && v.size() == 4) {
        double q[4];
        for (std::size_t i = 0; i < 4; ++i) {
            float f = 0;
            if (!json_number::Float(v[i], f)) return r.Fail(p + "/" + std::to_string(i), json_number::FloatProblem(v[i]));
            q[i] = f;
        }
        // Normalised in double: components near the float limit would overflow the length.
        const double len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        if (!std::isfinite(len) || len < 1e-12) return r.Fail(p, "not a rotation: the quaternion's length is 0 or out of range");
        // The constructor takes w first. [0, 0, 0, 2] has length 2 and becomes the identity, with
        // w = 1.
        m = Quaternion(static_cast<float>(q[3] / len), static_cast<float>(q[0] / len), static_cast<float>(q[1] / len),
                       static_cast<float>(q[2] / len));
    } else {
        r.Fail(p, "expected Euler angles [x, y, z] in degrees or a quaternion [x, y, z, w]");
    }
}
void LoadColor(Color& m, const Json& v, FieldReader& r, const std::string& p) {
    if (v.is_string()) {
        std::string s = v.get<std::string>();
        // The digit check comes before stoi, which would throw on text without digits. "#ff8000"
        // gives 255/255 = 1, 128/255 = about 0.5 and 0, with alpha 1 since there is no fourth
        // pair.
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#' &&
            s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
            auto byte = [&](std::size_t i) { return std::stoi(s.substr(i, 2), nullptr, 16) / 255.0f; };
            m = Color(byte(1), byte(3), byte(5), s.size() == 9 ? byte(7) : 1.0f);
            return;
        }
        return r.Fail(p, "expected a colour \"#rrggbb\", \"#rrggbbaa\" or [r, g, b(, a)]");
    }
    if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
        // Alpha stays 1 when the array has three numbers.
        float c[4] = {1, 1, 1, 1};
        LoadVector(c, static_cast<int>(v.size()), v, r, p);
        m = Color(c[0], c[1], c[2], c[3]);
        return;
    }
    r.Fail(p, "expected a colour \"#rrggbb\", \"#rrggbbaa\" or [r, g, b(, a)]");
}
void LoadLayerMask(LayerMask& m, const Json& v, FieldReader& r, const std::string& p) {
    if (v.is_number()) {
        std::int64_t n = 0;
        if (!json_number::Integer(v, 0, UINT32_MAX, n)) return r.Fail(p, json_number::IntegerProblem(v, 0, UINT32_MAX));
        m.value = static_cast<std::uint32_t>(n);
        return;
    }
    if (!v.is_array()) return r.Fail(p, "expected a list of layer names");
    // A list replaces the mask that was there, so an empty one selects no layers. Layers 0 and 2
    // give 1 | 4 = 5. The shift below needs layer indexes under 32.
    m.value = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (!v[i].is_string()) return r.Fail(p + "/" + std::to_string(i), "expected a layer name");
        int layer = r.LayerByName(v[i].get<std::string>());
        if (layer < 0) return r.Fail(p + "/" + std::to_string(i), "unknown layer \"" + v[i].get<std::string>() + "\"");
        m.value |= 1u << layer;
    }
}
void LoadEnum(int& m, std::span<const std::string_view> names, const Json& v, FieldReader& r,
              const std::string& p) {
    // Accepts the index or the exact name, case included. A number written as 1.0 is a float to
    // the JSON library, so it is refused with the list of names.
    if (v.is_number_integer()) {
        std::int64_t n = 0;
        if (!json_number::Integer(v, 0, static_cast<std::int64_t>(names.size()) - 1, n))
            return r.Fail(p, "value out of range");
        m = static_cast<int>(n);
        return;
    }
    if (v.is_string()) {
        std::string s = v.get<std::string>();
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == s) {
                m = static_cast<int>(i);
                return;
            }
    }
    std::string list;
    for (auto n : names) list += (list.empty() ? "" : ", ") + std::string(n);
    r.Fail(p, "expected one of: " + list);
}
Transform* ObjectTransform(SceneObject* o) { return o ? &o->GetTransform() : nullptr; }
Asset* LoadAsset(std::string_view kind, const Json& v, FieldReader& r, const std::string& p) {
    if (!v.is_string()) {
        r.Fail(p, "expected the name of a " + std::string(kind));
        return nullptr;
    }
    // Tested before loading, so a kind without a loader gets its own message.
    if (!Assets::HasLoader(kind)) {
        r.Fail(p, "no loader for assets of kind " + std::string(kind));
        return nullptr;
    }
    // Only AssetError is turned into a reported failure; other exceptions go on to the caller.
    try {
        return &Assets::Load(kind, v.get<std::string>());
    } catch (const AssetError& e) {
        r.Fail(p, e.what());
        return nullptr;
    }
}

}  // namespace detail
}  // namespace engine

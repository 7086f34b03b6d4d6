// The type registry: every component type's name, base, factory, designer-set fields, methods
// callable by name and static state. It builds objects from files, copies them with reference
// remapping, dumps them, and checks assets.
//
//     SNOWBOUND_REGISTER(Player) {
//         t.Field("_coolDownBeforeFiring", &Player::_coolDownBeforeFiring);
//         t.Field("_snowBallPrefab", &Player::_snowBallPrefab, engine::Required);
//         t.Method("EnableCanFire", &Player::EnableCanFire);
//         t.Statics([] { return nlohmann::json{{"_instance", engine::PathOrNull(_instance)}}; });
//     }
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/scene_object.h"

namespace engine {

class Component;
class ComponentType;
using Json = nlohmann::json;

// What a field loader needs from the file being loaded.
class FieldReader {
public:
    virtual ~FieldReader() = default;
    // {"ref": "Path/To/Object"} within the file, or {"template": "folder/name"}.
    virtual SceneObject* ResolveObject(const Json& value, const std::string& pointer) = 0;
    // As above, then the component of `type` there ({"component": "Type"} may narrow it).
    virtual Component* ResolveComponent(const Json& value, const ComponentType& type,
                                        const std::string& pointer) = 0;
    virtual int LayerByName(std::string_view name) const = 0;  // -1 when unknown
    // Records a problem at a JSON pointer of the file; loading goes on to report the rest.
    virtual void Fail(const std::string& pointer, std::string_view message) = 0;
};

// Maps references into a copied hierarchy to the copy's matching parts.
class CloneMap {
public:
    virtual ~CloneMap() = default;
    virtual SceneObject* Map(SceneObject* original) const = 0;
    virtual Component* Map(Component* original) const = 0;
};

// What goes with an unloading scene: its objects, their transforms and their components. Asked
// by address only, so it may be asked about parts already deleted.
class Departing {
public:
    virtual ~Departing() = default;
    virtual bool Has(const SceneObject* object) const = 0;
    virtual bool Has(const Transform* transform) const = 0;
    virtual bool Has(const Component* component) const = 0;
};

enum FieldFlags : std::uint32_t { NoFlags = 0, Required = 1 };

// The values a number field may take, both ends included: t.Field("_rate", &X::_rate, Range{0, 1}).
// A file giving a value outside is refused where it says it.
struct Range {
    double lo, hi;
};

struct FieldInfo {
    std::string name;
    bool required = false;
    std::function<void*(Component&)> address;
    void (*load)(void* member, const Json& value, FieldReader& reader, const std::string& pointer);
    void (*copy)(void* dst, const void* src, const CloneMap& map);
    Json (*dump)(const void* member);
    bool (*isSet)(const void* member);
    // Clears what the field refers to among the departing parts (null for fields that hold no
    // reference into a scene).
    void (*forget)(void* member, const Departing& departing) = nullptr;
    // A number field with a Range: its value (after loading) and the range.
    double (*number)(const void* member) = nullptr;
    Range range{0, 0};
};

struct MethodInfo {
    std::string name;
    std::function<void(Component&, const MessageArg&)> invoke;
};

class ComponentType {
public:
    const std::string& Name() const { return _name; }
    const ComponentType* Base() const { return _base; }
    bool IsAbstract() const { return !_factory; }
    bool IsA(const ComponentType& other) const {
        for (const ComponentType* t = this; t; t = t->_base)
            if (t == &other) return true;
        return false;
    }
    std::unique_ptr<Component> Create() const { return _factory(); }
    std::uint32_t Moments() const { return _moments; }
    std::span<const FieldInfo> OwnFields() const { return _fields; }
    // Base types' fields first, then this type's.
    void AllFields(std::vector<const FieldInfo*>& out) const;
    const FieldInfo* FindField(std::string_view name) const;
    // The most derived type's method of that name.
    const MethodInfo* FindMethod(std::string_view name) const;
    const std::function<Json()>& Statics() const { return _statics; }

private:
    template <class T>
    friend class TypeBuilder;
    friend class Registry;
    std::string _name;
    const ComponentType* _base = nullptr;
    std::function<std::unique_ptr<Component>()> _factory;
    std::uint32_t _moments = 0;
    std::vector<FieldInfo> _fields;
    std::vector<MethodInfo> _methods;
    std::function<Json()> _statics;
};

class Registry {
public:
    static const ComponentType* Find(std::string_view name);
    // Every registered type, in name order.
    static std::vector<const ComponentType*> All();

    template <class T>
    static const ComponentType& Declare(const char* name);

private:
    friend class Component;
    static ComponentType& NewType(const char* name);
};

template <class T>
T* Cast(Component* c);
template <class T>
const T* Cast(const Component* c);

// The path of an object (or a component's object) for dumps, or null.
Json PathOrNull(const SceneObject* object);
Json PathOrNull(const Component* component);

// ---- field codecs --------------------------------------------------------------------------

template <class M, class Enable = void>
struct FieldCodec;

namespace detail {
void LoadFloat(float& m, const Json& v, FieldReader& r, const std::string& p);
void LoadInt(std::int32_t& m, const Json& v, FieldReader& r, const std::string& p);
void LoadBool(bool& m, const Json& v, FieldReader& r, const std::string& p);
void LoadString(std::string& m, const Json& v, FieldReader& r, const std::string& p);
void LoadVector(float* m, int n, const Json& v, FieldReader& r, const std::string& p);
void LoadQuaternion(Quaternion& m, const Json& v, FieldReader& r, const std::string& p);
void LoadColor(Color& m, const Json& v, FieldReader& r, const std::string& p);
void LoadLayerMask(LayerMask& m, const Json& v, FieldReader& r, const std::string& p);
void LoadEnum(int& m, std::span<const std::string_view> names, const Json& v, FieldReader& r,
              const std::string& p);
Transform* ObjectTransform(SceneObject* o);
Asset* LoadAsset(std::string_view kind, const Json& v, FieldReader& r, const std::string& p);
}  // namespace detail

template <>
struct FieldCodec<float> {
    static void Load(float& m, const Json& v, FieldReader& r, const std::string& p) { detail::LoadFloat(m, v, r, p); }
    static void Copy(float& d, const float& s, const CloneMap&) { d = s; }
    static Json Dump(const float& m) { return m; }
    static bool IsSet(const float&) { return true; }
};
template <>
struct FieldCodec<std::int32_t> {
    static void Load(std::int32_t& m, const Json& v, FieldReader& r, const std::string& p) { detail::LoadInt(m, v, r, p); }
    static void Copy(std::int32_t& d, const std::int32_t& s, const CloneMap&) { d = s; }
    static Json Dump(const std::int32_t& m) { return m; }
    static bool IsSet(const std::int32_t&) { return true; }
};
template <>
struct FieldCodec<bool> {
    static void Load(bool& m, const Json& v, FieldReader& r, const std::string& p) { detail::LoadBool(m, v, r, p); }
    static void Copy(bool& d, const bool& s, const CloneMap&) { d = s; }
    static Json Dump(const bool& m) { return m; }
    static bool IsSet(const bool&) { return true; }
};
template <>
struct FieldCodec<std::string> {
    static void Load(std::string& m, const Json& v, FieldReader& r, const std::string& p) { detail::LoadString(m, v, r, p); }
    static void Copy(std::string& d, const std::string& s, const CloneMap&) { d = s; }
    static Json Dump(const std::string& m) { return m; }
    static bool IsSet(const std::string&) { return true; }
};
template <int N>
struct VectorCodec {
    using V = glm::vec<N, float, glm::defaultp>;
    static void Load(V& m, const Json& v, FieldReader& r, const std::string& p) { detail::LoadVector(&m[0], N, v, r, p); }
    static void Copy(V& d, const V& s, const CloneMap&) { d = s; }
    static Json Dump(const V& m) {
        Json a = Json::array();
        for (int i = 0; i < N; ++i) a.push_back(m[i]);
        return a;
    }
    static bool IsSet(const V&) { return true; }
};
template <>
struct FieldCodec<Vector2> : VectorCodec<2> {};
template <>
struct FieldCodec<Vector3> : VectorCodec<3> {};
template <>
struct FieldCodec<Vector4> : VectorCodec<4> {};
template <>
struct FieldCodec<Quaternion> {
    static void Load(Quaternion& m, const Json& v, FieldReader& r, const std::string& p) { detail::LoadQuaternion(m, v, r, p); }
    static void Copy(Quaternion& d, const Quaternion& s, const CloneMap&) { d = s; }
    static Json Dump(const Quaternion& m) { return Json::array({m.x, m.y, m.z, m.w}); }
    static bool IsSet(const Quaternion&) { return true; }
};
template <>
struct FieldCodec<Color> {
    static void Load(Color& m, const Json& v, FieldReader& r, const std::string& p) { detail::LoadColor(m, v, r, p); }
    static void Copy(Color& d, const Color& s, const CloneMap&) { d = s; }
    static Json Dump(const Color& m) { return Json::array({m.r, m.g, m.b, m.a}); }
    static bool IsSet(const Color&) { return true; }
};
template <>
struct FieldCodec<LayerMask> {
    static void Load(LayerMask& m, const Json& v, FieldReader& r, const std::string& p) { detail::LoadLayerMask(m, v, r, p); }
    static void Copy(LayerMask& d, const LayerMask& s, const CloneMap&) { d = s; }
    static Json Dump(const LayerMask& m) { return m.value; }
    static bool IsSet(const LayerMask&) { return true; }
};
// Enums: a type opts in with an ADL-found `std::span<const std::string_view> EnumNames(E)` whose
// entries are the names of the values 0, 1, 2, ...; files may give the name or the number.
template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static void Load(E& m, const Json& v, FieldReader& r, const std::string& p) {
        int value = static_cast<int>(m);
        detail::LoadEnum(value, EnumNames(E{}), v, r, p);
        m = static_cast<E>(value);
    }
    static void Copy(E& d, const E& s, const CloneMap&) { d = s; }
    static Json Dump(const E& m) {
        auto names = EnumNames(E{});
        auto i = static_cast<std::size_t>(m);
        return i < names.size() ? Json(std::string(names[i])) : Json(static_cast<int>(m));
    }
    static bool IsSet(const E&) { return true; }
};
template <>
struct FieldCodec<SceneObject*> {
    static void Load(SceneObject*& m, const Json& v, FieldReader& r, const std::string& p) {
        m = v.is_null() ? nullptr : r.ResolveObject(v, p);
    }
    static void Copy(SceneObject*& d, SceneObject* const& s, const CloneMap& map) { d = map.Map(s); }
    static Json Dump(SceneObject* const& m) { return PathOrNull(m); }
    static bool IsSet(SceneObject* const& m) { return m != nullptr; }
    static void Forget(SceneObject*& m, const Departing& d) {
        if (m && d.Has(m)) m = nullptr;
    }
};
template <>
struct FieldCodec<Transform*> {
    static void Load(Transform*& m, const Json& v, FieldReader& r, const std::string& p) {
        m = v.is_null() ? nullptr : detail::ObjectTransform(r.ResolveObject(v, p));
    }
    static void Copy(Transform*& d, Transform* const& s, const CloneMap& map) {
        d = s ? detail::ObjectTransform(map.Map(&s->Object())) : nullptr;
    }
    static Json Dump(Transform* const& m) { return PathOrNull(m ? &m->Object() : nullptr); }
    static bool IsSet(Transform* const& m) { return m != nullptr; }
    static void Forget(Transform*& m, const Departing& d) {
        if (m && d.Has(m)) m = nullptr;
    }
};
template <class T>
struct FieldCodec<T*, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static void Load(T*& m, const Json& v, FieldReader& r, const std::string& p) {
        m = v.is_null() ? nullptr : Cast<T>(r.ResolveComponent(v, T::StaticType(), p));
    }
    static void Copy(T*& d, T* const& s, const CloneMap& map) { d = Cast<T>(map.Map(s)); }
    static Json Dump(T* const& m) { return PathOrNull(m); }
    static bool IsSet(T* const& m) { return m != nullptr; }
    static void Forget(T*& m, const Departing& d) {
        if (m && d.Has(static_cast<const Component*>(m))) m = nullptr;
    }
};
template <class T>
struct FieldCodec<T*, std::enable_if_t<std::is_base_of_v<Asset, T>>> {
    static void Load(T*& m, const Json& v, FieldReader& r, const std::string& p) {
        m = v.is_null() ? nullptr : static_cast<T*>(detail::LoadAsset(T::AssetKind, v, r, p));
    }
    static void Copy(T*& d, T* const& s, const CloneMap&) { d = s; }
    static Json Dump(T* const& m) { return m ? Json(m->AssetName()) : Json(nullptr); }
    static bool IsSet(T* const& m) { return m != nullptr; }
};
// A codec whose values can refer into a scene says so with a Forget.
template <class M>
concept ForgetsReferences = requires(M& m, const Departing& d) { FieldCodec<M>::Forget(m, d); };

template <class X>
struct FieldCodec<std::vector<X>> {
    static void Load(std::vector<X>& m, const Json& v, FieldReader& r, const std::string& p) {
        if (!v.is_array()) {
            r.Fail(p, "expected an array");
            return;
        }
        // Lists a designer fills by hand (clips, presents, spawn entries): a few dozen at most.
        constexpr std::size_t kMaxEntries = 4096;
        if (v.size() > kMaxEntries) {
            r.Fail(p, "at most " + std::to_string(kMaxEntries) + " entries");
            return;
        }
        m.clear();
        m.resize(v.size());
        for (std::size_t i = 0; i < v.size(); ++i)
            FieldCodec<X>::Load(m[i], v[i], r, p + "/" + std::to_string(i));
    }
    static void Copy(std::vector<X>& d, const std::vector<X>& s, const CloneMap& map) {
        d.resize(s.size());
        for (std::size_t i = 0; i < s.size(); ++i) FieldCodec<X>::Copy(d[i], s[i], map);
    }
    static Json Dump(const std::vector<X>& m) {
        Json a = Json::array();
        for (const X& x : m) a.push_back(FieldCodec<X>::Dump(x));
        return a;
    }
    // A required list needs at least one entry, and every entry set.
    static bool IsSet(const std::vector<X>& m) {
        if (m.empty()) return false;
        for (const X& x : m)
            if (!FieldCodec<X>::IsSet(x)) return false;
        return true;
    }
    // A list keeps only what stays: entries that referred to departing parts are removed.
    static void Forget(std::vector<X>& m, const Departing& d)
        requires ForgetsReferences<X>
    {
        if constexpr (std::is_pointer_v<X>) {
            std::erase_if(m, [&](X& x) {
                if (!x) return false;
                FieldCodec<X>::Forget(x, d);
                return x == nullptr;
            });
        } else {
            for (X& x : m) FieldCodec<X>::Forget(x, d);
        }
    }
};

// ---- type builder --------------------------------------------------------------------------

namespace detail {
template <class T, class A>
void CallWithArg(T& self, void (T::*fn)(A), const MessageArg& arg) {
    using D = std::decay_t<A>;
    if constexpr (std::is_same_v<D, float>) (self.*fn)(arg.number);
    else if constexpr (std::is_same_v<D, int>) (self.*fn)(static_cast<int>(arg.number));
    else if constexpr (std::is_same_v<D, bool>) (self.*fn)(arg.number != 0);
    else if constexpr (std::is_same_v<D, std::string_view>) (self.*fn)(arg.text);
    else if constexpr (std::is_same_v<D, std::string>) (self.*fn)(std::string(arg.text));
    else static_assert(sizeof(T) == 0, "methods by name take no argument, a number or a text");
}
}  // namespace detail

template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(ComponentType& type) : _type(type) {}

    template <class M, class C>
    TypeBuilder& Field(std::string name, M C::*member, Range range, std::uint32_t flags = NoFlags) {
        static_assert(std::is_same_v<M, float> || std::is_same_v<M, std::int32_t>, "ranges are for numbers");
        Field(std::move(name), member, flags);
        _type._fields.back().number = [](const void* m) { return static_cast<double>(*static_cast<const M*>(m)); };
        _type._fields.back().range = range;
        return *this;
    }

    template <class M, class C>
    TypeBuilder& Field(std::string name, M C::*member, std::uint32_t flags = NoFlags) {
        static_assert(std::is_base_of_v<C, T>);
        FieldInfo f;
        f.name = std::move(name);
        f.required = (flags & Required) != 0;
        f.address = [member](Component& c) -> void* { return &(static_cast<T&>(c).*member); };
        f.load = [](void* m, const Json& v, FieldReader& r, const std::string& p) {
            FieldCodec<M>::Load(*static_cast<M*>(m), v, r, p);
        };
        f.copy = [](void* d, const void* s, const CloneMap& map) {
            FieldCodec<M>::Copy(*static_cast<M*>(d), *static_cast<const M*>(s), map);
        };
        f.dump = [](const void* m) { return FieldCodec<M>::Dump(*static_cast<const M*>(m)); };
        f.isSet = [](const void* m) { return FieldCodec<M>::IsSet(*static_cast<const M*>(m)); };
        if constexpr (ForgetsReferences<M>)
            f.forget = [](void* m, const Departing& d) { FieldCodec<M>::Forget(*static_cast<M*>(m), d); };
        _type._fields.push_back(std::move(f));
        return *this;
    }

    template <class C>
    TypeBuilder& Method(std::string name, void (C::*fn)()) {
        static_assert(std::is_base_of_v<C, T>);
        _type._methods.push_back({std::move(name), [fn](Component& c, const MessageArg&) {
                                      (static_cast<T&>(c).*fn)();
                                  }});
        return *this;
    }
    template <class C, class A>
    TypeBuilder& Method(std::string name, void (C::*fn)(A)) {
        static_assert(std::is_base_of_v<C, T>);
        _type._methods.push_back({std::move(name), [fn](Component& c, const MessageArg& a) {
                                      T& self = static_cast<T&>(c);
                                      detail::CallWithArg<C, A>(self, fn, a);
                                  }});
        return *this;
    }

    TypeBuilder& Statics(std::function<Json()> dump) {
        _type._statics = std::move(dump);
        return *this;
    }

private:
    ComponentType& _type;
};

template <class T>
const ComponentType& Registry::Declare(const char* name) {
    ComponentType& type = NewType(name);
    if constexpr (!std::is_void_v<typename T::Base>) type._base = &T::Base::StaticType();
    if constexpr (!std::is_abstract_v<T>)
        type._factory = [] { return std::unique_ptr<Component>(new T()); };
    type._moments = T::DetectMoments();
    TypeBuilder<T> builder(type);
    T::Describe(builder);
    return type;
}

template <class T>
T* Cast(Component* c) {
    if (!c) return nullptr;
    if constexpr (std::is_same_v<T, Component>) return c;
    else return c->Type().IsA(T::StaticType()) ? static_cast<T*>(c) : nullptr;
}
template <class T>
const T* Cast(const Component* c) {
    return Cast<T>(const_cast<Component*>(c));
}

// ---- SceneObject templates (need Cast) -----------------------------------------------------

template <class T>
T* SceneObject::GetComponent() const {
    for (Component* c : _componentView)
        if (T* t = Cast<T>(c)) return t;
    return nullptr;
}
template <class T>
void SceneObject::GetComponents(std::vector<T*>& out) const {
    for (Component* c : _componentView)
        if (T* t = Cast<T>(c)) out.push_back(t);
}
template <class T>
T* SceneObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !_activeInHierarchy && !_isTemplate) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (Transform* child : _transform.Children()) {
        SceneObject& o = child->Object();
        if (T* t = o.GetComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
}
template <class T>
void SceneObject::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !_activeInHierarchy && !_isTemplate) return;
    GetComponents(out);
    for (Transform* child : _transform.Children())
        child->Object().GetComponentsInChildren(out, includeInactive);
}
template <class T>
T* SceneObject::GetComponentInParent(bool includeInactive) const {
    for (const Transform* t = &_transform; t; t = t->Parent()) {
        const SceneObject& o = t->Object();
        if (!includeInactive && !o._activeInHierarchy && !o._isTemplate) continue;
        if (T* c = o.GetComponent<T>()) return c;
    }
    return nullptr;
}
template <class T>
T* SceneObject::AddComponent() {
    return static_cast<T*>(&AddComponent(T::StaticType()));
}

}  // namespace engine

#define SNOWBOUND_REGISTER(TypeName)                                                       \
    const ::engine::ComponentType& TypeName::StaticType() {                                \
        static const ::engine::ComponentType& type =                                       \
            ::engine::Registry::Declare<TypeName>(#TypeName);                              \
        return type;                                                                       \
    }                                                                                      \
    namespace {                                                                            \
    [[maybe_unused]] const bool snowbound_registered_##TypeName =                         \
        (TypeName::StaticType(), true);                                                    \
    }                                                                                      \
    void TypeName::Describe([[maybe_unused]] ::engine::TypeBuilder<TypeName>& t)

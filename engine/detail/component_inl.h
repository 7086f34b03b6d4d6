// The template bodies behind engine/registry.h and engine/scene_object.h: the field codecs, the
// type builder, registration, Cast and SceneObject's component look-ups. Included once, at the end
// of engine/component.h (they need Component complete); include engine/component.h, never this.
#pragma once

#include <concepts>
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
#include "engine/math.h"
#include "engine/registry.h"
#include "engine/scene_object.h"

namespace engine {

namespace detail {
// The codecs below forward to these plain functions, so the parsing is not stamped out again for
// each template. `m` is the member to fill and `p` the path that problems are reported under.
void LoadFloat(float& m, const Json& v, FieldReader& r, const std::string& p);
void LoadInt(std::int32_t& m, const Json& v, FieldReader& r, const std::string& p);
void LoadBool(bool& m, const Json& v, FieldReader& r, const std::string& p);
void LoadString(std::string& m, const Json& v, FieldReader& r, const std::string& p);
// Takes the first of `n` consecutive floats, so one body serves Vector2, Vector3 and Vector4; `m`
// must have room for all `n`.
void LoadVector(float* m, int n, const Json& v, FieldReader& r, const std::string& p);
void LoadQuaternion(Quaternion& m, const Json& v, FieldReader& r, const std::string& p);
void LoadColor(Color& m, const Json& v, FieldReader& r, const std::string& p);
void LoadLayerMask(LayerMask& m, const Json& v, FieldReader& r, const std::string& p);
// Works on an int so that one body serves every enum type; `names[i]` is the name of value i.
void LoadEnum(int& m, std::span<const std::string_view> names, const Json& v, FieldReader& r,
              const std::string& p);
// Lets the Transform codec resolve and clone references by owning object, then step from that
// object to its transform.
Transform* ObjectTransform(SceneObject* o);
// A registration that cannot stand (a rule naming an unknown field): reported and fatal at start.
[[noreturn]] void RegistrationFault(const std::string& type, std::string_view field, std::string_view what);
// `Ordered` passes the type as built so far, so a field added later in `Describe` is not yet in it
// at the time of the call.
FieldRule OrderRule(const ComponentType& type, std::string_view first, std::string_view second, Order order);
// The result comes back as a plain Asset and the codec casts it to its own type without a check,
// so it must be of the kind asked for.
Asset* LoadAsset(std::string_view kind, const Json& v, FieldReader& r, const std::string& p);
}  // namespace detail

// The pattern for every codec: `Load` reads a file value, `Copy` fills a clone, `Dump` gives the
// JSON form and `IsSet` tells whether a required field has been given something. A number has no
// unset state, so 0 counts as set. `Numbers` is optional and is what allows a Range on the field.
template <>
struct FieldCodec<float> {
    static void Load(float& m, const Json& v, FieldReader& r, const std::string& p) { detail::LoadFloat(m, v, r, p); }
    static void Copy(float& d, const float& s, const CloneMap&) { d = s; }
    static Json Dump(const float& m) { return m; }
    static bool IsSet(const float&) { return true; }
    // The comma operator stores the value first and then returns 1, the count of numbers written.
    static int Numbers(const float& m, double* out) { return out[0] = m, 1; }
};
template <>
struct FieldCodec<std::int32_t> {
    static void Load(std::int32_t& m, const Json& v, FieldReader& r, const std::string& p) { detail::LoadInt(m, v, r, p); }
    static void Copy(std::int32_t& d, const std::int32_t& s, const CloneMap&) { d = s; }
    static Json Dump(const std::int32_t& m) { return m; }
    static bool IsSet(const std::int32_t&) { return true; }
    static int Numbers(const std::int32_t& m, double* out) { return out[0] = m, 1; }
};
// There is no `Numbers` here, so registering a bool with a Range stops at the static_assert in
// `Field`.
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
    // An empty text counts as set too, so marking a string field Required does not by itself
    // demand any characters.
    static bool IsSet(const std::string&) { return true; }
};
// Shared by the three vector sizes through inheritance. `Load` passes `&m[0]`, which relies on the
// components lying next to each other in memory.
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
    // Writes one number per component, so the caller's buffer needs N places: a Vector3 fills
    // `out[0]` to `out[2]` and returns 3.
    static int Numbers(const V& m, double* out) {
        for (int i = 0; i < N; ++i) out[i] = m[i];
        return N;
    }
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
    // The order is spelled out as x, y, z, w, so the file form does not depend on how the math
    // library stores or constructs a quaternion.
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
        // Starts from the member's present value, so whenever `LoadEnum` leaves `value` alone the
        // member is written back unchanged.
        int value = static_cast<int>(m);
        detail::LoadEnum(value, EnumNames(E{}), v, r, p);
        m = static_cast<E>(value);
    }
    static void Copy(E& d, const E& s, const CloneMap&) { d = s; }
    static Json Dump(const E& m) {
        auto names = EnumNames(E{});
        auto i = static_cast<std::size_t>(m);
        // With three names, value 1 is written as `names[1]`, while value 7 has no name and is
        // written as the number 7. A negative value becomes a huge index in the unsigned cast and
        // so is written as a number as well.
        return i < names.size() ? Json(std::string(names[i])) : Json(static_cast<int>(m));
    }
    static bool IsSet(const E&) { return true; }
};
template <>
struct FieldCodec<SceneObject*> {
    static void Load(SceneObject*& m, const Json& v, FieldReader& r, const std::string& p) {
        m = v.is_null() ? nullptr : r.ResolveObject(v, p);
    }
    // The reference goes through the clone map; a plain pointer copy would leave the clone's field
    // aimed at the source's own objects.
    static void Copy(SceneObject*& d, SceneObject* const& s, const CloneMap& map) { d = map.Map(s); }
    static Json Dump(SceneObject* const& m) { return PathOrNull(m); }
    static bool IsSet(SceneObject* const& m) { return m != nullptr; }
    static const SceneObject* Referent(SceneObject* const& m) { return m; }
    // Clears the reference only when its target is among the departing parts, so it does not
    // dangle once they are gone; other references stay as they are.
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
        // Maps the owning object and takes the transform of the result. An unset source is handled
        // first, since `s->Object()` needs a real transform.
        d = s ? detail::ObjectTransform(map.Map(&s->Object())) : nullptr;
    }
    static Json Dump(Transform* const& m) { return PathOrNull(m ? &m->Object() : nullptr); }
    static bool IsSet(Transform* const& m) { return m != nullptr; }
    static const SceneObject* Referent(Transform* const& m) { return m ? &m->Object() : nullptr; }
    static void Forget(Transform*& m, const Departing& d) {
        if (m && d.Has(m)) m = nullptr;
    }
};
// Covers pointers to any component class. `std::is_base_of_v` needs T to be complete, so the file
// that registers such a field must include T's header, not just forward-declare it.
template <class T>
struct FieldCodec<T*, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static void Load(T*& m, const Json& v, FieldReader& r, const std::string& p) {
        // The wanted type goes along with the reference, and the checked Cast turns a component of
        // another type into nullptr instead of a wrongly typed pointer.
        m = v.is_null() ? nullptr : Cast<T>(r.ResolveComponent(v, T::StaticType(), p));
    }
    static void Copy(T*& d, T* const& s, const CloneMap& map) { d = Cast<T>(map.Map(s)); }
    static Json Dump(T* const& m) { return PathOrNull(m); }
    static bool IsSet(T* const& m) { return m != nullptr; }
    static const SceneObject* Referent(T* const& m) { return m ? &m->Object() : nullptr; }
    static void Forget(T*& m, const Departing& d) {
        if (m && d.Has(static_cast<const Component*>(m))) m = nullptr;
    }
};
// Assets are shared: a clone points at the same asset as its source, and the dump holds just the
// asset's name. With no `Forget` or `Referent`, these fields take no part when scene objects
// depart, and `Needs` cannot be used on them.
template <class T>
struct FieldCodec<T*, std::enable_if_t<std::is_base_of_v<Asset, T>>> {
    static void Load(T*& m, const Json& v, FieldReader& r, const std::string& p) {
        m = v.is_null() ? nullptr : static_cast<T*>(detail::LoadAsset(T::AssetKind, v, r, p));
    }
    static void Copy(T*& d, T* const& s, const CloneMap&) { d = s; }
    static Json Dump(T* const& m) { return m ? Json(m->AssetName()) : Json(nullptr); }
    static bool IsSet(T* const& m) { return m != nullptr; }
};
// A codec whose values are numbers (at most 4) gives them for a field's Range.
template <class M>
concept HasNumbers = requires(const M& m, double* out) { { FieldCodec<M>::Numbers(m, out) } -> std::same_as<int>; };
// A codec whose values can refer into a scene says so with a Forget.
template <class M>
concept ForgetsReferences = requires(M& m, const Departing& d) { FieldCodec<M>::Forget(m, d); };
// A codec whose values refer to objects (in the file or templates) names the object with Referent.
template <class M>
concept RefersToObjects = requires(const M& m) { FieldCodec<M>::Referent(m); };

// Applies the entry type's codec to each element, so lists of numbers, enums, references or
// further lists work alike. `std::vector<bool>` does not fit, because its elements are proxies
// that cannot bind to the `bool&` that `Load` takes.
template <class X>
struct FieldCodec<std::vector<X>> {
    static void Load(std::vector<X>& m, const Json& v, FieldReader& r, const std::string& p) {
        if (!v.is_array()) {
            r.Fail(p, "expected an array");
            return;
        }
        // Lists a designer fills by hand (clips, presents, spawn entries): a few dozen at most.
        constexpr std::size_t kMaxEntries = 4096;
        // Checked before the resize, so an oversized list costs no allocation here and the member
        // keeps its earlier entries.
        if (v.size() > kMaxEntries) {
            r.Fail(p, "at most " + std::to_string(kMaxEntries) + " entries");
            return;
        }
        // Clearing first makes every entry start from its default value; resizing alone would let
        // old entries show through wherever loading an entry leaves it untouched.
        m.clear();
        m.resize(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            // Code walks a list of references without asking about holes: there are none.
            if constexpr (std::is_pointer_v<X>) {
                if (v[i].is_null()) {
                    r.Fail(p + "/" + std::to_string(i), "a list entry cannot be null");
                    // The entry stays null and loading moves on, so later entries are still read
                    // and can report their own problems. Paths get the index appended: "clips"
                    // with i = 2 gives "clips/2".
                    continue;
                }
            }
            FieldCodec<X>::Load(m[i], v[i], r, p + "/" + std::to_string(i));
        }
    }
    static void Copy(std::vector<X>& d, const std::vector<X>& s, const CloneMap& map) {
        // Matches the source's length, dropping surplus entries; each entry then goes through its
        // codec so that references in the list are mapped like single ones.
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
        // A list of two objects with one null entry is not set, whereas a list holding the single
        // number 0 is.
        if (m.empty()) return false;
        for (const X& x : m)
            if (!FieldCodec<X>::IsSet(x)) return false;
        return true;
    }
    // Appends one element per entry without clearing `out`. An unset entry adds nullptr, so
    // whoever reads the list must expect nulls.
    static void Referents(const std::vector<X>& m, std::vector<const SceneObject*>& out)
        requires RefersToObjects<X>
    {
        for (const X& x : m) out.push_back(FieldCodec<X>::Referent(x));
    }
    // A list keeps only what stays: entries that referred to departing parts are removed.
    static void Forget(std::vector<X>& m, const Departing& d)
        requires ForgetsReferences<X>
    {
        if constexpr (std::is_pointer_v<X>) {
            std::erase_if(m, [&](X& x) {
                // An entry that was null beforehand did not refer to a departing part, so it
                // stays. From {A, null, B} with B departing, {A, null} remains.
                if (!x) return false;
                FieldCodec<X>::Forget(x, d);
                return x == nullptr;
            });
        } else {
            // Entries that are not pointers themselves, such as inner lists, are cleaned in place;
            // the outer list keeps its length.
            for (X& x : m) FieldCodec<X>::Forget(x, d);
        }
    }
};

// ---- type builder --------------------------------------------------------------------------

namespace detail {
// Picks the part of the message that suits the method's parameter. Decaying A first makes `const
// std::string&` and `std::string` match the same branch. An unsupported parameter type fails to
// compile when the method is registered. A `std::string_view` parameter refers to the message's
// own text, so a method must copy it to keep it after the call.
template <class T, class A>
void CallWithArg(T& self, void (T::*fn)(A), const MessageArg& arg) {
    using D = std::decay_t<A>;
    // A number of 2.7 arrives as 2.7 in a float parameter, as 2 in an int one (the fraction is cut
    // off) and as true in a bool one.
    if constexpr (std::is_same_v<D, float>) (self.*fn)(arg.number);
    else if constexpr (std::is_same_v<D, int>) (self.*fn)(static_cast<int>(arg.number));
    else if constexpr (std::is_same_v<D, bool>) (self.*fn)(arg.number != 0);
    else if constexpr (std::is_same_v<D, std::string_view>) (self.*fn)(arg.text);
    else if constexpr (std::is_same_v<D, std::string>) (self.*fn)(std::string(arg.text));
    else static_assert(sizeof(T) == 0, "methods by name take no argument, a number or a text");
}
}  // namespace detail

// Registers through the plain `Field` first, then adds the range to the entry just appended, which
// is why `back()` is the right one.
template <class T>
template <class M, class C>
TypeBuilder<T>& TypeBuilder<T>::Field(std::string name, M C::*member, Range range, std::uint32_t flags) {
    static_assert(HasNumbers<M>, "ranges are for numbers and vectors");
    Field(std::move(name), member, flags);
    _type._fields.back().numbers = [](const void* m, double* out) { return FieldCodec<M>::Numbers(*static_cast<const M*>(m), out); };
    _type._fields.back().range = range;
    return *this;
}

// Applies to the field added last, so it must be chained after that `Field` call; with no field
// registered yet there is no `back()` to refer to.
template <class T>
template <class... Needed>
TypeBuilder<T>& TypeBuilder<T>::Needs() {
    static_assert(sizeof...(Needed) > 0 && (std::is_base_of_v<Component, Needed> && ...));
    FieldInfo& f = _type._fields.back();
    // `objects` is filled only when the codec has `Referent` or `Referents`, so `Needs` after a
    // float field, for instance, ends the launch.
    if (!f.objects) detail::RegistrationFault(_type.Name(), f.name, "refers to no objects: Needs does not apply");
    (f.needs.push_back(Needed::StaticType().Name()), ...);
    return *this;
}

// The same by registered name, for types whose class is not visible where the field is described.
// The names are not checked against the registry at this point.
template <class T>
TypeBuilder<T>& TypeBuilder<T>::Needs(std::initializer_list<std::string_view> typeNames) {
    FieldInfo& f = _type._fields.back();
    if (!f.objects) detail::RegistrationFault(_type.Name(), f.name, "refers to no objects: Needs does not apply");
    for (std::string_view name : typeNames) f.needs.emplace_back(name);
    return *this;
}

template <class T>
TypeBuilder<T>& TypeBuilder<T>::Ordered(std::string_view first, std::string_view second, Order order) {
    _type._rules.push_back(detail::OrderRule(_type, first, second, order));
    return *this;
}

// Wraps a check on T so that it can be stored with the rules of all types. The cast inside is
// unchecked, so the rule may be run only on a T or a type derived from it.
template <class T>
TypeBuilder<T>& TypeBuilder<T>::Rule(std::string field, std::function<std::string(const T&)> check) {
    _type._rules.push_back({std::move(field), [check = std::move(check)](const Component& c) {
                                return check(static_cast<const T&>(c));
                            }});
    return *this;
}

// Turns a typed member into a set of functions on `void*`, so that the engine can handle fields
// without knowing their types. Each function casts back to M, so it must be given a pointer
// obtained from this same entry's `address`, or another M. The member may belong to a base class
// of T.
template <class T>
template <class M, class C>
TypeBuilder<T>& TypeBuilder<T>::Field(std::string name, M C::*member, std::uint32_t flags) {
    static_assert(std::is_base_of_v<C, T>);
    FieldInfo f;
    f.name = std::move(name);
    f.required = (flags & Required) != 0;
    // Goes to T before applying the member pointer, so the offset is right for inherited members
    // as well. The component must really be a T.
    f.address = [member](Component& c) -> void* { return &(static_cast<T&>(c).*member); };
    f.load = [](void* m, const Json& v, FieldReader& r, const std::string& p) {
        FieldCodec<M>::Load(*static_cast<M*>(m), v, r, p);
    };
    f.copy = [](void* d, const void* s, const CloneMap& map) {
        FieldCodec<M>::Copy(*static_cast<M*>(d), *static_cast<const M*>(s), map);
    };
    f.dump = [](const void* m) { return FieldCodec<M>::Dump(*static_cast<const M*>(m)); };
    f.isSet = [](const void* m) { return FieldCodec<M>::IsSet(*static_cast<const M*>(m)); };
    if constexpr (std::is_enum_v<M>) f.enumNames = EnumNames(M{});
    // For plain values `forget` stays empty, so callers have to test it before calling.
    if constexpr (ForgetsReferences<M>)
        f.forget = [](void* m, const Departing& d) { FieldCodec<M>::Forget(*static_cast<M*>(m), d); };
    // A single reference adds exactly one element, nullptr when unset; a list adds one per entry.
    // For other fields `objects` stays empty, which is what `Needs` tests.
    if constexpr (RefersToObjects<M>)
        f.objects = [](const void* m, std::vector<const SceneObject*>& out) {
            out.push_back(FieldCodec<M>::Referent(*static_cast<const M*>(m)));
        };
    else if constexpr (requires(const M& m, std::vector<const SceneObject*>& out) { FieldCodec<M>::Referents(m, out); })
        f.objects = [](const void* m, std::vector<const SceneObject*>& out) {
            FieldCodec<M>::Referents(*static_cast<const M*>(m), out);
        };
    _type._fields.push_back(std::move(f));
    return *this;
}

// The message's argument is ignored, so a method without parameters can also be called by a
// message that carries one.
template <class T>
template <class C>
TypeBuilder<T>& TypeBuilder<T>::Method(std::string name, void (C::*fn)()) {
    static_assert(std::is_base_of_v<C, T>);
    _type._methods.push_back({std::move(name), [fn](Component& c, const MessageArg&) {
                                  (static_cast<T&>(c).*fn)();
                              }});
    return *this;
}

// A is deduced from the method's signature, so registration needs no type named by hand. Calling
// through the member pointer keeps virtual dispatch: an override in a derived class is the one
// that runs.
template <class T>
template <class C, class A>
TypeBuilder<T>& TypeBuilder<T>::Method(std::string name, void (C::*fn)(A)) {
    static_assert(std::is_base_of_v<C, T>);
    _type._methods.push_back({std::move(name), [fn](Component& c, const MessageArg& a) {
                                  T& self = static_cast<T&>(c);
                                  detail::CallWithArg<C, A>(self, fn, a);
                              }});
    return *this;
}

// Creates the type's record, links its base, then lets `Describe` fill in fields, methods and
// rules through the builder. The base chain ends at Component, whose `Base` is void.
template <class T>
const ComponentType& Registry::Declare(const char* name, const char* file) {
    ComponentType& type = NewType(name, file);
    if constexpr (!std::is_void_v<typename T::Base>) type._base = &T::Base::StaticType();
    // An abstract class gets no factory, as `new T()` would not compile for it; it can still serve
    // as a registered base.
    if constexpr (!std::is_abstract_v<T>)
        type._factory = [] { return std::unique_ptr<Component>(new T()); };
    // Overrides from classes in between count too: if a base other than Component overrides
    // `Update`, `&T::Update` has that base's member type and the moment is recorded for T as well.
    type._moments = T::DetectMoments();
    TypeBuilder<T> builder(type);
    T::Describe(builder);
    return type;
}

// A checked downcast that asks the registered types instead of using `dynamic_cast`; null or a
// mismatch gives nullptr. T needs its own SNOWBOUND_COMPONENT: otherwise it would inherit
// `StaticType`, and the check would accept any object of its base type.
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
    // The first match in view order wins, and a component derived from T matches too.
    for (Component* c : _componentView)
        if (T* t = Cast<T>(c)) return t;
    return nullptr;
}
// Adds to `out` without clearing it, which lets `GetComponentsInChildren` gather a whole subtree
// into one list.
template <class T>
void SceneObject::GetComponents(std::vector<T*>& out) const {
    for (Component* c : _componentView)
        if (T* t = Cast<T>(c)) out.push_back(t);
}
// Searches this object first, then depth first: the whole subtree of the first child comes before
// the second child. An inactive object ends the search of its branch unless `includeInactive` is
// set; templates are searched as if they were active.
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
// The same walk and the same activity test, but it collects every match, parents ahead of their
// children.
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
        // An inactive object is passed over but the walk goes on upwards, since an ancestor can be
        // active while this object is not.
        if (!includeInactive && !o._activeInHierarchy && !o._isTemplate) continue;
        if (T* c = o.GetComponent<T>()) return c;
    }
    return nullptr;
}
// The overload taking a type does the work. The cast back relies on the created component being
// exactly the type registered for T.
template <class T>
T* SceneObject::AddComponent() {
    return static_cast<T*>(&AddComponent(T::StaticType()));
}

}  // namespace engine

// The type registry: every component type's name, base, factory, designer-set fields, methods
// callable by name and static state. It builds objects from files, copies them with reference
// remapping, dumps them, and checks assets. This header declares; the field codecs (how each
// member type is loaded, copied, dumped and checked) and the template bodies are in
// engine/detail/component_inl.h, which engine/component.h includes at its end.
//
//     SNOWBOUND_REGISTER(Player) {
//         SNOWBOUND_FIELD(_coolDownBeforeFiring);
//         SNOWBOUND_FIELD(_snowBallPrefab, engine::Required);
//         t.Method("EnableCanFire", &Player::EnableCanFire);
//         t.Statics([] { return nlohmann::json{{"_instance", engine::PathOrNull(_instance)}}; });
//     }
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets.h"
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
// For a vector field each coordinate must lie within. A file giving a value outside is refused
// where it says it.
struct Range {
    double lo, hi;
};

// How two number fields of one component must stand: Ordered("_min", "_max") keeps the first at
// or below the second, Ordered("_near", "_far", Strictly) below it.
enum class Order { NotAbove, Strictly };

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
    // A number or vector field with a Range: its coordinates (after loading, at most 4; the
    // count is returned) and the range.
    int (*numbers)(const void* member, double* out) = nullptr;
    Range range{0, 0};
    // The objects the field refers to, one per reference it holds (null where it holds none):
    // set for fields that refer to objects or components, checked against `needs`.
    void (*objects)(const void* member, std::vector<const SceneObject*>& out) = nullptr;
    // Names of the component types every object the field refers to must carry (what the field
    // is used for needs them: a pickup's template its pickup component and a collider).
    std::vector<std::string> needs;
    // An enum field's value names (for dumps of the registry and fuzzing dictionaries).
    std::span<const std::string_view> enumNames;
};

// A rule over a component's loaded fields as a whole (one field bounded by another, an index into
// the build order): an empty text when the values are sound, else what is wrong. The file is
// pointed at `field` where it sets it, else at the component's entry.
struct FieldRule {
    std::string field;
    std::function<std::string(const Component&)> check;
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
    // Base types' rules first, then this type's.
    void AllRules(std::vector<const FieldRule*>& out) const;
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
    std::vector<FieldRule> _rules;
    std::function<Json()> _statics;
};

class Registry {
public:
    static const ComponentType* Find(std::string_view name);
    // Every registered type, in name order.
    static std::vector<const ComponentType*> All();

    // `file` is where the type is registered (SNOWBOUND_REGISTER passes its own file).
    template <class T>
    static const ComponentType& Declare(const char* name, const char* file = "");
    // One line for each name that two types were registered under: a launch refuses to start
    // (Runtime's constructor throws it), since files could reach only one of them.
    static const std::vector<std::string>& Problems();

private:
    friend class Component;
    static ComponentType& NewType(const char* name, const char* file);
};

template <class T>
T* Cast(Component* c);
template <class T>
const T* Cast(const Component* c);

// The path of an object (or a component's object) for dumps, or null.
Json PathOrNull(const SceneObject* object);
Json PathOrNull(const Component* component);

// ---- field codecs (engine/detail/component_inl.h) ----------------------------------------

// How a member type is loaded, copied, dumped, checked (and, for references into a scene,
// forgotten when what it refers to departs).
template <class M, class Enable = void>
struct FieldCodec;

// ---- type builder ----------------------------------------------------------------------------

template <class T>
class TypeBuilder {
public:
    using Owner = T;
    explicit TypeBuilder(ComponentType& type) : _type(type) {}

    // A field by its name in files and its member; a number field may give the Range it takes.
    // Write SNOWBOUND_FIELD(_member) (below) where the name in files is the member's name.
    template <class M, class C>
    TypeBuilder& Field(std::string name, M C::*member, Range range, std::uint32_t flags = NoFlags);
    template <class M, class C>
    TypeBuilder& Field(std::string name, M C::*member, std::uint32_t flags = NoFlags);

    // The field just declared refers only to objects that carry components of these types:
    // SNOWBOUND_FIELD(_pinePrefabs, engine::Required).Needs<Pine, engine::Collider>();
    template <class... Needed>
    TypeBuilder& Needs();
    // The same by registered name, for a type its file may not include (a later layer); a name
    // no type is registered under is refused at the first check.
    TypeBuilder& Needs(std::initializer_list<std::string_view> typeNames);

    // Two number fields (declared with a Range) of this type or its bases in this order.
    TypeBuilder& Ordered(std::string_view first, std::string_view second, Order order = Order::NotAbove);
    // A rule of its own over the loaded component (see FieldRule).
    TypeBuilder& Rule(std::string field, std::function<std::string(const T&)> check);

    // A method callable by name (SendMessage, Invoke, buttons, animation events): no argument, or
    // a number or a text.
    template <class C>
    TypeBuilder& Method(std::string name, void (C::*fn)());
    template <class C, class A>
    TypeBuilder& Method(std::string name, void (C::*fn)(A));

    // The type's static state, for dumps.
    TypeBuilder& Statics(std::function<Json()> dump) {
        _type._statics = std::move(dump);
        return *this;
    }

private:
    ComponentType& _type;
};

}  // namespace engine

// Inside SNOWBOUND_REGISTER: a field whose name in files is its member's name, written once.
// SNOWBOUND_FIELD(_rate, engine::Range{0, 1}) is t.Field("_rate", &Type::_rate, engine::Range{0, 1}).
// A field whose name in files differs from its member (an old file name kept) is written out with
// t.Field and a comment saying why.
#define SNOWBOUND_FIELD(member, ...) \
    t.Field(#member, &std::remove_reference_t<decltype(t)>::Owner::member __VA_OPT__(, ) __VA_ARGS__)

#define SNOWBOUND_REGISTER(TypeName)                                                       \
    const ::engine::ComponentType& TypeName::StaticType() {                                \
        static const ::engine::ComponentType& type =                                       \
            ::engine::Registry::Declare<TypeName>(#TypeName, __FILE__);                    \
        return type;                                                                       \
    }                                                                                      \
    namespace {                                                                            \
    [[maybe_unused]] const bool snowbound_registered_##TypeName =                         \
        (TypeName::StaticType(), true);                                                    \
    }                                                                                      \
    void TypeName::Describe([[maybe_unused]] ::engine::TypeBuilder<TypeName>& t)

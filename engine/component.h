// The component base: the moments the engine calls, delayed calls by name, timed routines.
//
// A component type is declared with SNOWBOUND_COMPONENT(Type, Base) inside its class and
// registered with SNOWBOUND_REGISTER(Type) { ...fields and methods... } in its .cpp file (see
// engine/registry.h). Override moments as public or protected members; only the moments a type
// overrides cost anything.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "engine/registry.h"
#include "engine/routine.h"
#include "engine/scene_object.h"

namespace engine {

class Collider;
struct Collision;
template <class T>
class TypeBuilder;

class Component {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    using Base = void;
    static const ComponentType& StaticType();
    virtual const ComponentType& Type() const { return StaticType(); }

    SceneObject& Object() const { return *_object; }
    Transform& GetTransform() const { return _object->GetTransform(); }
    const std::string& Name() const { return _object->Name(); }
    bool CompareTag(std::string_view tag) const { return _object->CompareTag(tag); }

    // A disabled component gets no frame or physics step; it still gets created and destroyed.
    bool Enabled() const { return _enabled; }
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const { return _enabled && _object->ActiveInHierarchy(); }

    template <class T>
    T* GetComponent() const { return _object->GetComponent<T>(); }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        return _object->GetComponentInChildren<T>(includeInactive);
    }
    template <class T>
    T* GetComponentInParent() const { return _object->GetComponentInParent<T>(); }

    // Delayed calls: the registered method `method` of this component runs after `delay` seconds
    // of game time. They keep running while the object is inactive and end only when cancelled
    // or when the component is destroyed.
    void Invoke(std::string_view method, float delay);
    void CancelInvoke(std::string_view method);
    void CancelInvoke();
    bool IsInvoking(std::string_view method) const;

    // Timed routines, ended by StopRoutine, deactivation of the object, or destruction.
    RoutineId StartRoutine(Routine routine);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();

    // Moments. Game code overrides the ones it needs.
    virtual void Awake() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    virtual void OnBecameInvisible() {}
    virtual void OnBecameVisible() {}
    virtual void OnDestroy() {}
    // Active-and-enabled turned on / off. Engine components (bodies, renderers, sources) use
    // these to join or leave their world.
    virtual void OnEnable() {}
    virtual void OnDisable() {}

    std::uint32_t Moments() const { return _moments; }
    bool HasStarted() const { return _started; }

    // While the game is paused (Time::Paused) only components that run while paused get their
    // frame moment and their next-frame routines (a pause overlay reading its keys).
    bool RunsWhilePaused() const { return _runsWhilePaused; }
    void SetRunsWhilePaused(bool runs) { _runsWhilePaused = runs; }

private:
    friend class SceneObject;
    friend class Scene;
    SceneObject* _object = nullptr;
    std::uint32_t _moments = 0;
    bool _enabled = true;
    bool _awoken = false;
    bool _started = false;
    bool _liveEnabled = false;  // OnEnable has run without a matching OnDisable
    bool _destroyed = false;
    bool _runsWhilePaused = false;
};

}  // namespace engine

// Inside a component class: names its base, gives it its registered type, and records which
// moments it overrides (checked here, inside the class, so protected overrides are seen).
#define SNOWBOUND_COMPONENT(Self_, Base_)                                                     \
public:                                                                                         \
    using Base = Base_;                                                                      \
    static const ::engine::ComponentType& StaticType();                                         \
    const ::engine::ComponentType& Type() const override { return StaticType(); }               \
    static std::uint32_t DetectMoments() {                                                      \
        using C = ::engine::Component;                                                          \
        std::uint32_t m = 0;                                                                    \
        if (!std::is_same_v<decltype(&Self_::Awake), void (C::*)()>) m |= ::engine::MomentAwake; \
        if (!std::is_same_v<decltype(&Self_::Start), void (C::*)()>) m |= ::engine::MomentStart; \
        if (!std::is_same_v<decltype(&Self_::Update), void (C::*)()>)                            \
            m |= ::engine::MomentUpdate;                                                        \
        if (!std::is_same_v<decltype(&Self_::FixedUpdate), void (C::*)()>)                       \
            m |= ::engine::MomentFixedUpdate;                                                   \
        if (!std::is_same_v<decltype(&Self_::OnCollisionEnter),                                  \
                            void (C::*)(const ::engine::Collision&)>)                           \
            m |= ::engine::MomentCollisionEnter;                                                \
        if (!std::is_same_v<decltype(&Self_::OnTriggerEnter), void (C::*)(::engine::Collider&)>) \
            m |= ::engine::MomentTriggerEnter;                                                  \
        if (!std::is_same_v<decltype(&Self_::OnTriggerStay), void (C::*)(::engine::Collider&)>)  \
            m |= ::engine::MomentTriggerStay;                                                   \
        if (!std::is_same_v<decltype(&Self_::OnTriggerExit), void (C::*)(::engine::Collider&)>)  \
            m |= ::engine::MomentTriggerExit;                                                   \
        if (!std::is_same_v<decltype(&Self_::OnBecameInvisible), void (C::*)()>)                 \
            m |= ::engine::MomentBecameInvisible;                                               \
        if (!std::is_same_v<decltype(&Self_::OnBecameVisible), void (C::*)()>)                   \
            m |= ::engine::MomentBecameVisible;                                                 \
        if (!std::is_same_v<decltype(&Self_::OnDestroy), void (C::*)()>)                         \
            m |= ::engine::MomentDestroy;                                                       \
        if (!std::is_same_v<decltype(&Self_::OnEnable), void (C::*)()>)                          \
            m |= ::engine::MomentEnable;                                                        \
        if (!std::is_same_v<decltype(&Self_::OnDisable), void (C::*)()>)                         \
            m |= ::engine::MomentDisable;                                                       \
        return m;                                                                               \
    }                                                                                           \
    static void Describe(::engine::TypeBuilder<Self_>& t);                                       \
                                                                                                \
private:

#include "engine/detail/component_inl.h"

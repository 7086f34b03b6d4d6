// The pool of recyclable scene objects. Short-lived objects of the snowball fight are copies of a
// template; when done they are deactivated and parked per template, and the next request for that
// template reactivates the longest-parked copy instead of making a new one.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/component.h"
#include "engine/registry.h"

namespace game {

// Base of every poolable object.
class RecycleObject : public engine::Component {
    SNOWBOUND_COMPONENT(RecycleObject, engine::Component)
public:
    // Parks this object (also the delayed call "Recycle"). Overrides call this first.
    virtual void Recycle();
    // An active instance of another template from the pool.
    RecycleObject* PoolObject(RecycleObject* objectToPool);
    template <class T>
    T* PoolObject(T* objectToPool) {
        return engine::Cast<T>(PoolObject(static_cast<RecycleObject*>(objectToPool)));
    }
    RecycleObject* GetPrefabInstance() const { return _prefab; }
    void SetPrefab(RecycleObject* prefab) { _prefab = prefab; }

protected:
    // A copy destroyed with its scene leaves the pool at once, so no stale pointer can be handed
    // out later even if a scene ends without emptying the pool.
    void OnDestroy() override;

private:
    friend class ObjectPool;
    RecycleObject* _prefab = nullptr;
};

// Static service: parked copies per template (keyed by the template's instance id), oldest first.
class ObjectPool {
public:
    // An active instance of the template: the longest-parked copy (restarted with the message
    // "Start" before this returns) or a new copy named template name + counter.
    static RecycleObject* Create(RecycleObject* prefab);
    template <class T>
    static T* Create(T* prefab) {
        return engine::Cast<T>(Create(static_cast<RecycleObject*>(prefab)));
    }
    // A copy of `prefab` at the pose: from the pool when it is a pooled kind (it carries a
    // RecycleObject), else a plain copy left to its own devices (a burst that destroys itself).
    static engine::SceneObject& CreateOrCopy(const engine::SceneObject& prefab,
                                             const engine::Vector3& position,
                                             const engine::Quaternion& rotation);
    // Deactivates the object and parks it under its template (once); objects without a template
    // are only deactivated.
    static void Recycle(RecycleObject* object);
    // Forgets every parked copy (they stay in the scene, inactive) and resets the counter.
    static void Clear();

    static std::int32_t IdGen() { return _idGen; }
    // Parked copies of a template, oldest first (empty when none).
    static const std::vector<RecycleObject*>& Parked(const RecycleObject* prefab);
    // {"ObjectPool._idGen": n, "ObjectPool._recycledObjects": {template: [paths]}} for --dump.
    static engine::Json Dump();

private:
    friend class RecycleObject;
    static void Forget(RecycleObject* object);
    static std::unordered_map<std::int32_t, std::vector<RecycleObject*>>& Lists();
    static std::int32_t _idGen;
};

}  // namespace game

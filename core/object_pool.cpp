#include "core/object_pool.h"

#include <algorithm>
#include <string>

#include "engine/scene.h"
#include "engine/scene_memory.h"

namespace game {

std::int32_t ObjectPool::_idGen = 0;

std::unordered_map<std::int32_t, std::vector<RecycleObject*>>& ObjectPool::Lists() {
    static std::unordered_map<std::int32_t, std::vector<RecycleObject*>> lists;
    return lists;
}

engine::SceneObject& ObjectPool::CreateOrCopy(const engine::SceneObject& prefab,
                                              const engine::Vector3& position,
                                              const engine::Quaternion& rotation) {
    if (RecycleObject* pooled = prefab.GetComponent<RecycleObject>()) {
        RecycleObject* copy = Create(pooled);
        copy->GetTransform().SetPositionAndRotation(position, rotation);
        return copy->Object();
    }
    return engine::Objects::Instantiate(prefab, position, rotation);
}

RecycleObject* ObjectPool::Create(RecycleObject* prefab) {
    // New copies (and the lists that park them) come out of the memory reserved at scene load.
    engine::ScopedSceneMemory sceneMemory;
    std::vector<RecycleObject*>& list = Lists()[prefab->Object().InstanceId()];
    if (list.empty()) {
        RecycleObject& copy = engine::Objects::Instantiate(*prefab);
        // Names are only built for new copies, never on reuse.
        copy.Object().SetName(prefab->Object().Name() + std::to_string(_idGen));
        ++_idGen;
        copy._prefab = prefab;
        return &copy;
    }
    RecycleObject* object = list.front();
    // Off the list before the restart: a Start that asks the pool for the same template must not
    // be handed this object a second time.
    list.erase(list.begin());
    object->Object().SetActive(true);
    object->Object().SendMessage("Start");
    return object;
}

void ObjectPool::Recycle(RecycleObject* object) {
    engine::ScopedSceneMemory sceneMemory;
    object->Object().SetActive(false);
    if (!object->_prefab) return;
    std::vector<RecycleObject*>& list = Lists()[object->_prefab->Object().InstanceId()];
    if (std::find(list.begin(), list.end(), object) == list.end()) list.push_back(object);
}

void ObjectPool::Clear() {
    Lists().clear();
    _idGen = 0;
}

const std::vector<RecycleObject*>& ObjectPool::Parked(const RecycleObject* prefab) {
    static const std::vector<RecycleObject*> none;
    auto& lists = Lists();
    auto it = lists.find(prefab->Object().InstanceId());
    return it == lists.end() ? none : it->second;
}

void ObjectPool::Forget(RecycleObject* object) {
    if (!object->_prefab) return;
    auto& lists = Lists();
    auto it = lists.find(object->_prefab->Object().InstanceId());
    if (it == lists.end()) return;
    auto& list = it->second;
    list.erase(std::remove(list.begin(), list.end(), object), list.end());
}

engine::Json ObjectPool::Dump() {
    // Parked copies by template name (ids mean nothing to a reader); empty lists are left out.
    engine::Json lists = engine::Json::object();
    for (const auto& [key, list] : Lists()) {
        if (list.empty()) continue;
        engine::Json parked = engine::Json::array();
        for (RecycleObject* o : list) parked.push_back(engine::PathOrNull(o));
        lists[list.front()->_prefab->Object().Name()] = std::move(parked);
    }
    return engine::Json{{"ObjectPool._idGen", _idGen}, {"ObjectPool._recycledObjects", std::move(lists)}};
}

void RecycleObject::Recycle() { ObjectPool::Recycle(this); }

RecycleObject* RecycleObject::PoolObject(RecycleObject* objectToPool) {
    return ObjectPool::Create(objectToPool);
}

void RecycleObject::OnDestroy() { ObjectPool::Forget(this); }

SNOWBOUND_REGISTER(RecycleObject) {
    SNOWBOUND_FIELD(_prefab);
    t.Method("Recycle", &RecycleObject::Recycle);
    t.Statics([] { return ObjectPool::Dump(); });
}

}  // namespace game

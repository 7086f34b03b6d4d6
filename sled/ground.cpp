#include "sled/ground.h"

#include "core/pine.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "engine/scene_memory.h"
#include "sled/object_placer.h"
#include "sled/sled.h"
#include "core/pine.h"

namespace game {

engine::Bounds Ground::GetBounds() {
    // Looked up on first use, because ObjectPlacer asks for the bounds from its own Awake,
    // whichever component wakes first.
    if (!_groundMesh) _groundMesh = GetComponent<engine::MeshRenderer>();
    return _groundMesh->GetBounds();
}

void Ground::CopyNextTransformTo(Ground& nextGround) const {
    nextGround.GetTransform().SetPositionAndRotation(_nextGroundPlacement->Position(),
                                                     _nextGroundPlacement->Rotation());
}

template <class T>
T Ground::GetRandomFromList(const std::vector<T>& list) {
    if (list.empty()) return T{};
    return list[static_cast<std::size_t>(_objectPlacer->TrackRandom().Range(0, static_cast<int>(list.size())))];
}

engine::SceneObject* Ground::TryPool(ObjectList& pool, ObjectList& live, const ObjectList& prefabs) {
    engine::ScopedSceneMemory sceneMemory;  // the tile's lists grow with its stock
    engine::SceneObject* object = nullptr;
    if (!pool.empty()) {
        object = pool.front();
        object->SetActive(true);
        pool.erase(pool.begin());
    } else {
        engine::SceneObject* prefab = GetRandomFromList(prefabs);
        object = &engine::Objects::Instantiate(*prefab);
        // A track with a stream of its own sizes its trees from it too.
        engine::RandomStream& track = _objectPlacer->TrackRandom();
        if (&track != &engine::Random::Shared())
            if (Pine* pine = object->GetComponent<Pine>()) pine->RandomiseScale(track);
        // The pool is empty, so the kind's whole stock is live: room for all of it to come
        // back at the next recycling without the pool growing then.
        pool.reserve(live.size() + 1);
    }
    live.push_back(object);
    return object;
}

engine::SceneObject* Ground::TryPoolPine() { return TryPool(_pinesPool, _pines, _pinePrefabs); }
engine::SceneObject* Ground::TryPoolIcePatch() {
    return TryPool(_icePatchesPool, _icePatches, _icePatchesPrefabs);
}
engine::SceneObject* Ground::TryPoolSnowMan() {
    return TryPool(_snowMansPool, _snowMans, _snowManPrefabs);
}
engine::SceneObject* Ground::TryPoolCollectables() {
    return TryPool(_collectablesPool, _collectables, _collectablesPrefabs);
}

void Ground::ClearWithinDistance(const ObjectList& live, const engine::Vector3& origin) {
    // The radius comes from the placer, so one setting serves all tiles. An object exactly at that
    // distance stays active.
    const float distance = _objectPlacer->ClearObjectsInFrontDistanceWhenRestart();
    for (engine::SceneObject* object : live)
        if (glm::distance(object->GetTransform().Position(), origin) < distance)
            object->SetActive(false);
}

void Ground::ClearPinesWithinDistance(const engine::Vector3& origin) {
    ClearWithinDistance(_pines, origin);
}
void Ground::ClearIcePatchWithinDistance(const engine::Vector3& origin) {
    ClearWithinDistance(_icePatches, origin);
}
// Same distance test as the others, in every direction.
void Ground::ClearCollectablesBefore(const engine::Vector3& origin) {
    ClearWithinDistance(_collectables, origin);
}

void Ground::RecycleList(ObjectList& live, ObjectList& pool) {
    for (engine::SceneObject* object : live) object->SetActive(false);
    // Appending keeps the oldest spares at the front, where TryPool takes them.
    pool.insert(pool.end(), live.begin(), live.end());
    live.clear();
}

void Ground::Recycle() {
    // A new kind of object needs its own line here, or its live list would keep growing with every
    // pass of the tile.
    RecycleList(_pines, _pinesPool);
    RecycleList(_collectables, _collectablesPool);
    RecycleList(_icePatches, _icePatchesPool);
    RecycleList(_snowMans, _snowMansPool);
}

SNOWBOUND_REGISTER(Ground) {
    SNOWBOUND_FIELD(_nextGroundPlacement, engine::Required);
    SNOWBOUND_FIELD(_objectPlacer, engine::Required);
    // What the placer copies onto the track: each kind is what the rider meets as that kind.
    SNOWBOUND_FIELD(_pinePrefabs, engine::Required).Needs<Pine, engine::Collider>();
    // Named: the pickups' and the ice's header is one the tiles may not include (the sled's order).
    SNOWBOUND_FIELD(_icePatchesPrefabs).Needs({"IcePatch", "Collider"});
    SNOWBOUND_FIELD(_snowManPrefabs).Needs({"SnowManCollectables", "Collider"});
    SNOWBOUND_FIELD(_collectablesPrefabs, engine::Required).Needs({"Collectables", "Collider"});
}

void ProcessNextGround::OnTriggerEnter(engine::Collider& other) {
    // The Sled has to be on the same object as the collider; anything else entering the zone is
    // ignored.
    if (other.Object().GetComponent<Sled>()) _objectPlacer->PlaceNextGround();
}

SNOWBOUND_REGISTER(ProcessNextGround) {
    SNOWBOUND_FIELD(_objectPlacer, engine::Required);
}

}  // namespace game

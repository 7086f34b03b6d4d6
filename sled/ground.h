// One tile of the sled track. It owns everything placed on it: a live list and a pool of spare
// objects per kind (trees, ice patches, snowmen, other pickups), filled from its own templates.
// Nothing is destroyed during a run; recycling the tile sends its live objects back to its pools.
#pragma once

#include <vector>

#include "engine/bounds.h"
#include "engine/component.h"
#include "engine/math.h"

namespace engine {
class MeshRenderer;
}

namespace game {

class ObjectPlacer;

class Ground : public engine::Component {
    SNOWBOUND_COMPONENT(Ground, engine::Component)
public:
    using ObjectList = std::vector<engine::SceneObject*>;

    // Live objects placed on this tile (cleared ones stay here, inactive, until recycling).
    ObjectList& Pines() { return _pines; }
    ObjectList& IcePatches() { return _icePatches; }
    ObjectList& SnowMans() { return _snowMans; }
    ObjectList& Collectables() { return _collectables; }
    const ObjectList& Pines() const { return _pines; }
    const ObjectList& IcePatches() const { return _icePatches; }
    const ObjectList& SnowMans() const { return _snowMans; }
    const ObjectList& Collectables() const { return _collectables; }

    const ObjectList& PinePrefabList() const { return _pinePrefabs; }
    const ObjectList& IcePatchPrefabList() const { return _icePatchesPrefabs; }
    const ObjectList& SnowManPrefabList() const { return _snowManPrefabs; }
    const ObjectList& CollectablesPrefabs() const { return _collectablesPrefabs; }

    // Spare objects, inactive, first in first out.
    const ObjectList& PinesPool() const { return _pinesPool; }
    const ObjectList& CollectablesPool() const { return _collectablesPool; }
    const ObjectList& IcePatchesPool() const { return _icePatchesPool; }
    const ObjectList& SnowMansPool() const { return _snowMansPool; }

    // World-aligned box of the tile's surface mesh.
    engine::Bounds GetBounds();
    // nextGround takes the world position and rotation of this tile's next-tile marker.
    void CopyNextTransformTo(Ground& nextGround) const;

    // One object of that kind, active and already in the live list: the pool's oldest spare, or
    // a new copy of a randomly picked template. The caller positions it.
    engine::SceneObject* TryPoolPine();
    engine::SceneObject* TryPoolIcePatch();
    engine::SceneObject* TryPoolSnowMan();
    engine::SceneObject* TryPoolCollectables();

    // Deactivate the live objects of that kind closer than the placer's clearing distance.
    void ClearPinesWithinDistance(const engine::Vector3& origin);
    void ClearIcePatchWithinDistance(const engine::Vector3& origin);
    void ClearCollectablesBefore(const engine::Vector3& origin);

    // Every live object back to its pool, deactivated.
    void Recycle();

private:
    engine::SceneObject* TryPool(ObjectList& pool, ObjectList& live, const ObjectList& prefabs);
    void ClearWithinDistance(const ObjectList& live, const engine::Vector3& origin);
    static void RecycleList(ObjectList& live, ObjectList& pool);
    template <class T>
    T GetRandomFromList(const std::vector<T>& list);

    ObjectList _pines;
    ObjectList _icePatches;
    ObjectList _snowMans;
    ObjectList _collectables;
    engine::Transform* _nextGroundPlacement = nullptr;
    ObjectPlacer* _objectPlacer = nullptr;
    ObjectList _pinePrefabs;
    ObjectList _icePatchesPrefabs;
    ObjectList _snowManPrefabs;
    ObjectList _collectablesPrefabs;
    ObjectList _pinesPool;
    ObjectList _collectablesPool;
    ObjectList _icePatchesPool;
    ObjectList _snowMansPool;
    engine::MeshRenderer* _groundMesh = nullptr;
};

// A trigger zone along the track: the rider entering it moves the conveyor on one tile.
class ProcessNextGround : public engine::Component {
    SNOWBOUND_COMPONENT(ProcessNextGround, engine::Component)
protected:
    void OnTriggerEnter(engine::Collider& other) override;

private:
    ObjectPlacer* _objectPlacer = nullptr;
};

}  // namespace game

#include "sled/object_placer.h"

#include <cmath>

#include "core/daily_slope.h"
#include "engine/calendar.h"
#include "engine/camera.h"
#include "engine/project.h"
#include "engine/random.h"
#include "engine/ray.h"
#include "engine/scene.h"
#include "sled/ground.h"

namespace game {

// A walk down one tile stops after this many steps whatever the distance left: the spacings'
// ranges keep a tile to a few hundred, and a tile that is not where its box says (a bounds far
// out) can never make a walk that does not end.
constexpr int kMaxStepsPerWalk = 1024;

void ObjectPlacer::Awake() {
    // Today's slope draws from the date alone; the ordinary run from the shared generator.
    if (DailySlope::InDailyScene()) {
        _dailyStream.Seed(DailySlope::Seed(engine::Calendar::Today()));
        _track = &_dailyStream;
    }
    _mainCamera = engine::Camera::Main();
    _groundMask = engine::Layers::GetMask({"Ground"});
    // Copied while every tile is still empty (a copy of a filled one would share its objects).
    std::vector<Ground*> extra = CopyGroundsForTallView();
    for (Ground* ground : _grounds) {
        PlaceCollectables(*ground, true);
        PlaceObstacles(*ground, true);
    }
    // The first tile goes to the end without moving in space: the conveyor starts with the
    // second one.
    if (!_grounds.empty()) {
        Ground* first = _grounds.front();
        _grounds.erase(_grounds.begin());
        _grounds.push_back(first);
    }
    for (Ground* ground : extra) {
        _grounds.back()->CopyNextTransformTo(*ground);
        ground->Object().SetActive(true);
        PlaceObjects(*ground, false);
        _grounds.push_back(ground);
    }
}

// A tall orthographic view (a phone held upright) sees the track further ahead than the designed
// one: for each designed view height seen beyond the first, `_extraGroundsPerTallerView` more
// tiles join the end of the conveyor (inactive copies of a tile until Awake lays them down, each
// filled as the conveyor fills a tile), so the track does not end on screen. The designed view
// and any wider one keep the scene's tiles.
std::vector<Ground*> ObjectPlacer::CopyGroundsForTallView() {
    std::vector<Ground*> copies;
    if (!_mainCamera || !_mainCamera->Orthographic() || _grounds.empty()) return copies;
    const float stretch = _mainCamera->EffectiveOrthographicSize() / _mainCamera->OrthographicSize();
    const int count = static_cast<int>(std::ceil((stretch - 1) * _extraGroundsPerTallerView - 1e-3f));
    for (int i = 0; i < count; ++i) {
        Ground& copy = engine::Objects::Instantiate(*_grounds.front());
        copy.Object().SetActive(false);
        copies.push_back(&copy);
    }
    return copies;
}

void ObjectPlacer::PlaceNextGround() {
    // Needs at least one tile. With the list B, C, A, tile B moves to A's marker and the list
    // becomes C, A, B.
    Ground* ground = _grounds.front();
    // Recycling comes first so that the refill below can reuse this tile's own objects instead of
    // making new ones.
    ground->Recycle();
    ground->Object().SetActive(false);
    _grounds.back()->CopyNextTransformTo(*ground);
    ground->Object().SetActive(true);
    // The tile must already be in its new place, since the placement reads its bounds and casts
    // rays at it.
    PlaceCollectables(*ground, false);
    PlaceObstacles(*ground, false);
    _grounds.erase(_grounds.begin());
    _grounds.push_back(ground);
}

void ObjectPlacer::PlaceObjects(Ground& ground, bool firstPlacement) {
    PlaceCollectables(ground, firstPlacement);
    PlaceObstacles(ground, firstPlacement);
}

void ObjectPlacer::ClearObjects(const engine::Vector3& position) {
    for (Ground* ground : _grounds) {
        ground->ClearCollectablesBefore(position);
        ground->ClearIcePatchWithinDistance(position);
        ground->ClearPinesWithinDistance(position);
    }
}

ObjectPlacer::Metrics ObjectPlacer::GetMetrics(Ground& ground, bool collectables) {
    const engine::Bounds bounds = ground.GetBounds();
    Metrics m;
    m.topY = bounds.Max().y;
    m.bottomY = bounds.Min().y;
    // The track runs toward smaller z, so the start is the box's maximum and the end its minimum.
    m.startZ = bounds.Max().z;
    m.endZ = bounds.Min().z;
    if (collectables) {
        // Measured from world x 0, not from the tile: the default 2 gives -2 to 2.
        m.minX = -_maximumXCollectableDistanceFromCenter;
        m.maxX = _maximumXCollectableDistanceFromCenter;
    } else {
        GetEdgeMinMaxX(m.topY, m.bottomY, m.startZ, m.endZ, m.minX, m.maxX);
        // Pulls both limits in from the visible edges: edges at -6 and 6 with offsets of 1 give -5
        // to 5.
        m.minX += _startLeftEdgeOffset;
        m.maxX -= _startRightEdgeOffset;
    }
    return m;
}

// The half height is used as a screen row in pixels as it stands: for a tile a few units high
// the rays go through a row just above the screen's bottom edge.
void ObjectPlacer::GetEdgeMinMaxX(float topY, float bottomY, float startZ, float endZ,
                                  float& minX, float& maxX) {
    const float h = (topY - bottomY) * 0.5f;
    const float d = (endZ - startZ) * 0.5f;
    minX = GetPosition(0, h, d).x;
    // Columns count from 0, so the last one of a 1920-pixel view is 1919.
    maxX = GetPosition(static_cast<float>(_mainCamera->PixelWidth() - 1), h, d).x;
}

// The ground point seen through the screen point (posX, middleY); middleZ does not move the ray.
engine::Vector3 ObjectPlacer::GetPosition(float posX, float middleY, float middleZ) {
    const engine::Ray ray = _mainCamera->ScreenPointToRay(engine::Vector3(posX, middleY, middleZ));
    const int hits = engine::Physics::RaycastNonAlloc(ray, _raycastHit, _maxRaycastDistance,
                                                      _groundMask,
                                                      engine::QueryTriggerInteraction::Ignore);
    if (hits == 0) return engine::Vector3(0, 0, 0);
    return _raycastHit[0].point;
}

bool ObjectPlacer::GetPlacementPos(float minX, float maxX, float topY, float z,
                                   engine::Vector3& spot) {
    const float x = _track->Range(minX, maxX);
    const engine::Ray ray(engine::Vector3(x, topY + 10, z), _rayDirection);
    const int hits = engine::Physics::RaycastNonAlloc(ray, _raycastHit, _maxRaycastDistance,
                                                      _groundMask,
                                                      engine::QueryTriggerInteraction::Ignore);
    if (hits == 0) {
        spot = engine::Vector3(0, 0, 0);
        return false;
    }
    spot = engine::Vector3(x, _raycastHit[0].point.y, z);
    return true;
}

bool ObjectPlacer::CanPlaceObject(const std::vector<engine::SceneObject*>& objects,
                                  const engine::Vector3& spot, float minDistance) {
    // An object exactly at the minimum distance already blocks the spot, and an empty list blocks
    // nothing.
    for (const engine::SceneObject* object : objects)
        if (!(glm::distance(object->GetTransform().Position(), spot) > minDistance)) return false;
    return true;
}

void ObjectPlacer::PlaceCollectables(Ground& ground, bool firstPlacement) {
    const Metrics m = GetMetrics(ground, true);
    float z = firstPlacement ? _player->Position().z - _startZPlacementOfCollectables
                             : m.startZ - 0.01f;
    if (z <= m.endZ) return;
    float lastSnowManZ = z;
    const bool hasSnowMen = !ground.SnowManPrefabList().empty();
    for (int step = 0; step < kMaxStepsPerWalk; ++step) {
        z -= _track->Range(_minimumZCollectableSpacing, _maximumZCollectableSpacing);
        engine::Vector3 spot;
        if (!GetPlacementPos(m.minX, m.maxX, m.topY, z, spot)) return;
        if (spot.z <= m.endZ) return;
        engine::SceneObject* object = nullptr;
        if (std::fabs(lastSnowManZ - z) > _snowManMinDistanceBetweenEachOther && hasSnowMen) {
            object = ground.TryPoolSnowMan();
            lastSnowManZ = z;
        } else {
            object = ground.TryPoolCollectables();
        }
        object->GetTransform().SetPosition(spot);
        z -= _track->Range(_minimumZCollectableSpacing, _maximumZCollectableSpacing);
        if (!(z > m.endZ)) break;
    }
}

void ObjectPlacer::PlaceObstacles(Ground& ground, bool firstPlacement) {
    const Metrics m = GetMetrics(ground, false);
    float z = firstPlacement ? _player->Position().z - _startZOffsetPlacement : m.startZ;
    if (z <= m.endZ) return;
    const bool hasIce = !ground.IcePatchPrefabList().empty();
    for (int step = 0; step < kMaxStepsPerWalk; ++step) {
        z -= _track->Range(_minimumZPineSpacing, _maximumZPineSpacing);
        engine::Vector3 spot;
        if (!GetPlacementPos(m.minX, m.maxX, m.topY, z, spot)) return;
        if (spot.z <= m.endZ) return;
        bool ice = false;
        if (hasIce && _track->Value() <= _icePatchRandomChance)
            ice = CanPlaceObject(ground.IcePatches(), spot, _icePatchMinDistanceBetweenEachOther);
        if (ice) {
            engine::SceneObject* patch = ground.TryPoolIcePatch();
            engine::Transform& t = patch->GetTransform();
            t.SetPosition(spot + (-t.Forward()) * _icePatchYOffsetPlacement);
        } else if (CanPlaceObject(ground.Collectables(), spot, _minimumPineAndCollectableDistance) &&
                   CanPlaceObject(ground.SnowMans(), spot, _minimumPineAndCollectableDistance)) {
            ground.TryPoolPine()->GetTransform().SetPosition(spot);
        }
        z -= _track->Range(_minimumZPineSpacing, _maximumZPineSpacing);
        if (!(z > m.endZ)) break;
    }
}

SNOWBOUND_REGISTER(ObjectPlacer) {
    SNOWBOUND_FIELD(_player, engine::Required);
    // Distances along and across a tile (a tile is a few hundred units long). A spacing below
    // half a unit packs a tile with hundreds of objects in a row.
    SNOWBOUND_FIELD(_startZOffsetPlacement, engine::Range{0, 1000});
    SNOWBOUND_FIELD(_minimumZPineSpacing, engine::Range{0.5, 1000});
    SNOWBOUND_FIELD(_maximumZPineSpacing, engine::Range{0.5, 1000});
    SNOWBOUND_FIELD(_startLeftEdgeOffset, engine::Range{0, 1000});
    SNOWBOUND_FIELD(_startRightEdgeOffset, engine::Range{0, 1000});
    SNOWBOUND_FIELD(_minimumZCollectableSpacing, engine::Range{0.5, 1000});
    SNOWBOUND_FIELD(_maximumZCollectableSpacing, engine::Range{0.5, 1000});
    SNOWBOUND_FIELD(_maximumXCollectableDistanceFromCenter, engine::Range{0, 1000});
    SNOWBOUND_FIELD(_minimumPineAndCollectableDistance, engine::Range{0, 1000});
    SNOWBOUND_FIELD(_clearObjectsInFrontDistanceWhenRestart, engine::Range{0, 1000});
    SNOWBOUND_FIELD(_icePatchRandomChance, engine::Range{0, 1});
    SNOWBOUND_FIELD(_icePatchYOffsetPlacement, engine::Range{-10, 10});
    SNOWBOUND_FIELD(_icePatchMinDistanceBetweenEachOther, engine::Range{0, 1000});
    SNOWBOUND_FIELD(_snowManMinDistanceBetweenEachOther, engine::Range{0, 1000});
    SNOWBOUND_FIELD(_grounds);
    SNOWBOUND_FIELD(_extraGroundsPerTallerView, engine::Range{0, 4});
    t.Ordered("_minimumZPineSpacing", "_maximumZPineSpacing");
    t.Ordered("_minimumZCollectableSpacing", "_maximumZCollectableSpacing");
}

}  // namespace game

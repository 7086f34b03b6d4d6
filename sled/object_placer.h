// Fills the ground tiles with what the rider meets: pickups (presents, snowmen) near the track's
// centre line and obstacles (trees, ice patches) across what the camera sees. Walks each tile
// from its start (largest z) toward its end in random steps. Owns the tile list that the
// conveyor rotates, and clears the track around the rider on a continue.
#pragma once

#include <array>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/physics.h"
#include "engine/random.h"

namespace engine {
class Camera;
}

namespace game {

class Ground;

class ObjectPlacer : public engine::Component {
    SNOWBOUND_COMPONENT(ObjectPlacer, engine::Component)
public:
    // The conveyor step: the head tile is emptied, moved to the last tile's marker, filled anew
    // and sent to the end of the list.
    void PlaceNextGround();
    // PlaceCollectables then PlaceObstacles.
    void PlaceObjects(Ground& ground, bool firstPlacement);
    // Deactivates the presents, ice patches and trees of every tile within the clearing radius
    // of position, in every direction; snowmen stay.
    void ClearObjects(const engine::Vector3& position);
    float ClearObjectsInFrontDistanceWhenRestart() const {
        return _clearObjectsInFrontDistanceWhenRestart;
    }

    const std::vector<Ground*>& grounds() const { return _grounds; }
    // What the track's placement draws from (the tiles' choice of template too).
    engine::RandomStream& TrackRandom() { return *_track; }

protected:
    void Awake() override;

private:
    struct Metrics {
        float topY = 0, bottomY = 0, startZ = 0, endZ = 0, minX = 0, maxX = 0;
    };
    void PlaceCollectables(Ground& ground, bool firstPlacement);
    void PlaceObstacles(Ground& ground, bool firstPlacement);
    Metrics GetMetrics(Ground& ground, bool collectables);
    std::vector<Ground*> CopyGroundsForTallView();
    void GetEdgeMinMaxX(float topY, float bottomY, float startZ, float endZ, float& minX,
                        float& maxX);
    engine::Vector3 GetPosition(float posX, float middleY, float middleZ);
    bool GetPlacementPos(float minX, float maxX, float topY, float z, engine::Vector3& spot);
    static bool CanPlaceObject(const std::vector<engine::SceneObject*>& objects,
                               const engine::Vector3& spot, float minDistance);

    engine::Transform* _player = nullptr;
    float _startZOffsetPlacement = 3;
    float _minimumZPineSpacing = 1;
    float _maximumZPineSpacing = 3;
    float _startLeftEdgeOffset = 1;
    float _startRightEdgeOffset = 1;
    float _minimumZCollectableSpacing = 1;
    float _maximumZCollectableSpacing = 3;
    float _maximumXCollectableDistanceFromCenter = 2;
    float _minimumPineAndCollectableDistance = 1;
    engine::Camera* _mainCamera = nullptr;
    float _clearObjectsInFrontDistanceWhenRestart = 5;
    float _icePatchRandomChance = 0.25f;
    float _icePatchYOffsetPlacement = 0.01f;
    float _icePatchMinDistanceBetweenEachOther = 3;
    float _snowManMinDistanceBetweenEachOther = 5;
    float _startZPlacementOfCollectables = 4;
    float _maxRaycastDistance = 1000;
    engine::Vector3 _rayDirection{0, -1, 0};
    std::array<engine::RaycastHit, 3> _raycastHit{};
    std::vector<Ground*> _grounds;
    float _extraGroundsPerTallerView = 0;
    engine::LayerMask _groundMask{};  // "Ground", looked up on creation
    engine::RandomStream* _track = &engine::Random::Shared();
    engine::RandomStream _dailyStream;
};

}  // namespace game

// An arrow at the edge of the screen that points at a level object whenever the object is
// projected outside the screen, in one of eight directions 45 degrees apart.
#pragma once

#include "engine/camera.h"
#include "engine/component.h"
#include "engine/ui.h"

namespace game {

class LevelHotSpot : public engine::Component {
    SNOWBOUND_COMPONENT(LevelHotSpot, engine::Component)
public:
    void Awake() override;
    void Update() override;

    void EnableHotspot(engine::Transform* hotspotTransform);
    void DisableHotspot();

    // u turned to the nearest multiple of snapAngle measured from up, keeping its length.
    static engine::Vector3 SnapTo(const engine::Vector3& v3, float snapAngle);

private:
    void UpdateHotspot();
    bool ShouldDisplayHotspot(const engine::Vector3& screenPoint) const;
    engine::Vector3 UpdateHotspotPosition(const engine::Vector3& screenPoint) const;
    void UpdateHotspotRotation(const engine::Vector3& screenPoint);
    float ScreenWidth() const;
    float ScreenHeight() const;

    engine::Camera* _mainCamera = nullptr;
    engine::Transform* _hotspotTransform = nullptr;
    engine::ui::Image* _hotspotImage = nullptr;
    bool _hotspotEnabled = false;
};

}  // namespace game

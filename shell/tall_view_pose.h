// A tall window (a phone held upright) sees a wide scene through a view much taller than designed:
// while the window is narrower than `_belowAspect` (width over height), this object stands at
// `_position` turned to `_rotation` (degrees, as a scene file writes them), looking down on the
// play from higher up so the ground takes more of the screen; in other windows it is where the
// scene put it.
#pragma once

#include "engine/component.h"
#include "engine/math.h"

namespace game {

class TallViewPose : public engine::Component {
    SNOWBOUND_COMPONENT(TallViewPose, engine::Component)
public:
    void Awake() override;
    void Update() override;

private:
    void Apply(bool tall);

    engine::Vector3 _position{0, 0, 0};
    engine::Vector3 _rotation{0, 0, 0};
    float _belowAspect = 1;
    engine::Vector3 _designedPosition{0, 0, 0};
    engine::Quaternion _designedRotation{1, 0, 0, 0};
    int _applied = -1;  // -1: not yet, 0: as designed, 1: tall
};

}  // namespace game

/*
 * Checks the window's shape each frame and, only when it crosses the threshold, puts the object in
 * its tall pose or back in the pose it had at Awake.
 */
#include "shell/tall_view_pose.h"

#include "engine/camera.h"
#include "engine/registry.h"

namespace game {

void TallViewPose::Awake() {
    // Read before Update can move the object; read later, the tall pose could be taken for the
    // designed one.
    _designedPosition = GetTransform().Position();
    _designedRotation = GetTransform().Rotation();
    Update();
}

void TallViewPose::Update() {
    const engine::Camera* camera = engine::Camera::Main();
    if (!camera) return;
    const bool tall = camera->Aspect() < _belowAspect;
    if (static_cast<int>(tall) != _applied) Apply(tall);
}

void TallViewPose::Apply(bool tall) {
    // A window that starts as designed leaves the scene's pose untouched.
    const bool moved = _applied == 1;
    _applied = tall ? 1 : 0;
    if (tall) GetTransform().SetPositionAndRotation(_position, engine::math::Euler(_rotation));
    else if (moved) GetTransform().SetPositionAndRotation(_designedPosition, _designedRotation);
}

SNOWBOUND_REGISTER(TallViewPose) {
    SNOWBOUND_FIELD(_position);
    SNOWBOUND_FIELD(_rotation);
    SNOWBOUND_FIELD(_belowAspect);
}

}  // namespace game

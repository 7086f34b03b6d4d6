/*
 * Projects a level object's position to screen pixels so that the focus can rest on it.
 */
#include "shell/level_focus.h"

#include "engine/registry.h"

namespace game {

SNOWBOUND_REGISTER(LevelFocus) {
    SNOWBOUND_FIELD(_camera);
    SNOWBOUND_FIELD(_offset);
}

// On false, out is left untouched, so callers must check the result first.
bool LevelFocus::ScreenPoint(engine::Vector2& out) const {
    const engine::Camera* camera = _camera ? _camera : engine::Camera::Main();
    if (!camera) return false;
    const engine::Vector3 p = camera->WorldToScreenPoint(GetTransform().Position() + _offset);
    if (p.z <= 0) return false;  // behind the camera
    out = {p.x, p.y};
    return true;
}

}  // namespace game

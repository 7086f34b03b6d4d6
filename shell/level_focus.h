// Lets keys and pads focus a level object of the level-select world: the focus rests on the
// object's position (plus `_offset`) as `_camera` (the main camera when none) shows it, and
// confirm there is a press at that point (LevelSelectCamera).
#pragma once

#include "engine/camera.h"
#include "engine/ui.h"

namespace game {

class LevelFocus : public engine::ui::FocusPoint {
    SNOWBOUND_COMPONENT(LevelFocus, engine::ui::FocusPoint)
public:
    bool ScreenPoint(engine::Vector2& out) const override;

private:
    engine::Camera* _camera = nullptr;
    engine::Vector3 _offset{0, 0, 0};
};

}  // namespace game

// A tall window (a phone held upright) has room above the play for a bigger HUD: while the window
// is narrower than `_belowAspect` (width over height), the listed UI objects are drawn `_scale`
// times their designed size (around their pivots), and `_moved` ones shift by `_moveBy` (canvas
// units) to keep clear of them; in other windows they are as designed.
#pragma once

#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/scene_object.h"
#include "engine/ui.h"

namespace game {

class PortraitScale : public engine::Component {
    SNOWBOUND_COMPONENT(PortraitScale, engine::Component)
public:
    void Start() override;
    void Update() override;

private:
    void Apply(bool tall);

    std::vector<engine::SceneObject*> _targets;
    std::vector<engine::ui::RectTransform*> _moved;
    engine::Vector2 _moveBy{0, 0};
    float _belowAspect = 1;
    float _scale = 1.4f;
    int _applied = -1;  // -1: not yet, 0: as designed, 1: scaled
};

}  // namespace game

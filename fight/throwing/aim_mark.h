// Aiming with keys or a pad: a mark on the snow that the direction keys, the D-pad or the left
// stick move (`_speed` world units a second of real time, so slow motion does not slow it), kept
// within the field (`_fieldMin`..`_fieldMax` on x and z). Confirm throws at it exactly as a tap at
// its screen point would. The mark shows while the last device used is a keyboard or a pad; a
// touch or the mouse hides it until a key or a pad is used again.
#pragma once

#include "engine/component.h"
#include "engine/math.h"
#include "engine/scene_object.h"

namespace game {

class InputBase;

class AimMark : public engine::Component {
    SNOWBOUND_COMPONENT(AimMark, engine::Component)
public:
    void Start() override;
    void Update() override;

    engine::Vector3 Position() const { return _position; }

private:
    void Show(bool show);

    InputBase* _input = nullptr;
    engine::SceneObject* _mark = nullptr;
    float _speed = 10;
    engine::Vector2 _fieldMin{-14, 3};
    engine::Vector2 _fieldMax{14, 20};
    engine::Vector3 _start{0, 0.03f, 10};

    engine::Vector3 _position{0, 0, 0};
};

}  // namespace game

// Passes a movement speed to the animation state machine on the same object (parameter "Speed").
#pragma once

#include "engine/animation.h"
#include "engine/component.h"

namespace game {

class AnimationController : public engine::Component {
    SNOWBOUND_COMPONENT(AnimationController, engine::Component)
public:
    void SetSpeed(float speed);
    engine::Animator* animator() const { return _animator; }

protected:
    void Awake() override;

private:
    engine::Animator* _animator = nullptr;
};

}  // namespace game

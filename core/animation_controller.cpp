/*
 * Caches the object's Animator in Awake; while that pointer is null, SetSpeed does nothing.
 */
#include "core/animation_controller.h"

namespace game {

void AnimationController::Awake() { _animator = GetComponent<engine::Animator>(); }

void AnimationController::SetSpeed(float speed) {
    if (_animator) _animator->SetFloat("Speed", speed);
}

SNOWBOUND_REGISTER(AnimationController) {}

}  // namespace game

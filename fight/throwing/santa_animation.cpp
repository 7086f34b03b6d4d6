/*
 * Ties throwing and re-arming to the animator: Throw sets the trigger, and when the state machine
 * enters idle, OnIdle goes through SantaAnimationCallback to Player::ArmSnowBall.
 */
#include "fight/throwing/santa_animation.h"

#include "fight/throwing/player.h"

namespace game {

void SantaAnimationController::Awake() { _animator = GetComponent<engine::Animator>(); }

void SantaAnimationController::Throw() {
    if (_animator) _animator->SetTrigger("FireSnowBall");
}

void SantaAnimationCallback::Awake() { _player = GetComponent<Player>(); }

void SantaAnimationCallback::ArmSnowBallCallback() {
    if (_player) _player->ArmSnowBall();
}

void OnIdle::OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo&) {
    // The callback is looked up on the animator's own object at each entry; if it is absent,
    // nothing is armed.
    if (auto* callback = animator.GetComponent<SantaAnimationCallback>()) callback->ArmSnowBallCallback();
}

SNOWBOUND_REGISTER(SantaAnimationController) { t.Method("Throw", &SantaAnimationController::Throw); }
SNOWBOUND_REGISTER(SantaAnimationCallback) {
    t.Method("ArmSnowBallCallback", &SantaAnimationCallback::ArmSnowBallCallback);
}
SNOWBOUND_STATE_BEHAVIOUR(OnIdle)

}  // namespace game

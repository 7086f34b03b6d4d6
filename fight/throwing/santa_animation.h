// Santa's throw animation and the re-arming when the state machine is back in idle.
#pragma once

#include "engine/animation.h"
#include "engine/component.h"
#include "engine/registry.h"

namespace game {

class Player;

// Starts the throw (trigger "FireSnowBall").
class SantaAnimationController : public engine::Component {
    SNOWBOUND_COMPONENT(SantaAnimationController, engine::Component)
public:
    void Throw();

protected:
    void Awake() override;

private:
    engine::Animator* _animator = nullptr;
};

// Re-arms the Player on its object (called by OnIdle, or bound to an animation event).
class SantaAnimationCallback : public engine::Component {
    SNOWBOUND_COMPONENT(SantaAnimationCallback, engine::Component)
public:
    void ArmSnowBallCallback();

protected:
    void Awake() override;

private:
    Player* _player = nullptr;
};

// On the idle state of Santa's controller: entering it re-arms through SantaAnimationCallback.
class OnIdle : public engine::StateMachineBehaviour {
public:
    void OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo& state) override;
};

}  // namespace game

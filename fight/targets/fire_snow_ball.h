// The fireball: thrown like a snowball; striking anything but a bomb elf fells every visible
// target that is not a bomb elf. It lives with the targets because its blast acts on them: the
// throwing side knows it only as the SnowBall template Santa is given for a power-up.
#pragma once

#include <vector>

#include "fight/throwing/snow_ball.h"

namespace game {

class PlayerTargetBase;

class FireSnowBall : public SnowBall {
    SNOWBOUND_COMPONENT(FireSnowBall, SnowBall)
public:
    void Awake() override;
    void OnCollisionEnter(const engine::Collision& collision) override;

private:
    void KillSafeTargets(const engine::Vector3& velocity);
    void PlayHitSound(PlayerTargetBase* target);

    // Reused snapshot of the target registry (kills remove targets from the live list).
    std::vector<PlayerTargetBase*> _snapshot;
};

}  // namespace game

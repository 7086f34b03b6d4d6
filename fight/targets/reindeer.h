// The reindeer: a hit adds seconds to the clock, always counting in the combo.
#pragma once

#include "fight/targets/player_target_base.h"

namespace game {

class UIScorePoint;

class Reindeer : public PlayerTargetBase {
    SNOWBOUND_COMPONENT(Reindeer, PlayerTargetBase)
public:
    void HitBySnowBall(SnowBall* snowBall, const engine::Vector3& contactPoint) override;
    void InstantDeath(SnowBall* snowBall, const engine::Vector3& contactPoint) override;

private:
    void AddScore(SnowBall* snowBall, const engine::Vector3& contactPoint);

    UIScorePoint* _uiTimeScorePrefab = nullptr;
    std::int32_t _timeGained = 0;
};

}  // namespace game

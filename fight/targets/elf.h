// The elf that carries a present, and the bomb elf: a hit bursts the elf, drops its ragdoll and
// reports to the thrower's combo.
#pragma once

#include <vector>

#include "fight/targets/player_target_base.h"

namespace engine {
class Transform;
}

namespace game {

class Present;
class Ragdoll;
class UIScorePoint;

class Elf : public PlayerTargetBase {
    SNOWBOUND_COMPONENT(Elf, PlayerTargetBase)
public:
    Elf();

    // Draws, creates and attaches this life's carried object (the spawner calls it).
    void CreateRandomCarryObject();

    void HitBySnowBall(SnowBall* snowBall, const engine::Vector3& contactPoint) override;
    void InstantDeath(SnowBall* snowBall, const engine::Vector3& contactPoint) override;
    void Recycle() override;

    Present* CarriedPresent() const { return _present; }

protected:
    virtual void ShowHitScore(SnowBall* snowBall, const engine::Vector3& contactPoint,
                              bool updateCombo);
    int scoreGainedFromKilled() const { return _scoreGainedFromKilled; }
    UIScorePoint* scorePoint() const { return _scorePoint; }
    Present* present() const { return _present; }

    engine::Transform* _presentNode = nullptr;
    std::vector<Present*> _randomPresentsToCarry;
    Ragdoll* _ragdoll = nullptr;
    UIScorePoint* _scorePoint = nullptr;
    std::int32_t _scoreGainedFromKilled = 1;
    Present* _present = nullptr;

private:
    Present* GetRandomPresentPrefab() const;
    void CreateRagdoll(SnowBall* snowBall);
    // A hit and an instant death: the same steps; only a hit counts in the combo.
    void Fall(SnowBall* snowBall, const engine::Vector3& contactPoint, bool updateCombo);
};

// Carries a bomb; a hit costs seconds of the clock. Its score value is the (negative) penalty.
class ElfBomb : public Elf {
    SNOWBOUND_COMPONENT(ElfBomb, Elf)
protected:
    void ShowHitScore(SnowBall* snowBall, const engine::Vector3& contactPoint,
                      bool updateCombo) override;
};

}  // namespace game

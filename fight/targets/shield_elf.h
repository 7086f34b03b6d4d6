// The shield elf: hits wear its shield present down first; only a hit after the shield broke
// kills it like any elf.
#pragma once

#include "core/animation_controller.h"
#include "fight/targets/elf.h"
#include "fight/targets/present.h"

namespace engine {
class MeshRenderer;
}

namespace game {

class ShieldElfAnimationController : public AnimationController {
    SNOWBOUND_COMPONENT(ShieldElfAnimationController, AnimationController)
public:
    // The bool "ShieldDestroyed": shield-carrying or shieldless run.
    void SetShieldDestroyed(bool destroyed);
};

// The shield, dented through its mesh's blend shape 0.
class ShieldPresent : public Present {
    SNOWBOUND_COMPONENT(ShieldPresent, Present)
public:
    // Adds to the running total and shows the sum: two calls with 25 leave the weight at 50.
    void AddDamage(float percentage);
    void ResetDamage();
    void Recycle() override;
    float Damage() const { return _damage; }

    void Awake() override;
    void Start() override;

private:
    // Looked up in Awake. While it is null, damage is still counted but not shown.
    engine::MeshRenderer* _skinnedMeshRenderer = nullptr;
    float _damage = 0;
};

// InstantDeath is inherited from Elf unchanged, so a fireball kills this elf at once, however many
// shield points are left.
class ShieldElf : public Elf {
    SNOWBOUND_COMPONENT(ShieldElf, Elf)
public:
    ShieldElf();

    void HitBySnowBall(SnowBall* snowBall, const engine::Vector3& contactPoint) override;
    void Recycle() override;

    int NumShieldHitPoints() const { return _numShieldHitPoints; }
    // Set in Start and again on each hit, so a shield attached after Start appears here only from
    // the next hit on. Null once the elf is recycled.
    ShieldPresent* Shield() const { return _shieldPresent; }

    void Awake() override;
    void Start() override;

private:
    void AddShieldDamage();
    void SpeedUp();
    void CreateShieldHitParticleEffect();
    void CreateShieldDestroyParticleEffect();
    void PlayShieldHitSoundEffect(SnowBall* snowBall);
    void PlayShieldDestroyedSoundEffect(SnowBall* snowBall);
    void ShowShieldHitScore(SnowBall* snowBall, const engine::Vector3& scoreLocation);

    ParticleEffect* _shieldHitParticleEffect = nullptr;
    ParticleEffect* _shieldDestroyParticleEffect = nullptr;
    // Serves as the starting strength until Awake copies it, then counts down and ends at -1 on a
    // killing hit.
    std::int32_t _numShieldHitPoints = 5;
    // Overwritten in Awake, so the default here does not decide the shield's strength.
    std::int32_t _maxHitPoints = 5;
    HitBySnowBallSoundFX* _shieldHitSoundFX = nullptr;
    HitBySnowBallSoundFX* _shieldDestroySoundFX = nullptr;
    float _speedMultiplierWhenShieldDestroyed = 1.2f;
    float _animationSpeedMultiplierWhenShieldDestroyed = 1.2f;
    ShieldElfAnimationController* _shieldElfAnimationController = nullptr;
    std::int32_t _scoreGainedFromHittingShield = 1;
    // A typed view of the present that Elf holds; Elf recycles it, and this pointer is merely
    // cleared.
    ShieldPresent* _shieldPresent = nullptr;
};

}  // namespace game

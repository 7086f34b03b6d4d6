/*
 * Puts a shield stage in front of the ordinary elf's death. HitBySnowBall counts the hit points
 * down and picks one of three outcomes: dent the shield, break it and speed the elf up, or pass
 * the hit on to Elf. The shield present keeps its own damage total and shows it on its mesh, while
 * the animation controller switches the run. Awake saves the full hit points and Start restores
 * them for each life.
 */
#include "fight/targets/shield_elf.h"

#include "core/particle_effect.h"
#include "engine/render.h"
#include "fight/scoring/player_combo_score.h"
#include "fight/throwing/snow_ball.h"

namespace game {

// ---- animation controller -----------------------------------------------------------------------

void ShieldElfAnimationController::SetShieldDestroyed(bool destroyed) {
    if (engine::Animator* a = animator()) a->SetBool("ShieldDestroyed", destroyed);
}

SNOWBOUND_REGISTER(ShieldElfAnimationController) {}

// ---- the shield ---------------------------------------------------------------------------------

void ShieldPresent::Awake() { _skinnedMeshRenderer = GetComponent<engine::MeshRenderer>(); }

void ShieldPresent::Start() { ResetDamage(); }

void ShieldPresent::AddDamage(float percentage) {
    _damage += percentage;
    if (_skinnedMeshRenderer) _skinnedMeshRenderer->SetBlendShapeWeight(0, _damage);
}

void ShieldPresent::ResetDamage() {
    _damage = 0;
    if (_skinnedMeshRenderer) _skinnedMeshRenderer->SetBlendShapeWeight(0, 0);
}

void ShieldPresent::Recycle() {
    // The dent is cleared on the way into the pool as well as in Start, so the next elf does not
    // receive a worn shield.
    Present::Recycle();
    ResetDamage();
}

SNOWBOUND_REGISTER(ShieldPresent) { SNOWBOUND_FIELD(_damage); }

// ---- the shield elf -----------------------------------------------------------------------------

ShieldElf::ShieldElf() { _scoreGainedFromKilled = 1; }

void ShieldElf::Awake() {
    Elf::Awake();
    _shieldElfAnimationController = GetComponent<ShieldElfAnimationController>();
    // _numShieldHitPoints is both the configured strength and the running counter, so its full
    // value must be saved here before a hit lowers it.
    _maxHitPoints = _numShieldHitPoints;
}

void ShieldElf::Start() {
    // The base start sets the walking and animation speeds from originalSpeed, which undoes a
    // SpeedUp from an earlier life.
    Elf::Start();
    _numShieldHitPoints = _maxHitPoints;
    if (_shieldElfAnimationController) _shieldElfAnimationController->SetShieldDestroyed(false);
    _shieldPresent = engine::Cast<ShieldPresent>(present());
}

void ShieldElf::HitBySnowBall(SnowBall* snowBall, const engine::Vector3& contactPoint) {
    // A reused elf gets its shield after its restart: look at this life's carried object.
    _shieldPresent = engine::Cast<ShieldPresent>(present());
    // With 5 points, hits one to four leave 4 to 1 and dent the shield, the fifth leaves 0 and
    // breaks it, and the sixth leaves -1 and kills the elf.
    int left = _numShieldHitPoints - 1;
    _numShieldHitPoints = left;
    if (left >= 1) {
        PlayShieldHitSoundEffect(snowBall);
        CreateShieldHitParticleEffect();
        ShowShieldHitScore(snowBall, contactPoint);
        AddShieldDamage();
    } else if (left == 0) {
        PlayShieldDestroyedSoundEffect(snowBall);
        CreateShieldDestroyParticleEffect();
        ShowShieldHitScore(snowBall, contactPoint);
        if (_shieldElfAnimationController) _shieldElfAnimationController->SetShieldDestroyed(true);
        // The broken shield is only hidden. It stays in _present, so that Elf::Recycle can still
        // return it to the pool when the elf dies.
        if (present()) present()->Object().SetActive(false);
        SpeedUp();
    } else {
        // This leads through Fall to the virtual Recycle, and so back to ShieldElf::Recycle.
        Elf::HitBySnowBall(snowBall, contactPoint);
    }
}

void ShieldElf::Recycle() {
    if (IsProcessedRecycled()) return;
    // The carried object (shown or hidden by a break) is parked inactive by Elf::Recycle; the
    // pool switches it on again when it hands it out.
    Elf::Recycle();
    _shieldPresent = nullptr;
}

void ShieldElf::AddShieldDamage() {
    // The breaking hit adds no damage, so the share is split over one hit fewer: 5 points give 100
    // / 4 = 25, and four hits reach 100. With a maximum of 1 the first hit breaks the shield and
    // this division is not reached.
    if (_shieldPresent) _shieldPresent->AddDamage(100.0f / static_cast<float>(_maxHitPoints - 1));
}

void ShieldElf::SpeedUp() {
    SetSpeed(_speedMultiplierWhenShieldDestroyed);
    // SetSpeed has just written an animation speed of its own, so this one must follow it to last.
    if (AnimationController* a = animationController())
        a->SetSpeed(speed() * _animationSpeedMultiplierWhenShieldDestroyed);
}

void ShieldElf::CreateShieldHitParticleEffect() {
    ParticleEffectContainer::CreateAt(_shieldHitParticleEffect, GetTransform().Position());
}

void ShieldElf::CreateShieldDestroyParticleEffect() {
    ParticleEffectContainer::CreateAt(_shieldDestroyParticleEffect, GetTransform().Position());
}

void ShieldElf::PlayShieldHitSoundEffect(SnowBall* snowBall) {
    if (snowBall) snowBall->PlaySoundOf(_shieldHitSoundFX);
}

void ShieldElf::PlayShieldDestroyedSoundEffect(SnowBall* snowBall) {
    if (snowBall) snowBall->PlaySoundOf(_shieldDestroySoundFX);
}

void ShieldElf::ShowShieldHitScore(SnowBall* snowBall, const engine::Vector3& scoreLocation) {
    // Runs for dents and for the break alike; the killing hit scores through Elf instead.
    if (PlayerComboScore* combo = ThrowerCombo(snowBall))
        combo->OnHitShield(scoreLocation, scorePoint(), _scoreGainedFromHittingShield);
}

SNOWBOUND_REGISTER(ShieldElf) {
    SNOWBOUND_FIELD(_shieldHitParticleEffect);
    SNOWBOUND_FIELD(_shieldDestroyParticleEffect);
    SNOWBOUND_FIELD(_numShieldHitPoints);
    SNOWBOUND_FIELD(_shieldHitSoundFX);
    SNOWBOUND_FIELD(_shieldDestroySoundFX);
    SNOWBOUND_FIELD(_speedMultiplierWhenShieldDestroyed);
    SNOWBOUND_FIELD(_animationSpeedMultiplierWhenShieldDestroyed);
    SNOWBOUND_FIELD(_scoreGainedFromHittingShield);
}

}  // namespace game

/*
 * Gives an elf its carried object and plays out its fall. A hit and an instant death both run
 * through Fall, which ends in the virtual ShowHitScore, where a plain elf reports points and a
 * bomb elf a time penalty.
 */
#include "fight/targets/elf.h"

#include "core/lifetime_stats.h"
#include "core/transform_extension.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "fight/scoring/player_combo_score.h"
#include "fight/targets/present.h"
#include "fight/targets/ragdoll.h"
#include "fight/throwing/snow_ball.h"

namespace game {

Elf::Elf() { _scoreGainedFromKilled = 1; }

Present* Elf::GetRandomPresentPrefab() const {
    if (_randomPresentsToCarry.empty()) return nullptr;
    // Counts on Range leaving out its upper bound: with 3 prefabs the index is 0, 1 or 2.
    int index = engine::Random::Range(0, static_cast<int>(_randomPresentsToCarry.size()));
    return _randomPresentsToCarry[static_cast<std::size_t>(index)];
}

void Elf::CreateRandomCarryObject() {
    Present* prefab = GetRandomPresentPrefab();
    if (!prefab) {
        engine::Log::Error("No presentPrefab selected randomly");
        return;
    }
    _present = PoolObject(prefab);
    engine::Transform& t = _present->GetTransform();
    t.SetParent(_presentNode, true);  // keeps its world scale: the template's size
    // Comes after SetParent, which keeps the world pose; zeroing the local pose then puts the
    // present exactly on the node.
    t.SetLocalPositionAndRotation(engine::Vector3(0, 0, 0), engine::math::Euler(0, 0, 0));
}

void Elf::HitBySnowBall(SnowBall* snowBall, const engine::Vector3& contactPoint) {
    Fall(snowBall, contactPoint, true);
}

void Elf::InstantDeath(SnowBall* snowBall, const engine::Vector3& contactPoint) {
    Fall(snowBall, contactPoint, false);
}

void Elf::Fall(SnowBall* snowBall, const engine::Vector3& contactPoint, bool updateCombo) {
    PlayHitBySnowBallSoundFX(snowBall);
    CreateParticleEffect();
    // The ragdoll copies the elf's pose after this call, so recycling must leave the elf's
    // transforms as they are.
    Recycle();
    CreateRagdoll(snowBall);
    ShowHitScore(snowBall, contactPoint, updateCombo);
}

void Elf::Recycle() {
    if (IsProcessedRecycled()) return;
    PlayerTargetBase::Recycle();
    if (_present) {
        _present->Recycle();
        // It stays parked under our node, but it is no longer ours: a later life without a
        // carried object must not retire a present that the pool has handed to another elf.
        _present = nullptr;
    }
}

void Elf::CreateRagdoll(SnowBall* snowBall) {
    if (!_ragdoll) return;
    Ragdoll* ragdoll = PoolObject(_ragdoll);
    TransformExtension::ReplicateTransformHierarchy(ragdoll->GetTransform(), GetTransform());
    // The upward push is added before the multiplier and so is scaled too: impact (0, 0, 10), push
    // 2 and multiplier 3 give (0, 6, 30). Each body gets the full impulse, not a share.
    engine::Vector3 force = snowImpactVelocity();
    if (snowBall) {
        force += engine::Vector3(0, 1, 0) * snowBall->upHitForce();
        force *= snowBall->ragdollHitForceMultiplier();
    }
    for (engine::RigidBody* body : ragdoll->rigidbodyList())
        body->AddForce(force, engine::ForceMode::Impulse);
}

void Elf::ShowHitScore(SnowBall* snowBall, const engine::Vector3& contactPoint, bool updateCombo) {
    // Counted before the combo is looked up, so a hit without a thrower's combo still enters the
    // statistics.
    LifetimeStats::Add(LifetimeStats::Counter::ElvesHit);
    if (PlayerComboScore* combo = ThrowerCombo(snowBall))
        combo->OnHitElfWithPresent(contactPoint, _scorePoint, _scoreGainedFromKilled, updateCombo);
}

void ElfBomb::ShowHitScore(SnowBall* snowBall, const engine::Vector3& contactPoint, bool) {
    LifetimeStats::Add(LifetimeStats::Counter::ElvesHit);
    if (PlayerComboScore* combo = ThrowerCombo(snowBall))
        combo->OnHitElfWithBomb(contactPoint, scorePoint(), scoreGainedFromKilled());
}

SNOWBOUND_REGISTER(Elf) {
    SNOWBOUND_FIELD(_presentNode);
    SNOWBOUND_FIELD(_randomPresentsToCarry);
    SNOWBOUND_FIELD(_ragdoll);
    SNOWBOUND_FIELD(_scorePoint);
    SNOWBOUND_FIELD(_scoreGainedFromKilled);
    SNOWBOUND_FIELD(_present);
}

// The penalty is the inherited _scoreGainedFromKilled. Its default of 1 would add a second, so a
// bomb elf's template must set it negative.
SNOWBOUND_REGISTER(ElfBomb) {}

}  // namespace game

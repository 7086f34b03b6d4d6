/*
 * Carries a snowball from launch to its return to the pool. SetBallisticVelocity sets the speed
 * once, and physics does the rest until a collision or leaving the view recycles the ball. Both
 * endings share _processedRecycleCall, so whichever comes first wins; Start clears it.
 */
#include "fight/throwing/snow_ball.h"

#include <algorithm>

#include "core/audio_player.h"
#include "core/particle_effect.h"
#include "engine/project.h"
#include "engine/random.h"
#include "engine/time.h"
#include "fight/scoring/player_combo_score.h"
#include "fight/shared/target_registry.h"
#include "fight/throwing/player.h"

namespace game {

engine::AudioClip* HitBySnowBallSoundFX::GetAudioClip() const {
    if (_audioClipList.empty()) return nullptr;
    // The upper bound is excluded, so three clips give indexes 0 to 2. An empty list has no valid
    // index and returns earlier.
    return _audioClipList[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(_audioClipList.size())))];
}

void SnowBall::Awake() {
    _animator = GetComponent<engine::Animator>();
    _rigidBody = GetComponent<engine::RigidBody>();
    _meshRenderer = GetComponent<engine::MeshRenderer>();
    _sphereCollider = GetComponent<engine::SphereCollider>();
    _trailRenderer = GetComponent<engine::TrailRenderer>();
}

void SnowBall::Start() { _processedRecycleCall = false; }

// The collider comes back on here, so Player::ArmSnowBall has to switch it off again for a ball in
// the hand.
void SnowBall::Recycle() {
    RecycleObject::Recycle();
    if (_meshRenderer) _meshRenderer->SetEnabled(true);
    if (_sphereCollider) _sphereCollider->SetEnabled(true);
    if (_rigidBody) _rigidBody->SetIsKinematic(false);
    EnableTrail(false);
}

// _timeDampner acts as a speed along the straight line: 15 units at 30 take 0.5 s.
float SnowBall::FlightTime(float distance) const {
    // A target at the hand itself would give no flight time at all (and a division by zero);
    // no ball can arrive sooner than one physics step, so that is the shortest flight.
    return std::max(distance / _timeDampner.value, engine::Time::FixedDeltaTime());
}

// Horizontal speed is constant, h / t; the vertical part covers the height difference and adds g *
// t / 2 to offset the fall. For a level target 30 units away with t = 1 and g = 10 this gives 30
// across and 5 up, and after 1 s the height is 5 - 5 = 0. Time is measured from start but
// displacement from the ball itself, so the ball should be at start when this is called. Gravity
// enters by magnitude only and is taken to point straight down.
engine::Vector3 SnowBall::GetVelocityToTarget(const engine::Vector3& target, const engine::Vector3& start) const {
    float d = engine::math::Distance(start, target);
    engine::Vector3 displacement = target - GetTransform().Position();
    engine::Vector3 horizontal(displacement.x, 0, displacement.z);
    float h = engine::math::Magnitude(horizontal);
    float g = engine::math::Magnitude(engine::Physics::Gravity());
    float t = FlightTime(d);
    engine::Vector3 velocity = engine::math::Normalize(horizontal) * (h / t);
    velocity.y = displacement.y / t + t * (g * 0.5f);
    return velocity;
}

void SnowBall::SetBallisticVelocity(const engine::Vector3& target, const engine::Vector3& start) {
    if (_rigidBody) _rigidBody->SetVelocity(GetVelocityToTarget(target, start));
}

void SnowBall::EnableCollider(bool enable) {
    if (_sphereCollider) _sphereCollider->SetEnabled(enable);
}

void SnowBall::EnableTrail(bool enable) {
    if (!_trailRenderer) return;
    // A fresh streak each flight, not one drawn back to where the last flight ended.
    if (enable) _trailRenderer->Clear();
    _trailRenderer->SetEnabled(enable);
}

void SnowBall::PlaySound(engine::AudioClip* audioClip) {
    if (!audioClip || !_audioPlayerPrefab) return;
    // The player comes from the pool rather than from the ball, so the sound does not depend on
    // the ball, which is recycled right after a hit.
    if (AudioPlayer* player = PoolObject(_audioPlayerPrefab)) player->PlayOneShot(audioClip);
}

void SnowBall::PlaySoundOf(const HitBySnowBallSoundFX* sounds) {
    if (sounds) PlaySound(sounds->GetAudioClip());
}

void SnowBall::StopScale() {
    if (_animator) _animator->SetBool("StopScale", true);
}

void SnowBall::ShouldResetComboScore(int layer) {
    if (layer == engine::Layers::NameToLayer("Elf") || layer == engine::Layers::NameToLayer("Reindeer")) return;
    if (PlayerComboScore* combo = ThrowerCombo(this)) combo->ResetComboScore();
}

void SnowBall::CreateParticleEffect(const engine::Vector3& spawnLocation) {
    ParticleEffectContainer::CreateAt(_particleOnDestroyPrefab, spawnLocation);
}

void SnowBall::OnCollisionEnter(const engine::Collision& collision) {
    // Two colliders touched in one step: the ball bursts once.
    if (_processedRecycleCall) return;
    // The layer comes from the collider that was touched, while the sounds below are looked up on
    // collision.object.
    ShouldResetComboScore(collision.collider->Object().Layer());
    CreateParticleEffect(collision.GetContact(0).point);
    engine::SceneObject* struck = collision.object;
    if (!IsPartOfTarget(*struck))  // a target plays its own hit sounds
        PlaySoundOf(struck->GetComponent<HitBySnowBallSoundFX>());
    Recycle();
    _processedRecycleCall = true;
}

// Leaving the view only parks the ball: no burst, no sound and no change to the combo.
void SnowBall::OnBecameInvisible() {
    // A ball that has already burst must not be recycled a second time.
    if (_processedRecycleCall) return;
    Recycle();
    _processedRecycleCall = true;
}

PlayerComboScore* ThrowerCombo(const SnowBall* snowBall) {
    Player* thrower = snowBall ? snowBall->thrownBy() : nullptr;
    return thrower ? thrower->GetComponent<PlayerComboScore>() : nullptr;
}

SNOWBOUND_REGISTER(HitBySnowBallSoundFX) { SNOWBOUND_FIELD(_audioClipList); }

SNOWBOUND_REGISTER(SnowBall) {
    SNOWBOUND_FIELD(_particleOnDestroyPrefab);
    SNOWBOUND_FIELD(_timeDampner);
    SNOWBOUND_FIELD(_ragdollHitForceMultiplier);
    SNOWBOUND_FIELD(_audioPlayerPrefab);
    SNOWBOUND_FIELD(_upHitForce);
    SNOWBOUND_FIELD(_processedRecycleCall);
    SNOWBOUND_FIELD(_thrownByPlayer);
    t.Method("StopScale", &SnowBall::StopScale);
}

}  // namespace game

// The snowball: a pooled physics object given once, at the throw, the exact launch velocity to
// the aimed point; on its first contact it bursts, sounds, breaks the combo on a miss, and parks.
#pragma once

#include <vector>

#include "core/object_pool.h"
#include "engine/animation.h"
#include "engine/audio.h"
#include "engine/physics.h"
#include "engine/render.h"

namespace game {

class Player;
class PlayerComboScore;
class ParticleEffect;
class AudioPlayer;

// The sounds an object makes when a snowball hits it.
class HitBySnowBallSoundFX : public engine::Component {
    SNOWBOUND_COMPONENT(HitBySnowBallSoundFX, engine::Component)
public:
    // A clip drawn uniformly from the list, or null when it is empty.
    engine::AudioClip* GetAudioClip() const;

private:
    std::vector<engine::AudioClip*> _audioClipList;
};

class SnowBall : public RecycleObject {
    SNOWBOUND_COMPONENT(SnowBall, RecycleObject)
public:
    // Parks the ball, then readies it for its next life: mesh and collider on, dynamic, no trail.
    void Recycle() override;

    // Velocity that reaches target from start after distance / _timeDampner seconds under
    // gravity (at least one physics step, so a zero distance never divides by zero).
    void SetBallisticVelocity(const engine::Vector3& target, const engine::Vector3& start);
    engine::Vector3 GetVelocityToTarget(const engine::Vector3& target, const engine::Vector3& start) const;
    // Flight time of a throw over that straight-line distance.
    float FlightTime(float distance) const;

    void EnableCollider(bool enable);
    void EnableTrail(bool enable);
    // One-shot through a pooled AudioPlayer (not moved); null clip: nothing.
    void PlaySound(engine::AudioClip* audioClip);
    // PlaySound of a clip drawn from an object's hit sounds; no sounds: nothing.
    void PlaySoundOf(const HitBySnowBallSoundFX* sounds);
    // Animation parameter "StopScale" = true (animation event).
    void StopScale();

    float upHitForce() const { return _upHitForce; }
    float ragdollHitForceMultiplier() const { return _ragdollHitForceMultiplier; }
    float timeDampner() const { return _timeDampner.value; }
    engine::RigidBody* rigidBody() const { return _rigidBody; }
    Player* thrownBy() const { return _thrownByPlayer; }
    void SetThrownBy(Player* player) { _thrownByPlayer = player; }
    bool processedRecycleCall() const { return _processedRecycleCall; }

    void OnCollisionEnter(const engine::Collision& collision) override;

protected:
    void Awake() override;
    void Start() override;
    void OnBecameInvisible() override;

    // Resets the thrower's combo unless the layer is "Elf" or "Reindeer".
    void ShouldResetComboScore(int layer);

    bool _processedRecycleCall = false;

private:
    void CreateParticleEffect(const engine::Vector3& spawnLocation);

    engine::Animator* _animator = nullptr;
    ParticleEffect* _particleOnDestroyPrefab = nullptr;
    engine::PositiveFloat _timeDampner{30};
    float _ragdollHitForceMultiplier = 1;
    AudioPlayer* _audioPlayerPrefab = nullptr;
    engine::RigidBody* _rigidBody = nullptr;
    engine::MeshRenderer* _meshRenderer = nullptr;
    engine::SphereCollider* _sphereCollider = nullptr;
    engine::TrailRenderer* _trailRenderer = nullptr;
    Player* _thrownByPlayer = nullptr;
    float _upHitForce = 0.75f;
};

// The combo on the thrower's scene object, where every hit and miss of a ball is reported; null
// without a ball, a thrower or a combo.
PlayerComboScore* ThrowerCombo(const SnowBall* snowBall);

}  // namespace game

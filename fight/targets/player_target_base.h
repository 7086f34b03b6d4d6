// Every moving target of the snowball fight: walks along its forward direction, reacts to a
// snowball, retires once it has crossed the middle and left the view, and keeps itself in the
// static registry while alive.
#pragma once

#include <vector>

#include "core/object_pool.h"
#include "engine/component.h"
#include "engine/math.h"
#include "fight/shared/target_registry.h"

namespace engine {
class RigidBody;
class Renderer;
struct Collision;
class Collider;
}  // namespace engine

namespace game {

class AnimationController;
class HitBySnowBallSoundFX;
class ParticleEffect;
class SnowBall;

class PlayerTargetBase : public RecycleObject {
    SNOWBOUND_COMPONENT(PlayerTargetBase, RecycleObject)
public:
    // The speed this life was spawned with (the spawner sets it).
    float originalSpeed = 0;
    // Set by the middle trigger zone; cleared at the start of every life.
    bool CrossedMiddleScene = false;

    void Recycle() override;
    virtual void SetSpeed(float speed);
    virtual void HitBySnowBall(SnowBall* snowBall, const engine::Vector3& contactPoint);
    virtual void InstantDeath(SnowBall* snowBall, const engine::Vector3& contactPoint);

    void SetImpactVelocity(const engine::Vector3& velocity);
    void SetSlowMotionWhenSantaPowerUp(bool slowMotion);
    void CreateParticleEffect();

    const std::vector<engine::Renderer*>& RendererList() const { return _rendererList; }
    bool IsProcessedRecycled() const { return _processedRecycled; }
    const engine::Vector3& MovementVelocity() const { return _movementVelocity; }
    bool IsSlowMotion() const { return _slowMotion; }

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnCollisionEnter(const engine::Collision& collision) override;
    void OnBecameInvisible() override;
    void OnDestroy() override;

protected:
    void PlayHitBySnowBallSoundFX(SnowBall* snowBall);
    float speed() const { return _speed; }
    AnimationController* animationController() const { return _animationController; }
    const engine::Vector3& snowImpactVelocity() const { return _snowImpactVelocity; }

    ParticleEffect* _particleOnDestroyPrefab = nullptr;
    HitBySnowBallSoundFX* _hitBySnowBallSoundFX = nullptr;
    float _speed = 1;
    AnimationController* _animationController = nullptr;
    engine::Vector3 _snowImpactVelocity{0, 0, 0};
    engine::Vector3 _movementVelocity{0, 0, 0};
    engine::RigidBody* _rigidBody = nullptr;
    std::vector<engine::Renderer*> _rendererList;
    bool _processedRecycled = false;
    float _clampImpactMagnitude = 1;
    float _movementSpeedWhenSantaPowerUp = 0.1f;
    bool _slowMotion = false;
    float _animationSpeedModifier = 1;
};

// The trigger zone across the middle of the fight scene.
class CrossedMiddleScene : public engine::Component {
    SNOWBOUND_COMPONENT(CrossedMiddleScene, engine::Component)
public:
    void OnTriggerEnter(engine::Collider& other) override;
};

}  // namespace game

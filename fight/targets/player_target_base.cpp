/*
 * Runs a target's life from Start to Recycle. Start resets the state of the last life and enters
 * the target in the shared registry, Update drives the body, and a snowball's collision stores its
 * impact before calling the virtual HitBySnowBall. A life ends by a hit or by leaving the view
 * past the middle, and _processedRecycled keeps later collisions and repeated calls from ending it
 * twice.
 */
#include "fight/targets/player_target_base.h"

#include <algorithm>

#include "core/animation_controller.h"
#include "core/particle_effect.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "fight/throwing/snow_ball.h"

namespace game {

void PlayerTargetBase::Awake() {
    _rigidBody = GetComponent<engine::RigidBody>();
    _animationController = GetComponent<AnimationController>();
    _rendererList.clear();
    Object().GetComponentsInChildren(_rendererList);
}

void PlayerTargetBase::Start() {
    _processedRecycled = false;
    CrossedMiddleScene = false;
    // Needs originalSpeed and the target's orientation to be set already, and the animation
    // controller found by Awake.
    SetSpeed(originalSpeed);
    _slowMotion = false;
    PlayerTargetContainer::Add(this);
}

void PlayerTargetBase::Update() {
    // Written anew on every update, so a push from physics does not slow or turn the target for
    // long.
    if (_rigidBody) _rigidBody->SetVelocity(_movementVelocity);
}

void PlayerTargetBase::OnCollisionEnter(const engine::Collision& collision) {
    if (_processedRecycled || !collision.collider) return;
    // The collider may sit on a child of the snowball, so the tag and the component are looked up
    // on the root.
    engine::SceneObject& root = collision.collider->GetTransform().Root().Object();
    if (!root.CompareTag("SnowBall")) return;
    SetImpactVelocity(collision.relativeVelocity);
    SnowBall* snowBall = root.GetComponent<SnowBall>();
    HitBySnowBall(snowBall, collision.GetContact(0).point);
}

void PlayerTargetBase::OnBecameInvisible() {
    // A target that has not reached the middle survives being out of view, so it can start its
    // walk off screen.
    if (CrossedMiddleScene) Recycle();
}

void PlayerTargetBase::OnDestroy() {
    RecycleObject::OnDestroy();
    // A scene change destroys live targets without retiring them: never leave one registered.
    PlayerTargetContainer::Remove(this);
}

void PlayerTargetBase::Recycle() {
    if (_processedRecycled) return;
    RecycleObject::Recycle();
    _processedRecycled = true;
    PlayerTargetContainer::Remove(this);
}

void PlayerTargetBase::SetSpeed(float speed) {
    _speed = speed;
    if (_animationController) _animationController->SetSpeed(_animationSpeedModifier * speed);
    // The velocity is worked out once and kept: turning the target later does not change its
    // course until SetSpeed runs again.
    _movementVelocity = GetTransform().TransformVector(engine::Vector3(0, 0, _speed));
}

void PlayerTargetBase::HitBySnowBall(SnowBall* snowBall, const engine::Vector3&) {
    PlayHitBySnowBallSoundFX(snowBall);
    CreateParticleEffect();
    Recycle();
}

void PlayerTargetBase::InstantDeath(SnowBall* snowBall, const engine::Vector3& contactPoint) {
    // The qualified call bypasses overrides of HitBySnowBall, so a subclass with its own reaction
    // must override InstantDeath too.
    PlayerTargetBase::HitBySnowBall(snowBall, contactPoint);  // the base reacts alike to both
}

void PlayerTargetBase::SetImpactVelocity(const engine::Vector3& velocity) {
    _snowImpactVelocity = velocity;
    float length = engine::math::Magnitude(velocity);
    // Shortens the vector but keeps its direction: with a limit of 1, (3,0,4) has length 5 and
    // becomes (0.6,0,0.8).
    if (length > _clampImpactMagnitude)
        _snowImpactVelocity = velocity / length * _clampImpactMagnitude;
}

void PlayerTargetBase::SetSlowMotionWhenSantaPowerUp(bool slowMotion) {
    if (slowMotion) {
        bool visible = std::any_of(_rendererList.begin(), _rendererList.end(),
                                   [](const engine::Renderer* r) { return r->IsVisible(); });
        if (!visible) return;
        // Scales originalSpeed, not the current speed, so repeated calls do not add up: 5 at a
        // factor of 0.1 gives 0.5 each time.
        SetSpeed(_movementSpeedWhenSantaPowerUp * originalSpeed);
        _slowMotion = true;
    } else {
        SetSpeed(originalSpeed);
        _slowMotion = false;
    }
}

void PlayerTargetBase::CreateParticleEffect() {
    ParticleEffectContainer::CreateAt(_particleOnDestroyPrefab, GetTransform().Position());
}

void PlayerTargetBase::PlayHitBySnowBallSoundFX(SnowBall* snowBall) {
    // The snowball plays the sound, so it does not hang on the target that is about to be
    // recycled; without a snowball the hit is silent.
    if (snowBall) snowBall->PlaySoundOf(_hitBySnowBallSoundFX);
}

void CrossedMiddleScene::OnTriggerEnter(engine::Collider& other) {
    // Only the object that owns the collider is searched, so the target component must sit beside
    // its collider.
    if (auto* target = other.Object().GetComponent<PlayerTargetBase>())
        target->CrossedMiddleScene = true;
}

SNOWBOUND_REGISTER(PlayerTargetBase) {
    SNOWBOUND_FIELD(originalSpeed);
    SNOWBOUND_FIELD(_particleOnDestroyPrefab);
    SNOWBOUND_FIELD(_hitBySnowBallSoundFX);
    SNOWBOUND_FIELD(_speed);
    SNOWBOUND_FIELD(_snowImpactVelocity);
    SNOWBOUND_FIELD(_movementVelocity);
    SNOWBOUND_FIELD(_processedRecycled);
    SNOWBOUND_FIELD(_clampImpactMagnitude);
    SNOWBOUND_FIELD(_movementSpeedWhenSantaPowerUp);
    SNOWBOUND_FIELD(_slowMotion);
    SNOWBOUND_FIELD(_animationSpeedModifier);
    SNOWBOUND_FIELD(CrossedMiddleScene);
    t.Statics([] {
        engine::Json list = engine::Json::array();
        for (PlayerTargetBase* target : PlayerTargetContainer::List())
            list.push_back(engine::PathOrNull(target));
        return engine::Json{{"PlayerTargetContainer._targetList", list}};
    });
}

SNOWBOUND_REGISTER(CrossedMiddleScene) {}

}  // namespace game

/*
 * Moves the menu's flying scenery. The leader is driven through its rigid body in the physics
 * step, while followers have their transforms set directly towards their target's current
 * position. Reindeer and presents take a random choice once in Start, and presents then turn on
 * every Update.
 */
#include "shell/flying_scenery.h"

#include "engine/animation.h"
#include "engine/random.h"
#include "engine/time.h"

namespace game {

void FlyingPlayer::Awake() { _rb = GetComponent<engine::RigidBody>(); }

void FlyingPlayer::FixedUpdate() {
    if (!_isActive) return;
    engine::Transform& t = GetTransform();
    if (!_followReindeer) {
        // A leader without drag keeps speeding up: the push repeats every step.
        if (_rb) _rb->AddForce(t.Forward() * _speed, engine::ForceMode::Impulse);
        return;
    }
    engine::Vector3 target = _followReindeer->Position();
    t.LookAt(target, engine::Vector3(0, 1, 0));
    float d = engine::math::Distance(t.Position(), target);
    // The share of the gap covered grows with the gap, so stragglers catch up faster: at distance
    // 4, speed 1 and a 0.02 s step it is 0.1, a move of 0.4.
    t.SetPosition(engine::math::Lerp(t.Position(), target, (d + _speed) * engine::Time::DeltaTime()));
}

void FlyingReindeer::Start() {
    if (auto* animator = GetComponent<engine::Animator>())
        animator->Play("Reindeer_Run", -1, engine::Random::Value());
}

void FlyingPresent::Start() {
    // With no meshes listed the renderer keeps the one it has.
    if (_presents.empty()) return;
    if (auto* renderer = GetComponent<engine::MeshRenderer>())
        renderer->SetMesh(_presents[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(_presents.size())))]);
}

void FlyingPresent::Update() { GetTransform().Rotate({0, 4, 0}); }

SNOWBOUND_REGISTER(FlyingPlayer) {
    SNOWBOUND_FIELD(_followReindeer);
    SNOWBOUND_FIELD(_isActive);
    SNOWBOUND_FIELD(_speed);
}
SNOWBOUND_REGISTER(FlyingReindeer) {}
SNOWBOUND_REGISTER(FlyingPresent) { SNOWBOUND_FIELD(_presents); }
SNOWBOUND_REGISTER(ScreenInput) {}

}  // namespace game

/*
 * Moves the rider one fixed step at a time and takes it through a cycle: StartMoving switches
 * movement on, Die switches it off and schedules InvokeGameOverMenu, and ContinueGame resets the
 * rider for another StartMoving. Within a step, position comes first, then the screen edge test,
 * then rotation, with body changes requested through the physics world. The current speed links
 * the stages: it eases up while riding, sets the strength of the ragdoll's throw at a crash, and
 * returns to zero on a continue.
 */
#include "sled/sled.h"

#include "core/audio_player.h"
#include "core/daily_slope.h"
#include "core/lifetime_stats.h"
#include "core/transform_extension.h"
#include "core/ui_score_total.h"
#include "engine/animation.h"
#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/device.h"
#include "engine/input.h"
#include "engine/particles.h"
#include "engine/project.h"
#include "engine/ray.h"
#include "engine/render.h"
#include "engine/scene_memory.h"
#include "engine/time.h"
#include "sled/continue_manager.h"
#include "sled/object_placer.h"
#include "sled/sled_score.h"

namespace game {

void Sled::Awake() {
    _audioSource = GetComponent<engine::AudioSource>();
    _collider = GetComponent<engine::Collider>();
    _rigidbody = GetComponent<engine::RigidBody>();
    _santaAnimator = GetComponentInChildren<engine::Animator>();
    Object().GetComponentsInChildren(_trailRenderer, false);
    // Read before the first turn: UpdateRotation and FaceAhead both measure from this heading, so
    // a later reading would tilt the whole run to one side.
    _originalForwardVector = GetTransform().Forward();
    _groundMask = engine::Layers::GetMask({"Ground"});
    LifetimeStats::DiscardPending();  // what a run left unfinished gathered does not count
}

void Sled::FixedUpdate() {
    // Both clocks advance only while riding, so waiting and the continue countdown add nothing.
    // SledGhost spaces its samples by the run clock.
    if (_enableMovement) {
        _rideSeconds += engine::Time::FixedDeltaTime();
        _runSeconds += engine::Time::FixedDeltaTime();
        UpdateMovement();
        CollidedWithEdgeOfScreen();
        UpdateRotation();
    } else {
        _rigidbody->SetVelocity(engine::Vector3(0, 0, 0));
        _rigidbody->SetAngularVelocity(engine::Vector3(0, 0, 0));
    }
}

void Sled::UpdateMovement() {
    const float step = engine::Time::FixedDeltaTime();
    // Closes a fraction of the remaining gap each step, so the speed nears _speed without passing
    // it. With _speed 20 and a step of 0.02 it goes 0, 0.4, 0.792.
    _currentSpeed = engine::math::Lerp(_currentSpeed, _speed, step);
    engine::Vector3 ground;
    // With no ground within reach the body is not moved in this step, though the speed has already
    // eased.
    if (!GetGroundPosition(_rigidbody->Position(), ground)) return;
    const engine::Vector3 forward = _rigidbody->Rotation() * engine::math::Forward();
    // Starting from the ground point instead of the body's own height corrects the height at every
    // step, so errors do not add up down the slope.
    _rigidbody->MovePosition(ground + forward * (_currentSpeed * engine::Time::DeltaTime()));
}

// The rider stands exactly on the ground after every step, and a Bullet ray that starts on a
// surface (within the shape's collision margin) does not hit it: the ray starts a little above
// the point and still reaches 10 units below it.
constexpr float GroundRayLift = 0.05f;

// Replaces only the height: x and z stay those of inPos. On a miss newPos equals inPos and the
// result is false.
bool Sled::GetGroundPosition(const engine::Vector3& inPos, engine::Vector3& newPos) {
    newPos = inPos;
    const engine::Ray ray(inPos + engine::Vector3(0, GroundRayLift, 0), engine::Vector3(0, -1, 0));
    const int hits = engine::Physics::RaycastNonAlloc(ray, _raycastHit, 10 + GroundRayLift,
                                                      _groundMask,
                                                      engine::QueryTriggerInteraction::Ignore);
    if (hits == 0) return false;
    newPos.y = _raycastHit[0].point.y;
    return true;
}

// The body's rotation is eased (through the physics world, so that the move made in this step
// stands); the transform shows it after the step.
void Sled::UpdateRotation() {
    // Half the swing to either side of the original heading: 45 gives -22.5 or 22.5. Measuring
    // from that fixed heading, not the current one, keeps repeated taps from adding up.
    const float angle = _turnLeft ? -_maxTurnAngle * 0.5f : _maxTurnAngle * 0.5f;
    const engine::Quaternion current = _rigidbody->Rotation();
    const engine::Vector3 up = current * engine::math::Up();
    const engine::Vector3 target = engine::math::AngleAxis(angle, up) * _originalForwardVector;
    const engine::Quaternion targetRotation = engine::math::LookRotation(target, up);
    // Turns by a share of the angle still left, quick at first and then slower. With _turnSpeed 5
    // and a step of 0.02 a tenth goes each time: 45 degrees left, then 40.5, then 36.45.
    _rigidbody->MoveRotation(engine::math::Slerp(current, targetRotation,
                                                 _turnSpeed * engine::Time::DeltaTime()));
}

void Sled::CollidedWithEdgeOfScreen() {
    const engine::Vector3 p = _rigidbody->Position();
    const float left = _mainCamera->ViewportToWorldPoint(engine::Vector3(0, 0.5f, 0)).x;
    // Only the edge's x matters; borrowing the rider's own y and z turns the box test into a check
    // of whether the edge lies within the collider's width.
    bool hit = _collider->WorldBounds().Contains(engine::Vector3(left, p.y, p.z));
    if (!hit) {
        const float right = _mainCamera->ViewportToWorldPoint(engine::Vector3(1, 0.5f, 0)).x;
        hit = _collider->WorldBounds().Contains(engine::Vector3(right, p.y, p.z));
    }
    if (!hit) return;
    Die();
    _audioPlayer->PlayOneShot(_audioPlayer->_treeImpact);
}

void Sled::OnCollisionEnter(const engine::Collision& collision) {
    const engine::SceneObject* other = collision.collider ? &collision.collider->Object() : nullptr;
    if (!other) return;
    // Only a tree ends the ride. Presents and snowmen just play their sound here.
    if (other->CompareTag("PineSled")) {
        _audioPlayer->PlayOneShot(_audioPlayer->_treeImpact);
        Die();
    } else if (other->CompareTag("Present")) {
        _audioPlayer->PlayOneShot(_audioPlayer->_presentCollect);
    } else if (other->CompareTag("Snowman")) {
        _audioPlayer->PlayOneShot(_audioPlayer->_snowmanImpact);
    }
}

void Sled::StartMoving() {
    _ps->Play();
    SledScore* score = GetComponent<SledScore>();
    if (engine::Animator* totalAnimator = score->_totalScore->GetComponent<engine::Animator>())
        totalAnimator->SetBool("FadeIn", true);
    if (_audioSource) _audioSource->Play();
    const engine::Vector3 pointer = engine::Input::PointerPosition();
    const int screenWidth = _mainCamera->PixelWidth();
    _enableMovement = true;
    _enableControl = true;
    _rideSeconds = 0;
    // A pointer right of the middle sets the rider off to the left. On a 1080 pixel screen, 700
    // gives left, while 300 or exactly 540 gives right.
    _turnLeft = pointer.x > static_cast<float>(screenWidth) * 0.5f;
    AnimateSanta(true);
    EnableTrailRenderer(true);
    _hasStartedMoving = true;
}

// Changes only the target side; UpdateRotation eases the body round over the next steps.
// SledInputBase checks EnableControl before calling.
void Sled::Turn() {
    _turnLeft = !_turnLeft;
    _audioPlayer->PlayOneShot(_audioPlayer->_sledTurn);
}

void Sled::Die() {
    _ps->Stop();
    if (_audioSource) _audioSource->Stop();
    _enableMovement = false;
    _enableControl = false;
    AnimateSanta(false);
    EnableCollider(false);
    UseRagdoll(true);
    EnableTrailRenderer(false);
    // Dropping a call already waiting means that a second death within the delay, such as a tree
    // and a screen edge together, still records the run once.
    CancelInvoke("InvokeGameOverMenu");
    Invoke("InvokeGameOverMenu", _delayInvokeContinueUIWhenDead);
    engine::Device::Vibrate();
}

void Sled::UseRagdoll(bool use) {
    if (!use) {
        _santaRagdoll->SetActive(false);
        _santa->SetActive(true);
        return;
    }
    _santaRagdoll->SetActive(true);
    // Santa's pose is matched before he is hidden, so the ragdoll takes over where he was.
    TransformExtension::ReplicateTransformHierarchy(_santaRagdoll->GetTransform(),
                                                    _santa->GetTransform());
    _santa->SetActive(false);
    // Both parts grow with the speed at the crash, so Die must leave _currentSpeed alone. At speed
    // 20 with factors 1 and 50, each body gets 1000 up and 1000 forward.
    const engine::Vector3 force =
        engine::math::Up() * (_upForceWhenDie * _currentSpeed * _ragdollForceMultiplier) +
        GetTransform().Forward() * (_currentSpeed * _ragdollForceMultiplier);
    engine::ScopedSceneMemory sceneMemory;  // the ragdoll's list, set up at its first use
    _santaRagdoll->GetComponentsInChildren(_ragdollBodies, false);
    for (engine::RigidBody* body : _ragdollBodies) body->AddForce(force);
    _ragdollBodies.clear();
}

void Sled::InvokeGameOverMenu() {
    const int score = GetTotalScore();
    _continue->SetHighScoreSaved(_continue->RecordRun(score));
    // The ride's figures are stored at every crash; a continued run is still one game.
    LifetimeStats::Offer(LifetimeStats::Counter::LongestRideSeconds, static_cast<std::int32_t>(_rideSeconds));
    LifetimeStats::EndGame(DailySlope::Mode(), !_hasContinued);
    _continue->SetFinalScore(score);
    _continue->IncrementNumGamesPlayed();
    // One continue per run: after it _hasContinued stays true, and the next crash goes straight to
    // the menu.
    if (!_hasContinued && _continue->ContinueCheck(score)) {
        _continue->StartCountdown();
        _canContinue = true;
    } else {
        _continue->ShowGameOverMenu(score);
    }
}

int Sled::GetTotalScore() const { return GetComponent<SledScore>()->GetTotalScore(); }

void Sled::ContinueGame() {
    FaceAhead();
    PositionMiddleScreen();
    EnableCollider(true);
    UseRagdoll(false);
    _hasContinued = true;
    _canContinue = false;
    // Must follow PositionMiddleScreen, because the clearing is centred on the rider's new place.
    _objectPlacer->ClearObjects(GetTransform().Position());
    _hasStartedMoving = false;
    // Done after the move, so no old trail remains from the crash point.
    ClearTrailRenderer();
    _currentSpeed = 0;
}

void Sled::FaceAhead() {
    engine::Transform& t = GetTransform();
    t.SetRotation(engine::math::LookRotation(_originalForwardVector, t.Up()));
}

// Shifts x alone; the rider keeps the height and the distance down the slope where it crashed.
void Sled::PositionMiddleScreen() {
    engine::Transform& t = GetTransform();
    engine::Vector3 p = t.Position();
    p.x = _mainCamera->ViewportToWorldPoint(engine::Vector3(0.5f, 0.5f, 0)).x;
    t.SetPosition(p);
}

void Sled::ShouldShowAdvert() { _continue->ContinueClick(); }

void Sled::AnimateSanta(bool animate) {
    if (_santaAnimator) _santaAnimator->SetFloat("Speed", animate ? 1.0f : 0.0f);
}

bool Sled::IsRagdollUsed() const { return _santaRagdoll->ActiveInHierarchy(); }

bool Sled::IsCountingDown() const { return _continue->IsCountingDown(); }

void Sled::EnableCollider(bool enable) { _collider->SetEnabled(enable); }

void Sled::EnableTrailRenderer(bool enable) {
    for (engine::TrailRenderer* trail : _trailRenderer) trail->SetEmitting(enable);
}

void Sled::ClearTrailRenderer() {
    for (engine::TrailRenderer* trail : _trailRenderer) trail->Clear();
}

SNOWBOUND_REGISTER(Sled) {
    SNOWBOUND_FIELD(_audioPlayer, engine::Required);
    SNOWBOUND_FIELD(_ps, engine::Required);
    SNOWBOUND_FIELD(_continue, engine::Required);
    // Units a second down the slope; easing a second toward the turn; the whole swing, degrees.
    SNOWBOUND_FIELD(_speed, engine::Range{1, 500});
    SNOWBOUND_FIELD(_turnSpeed, engine::Range{0, 100});
    SNOWBOUND_FIELD(_maxTurnAngle, engine::Range{1, 180});
    SNOWBOUND_FIELD(_santaRagdoll, engine::Required);
    SNOWBOUND_FIELD(_santa, engine::Required);
    SNOWBOUND_FIELD(_objectPlacer, engine::Required);
    SNOWBOUND_FIELD(_mainCamera, engine::Required);
    SNOWBOUND_FIELD(_delayInvokeContinueUIWhenDead, engine::Range{0, 60});
    SNOWBOUND_FIELD(_upForceWhenDie, engine::Range{0, 100});
    SNOWBOUND_FIELD(_ragdollForceMultiplier, engine::Range{0, 1000});
    // The delayed call in Die finds the method by this name, so the strings must match.
    t.Method("InvokeGameOverMenu", &Sled::InvokeGameOverMenu);
}

}  // namespace game

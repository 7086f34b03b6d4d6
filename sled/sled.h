// The rider of the sled run: Santa on a sled that slides down the endless slope on its own,
// easing up to its top speed, kept on the ground by a downward ray, and always swinging toward
// one of two fixed headings that each tap flips between. A tree or a screen edge kills it; after
// a delay it hands over to the continue and game-over flow.
#pragma once

#include <array>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/physics.h"

namespace engine {
class Animator;
class AudioSource;
class Camera;
class ParticleSystem;
class TrailRenderer;
}  // namespace engine

namespace game {

class AudioPlayer;
class ContinueManager;
class ObjectPlacer;

class Sled : public engine::Component {
    SNOWBOUND_COMPONENT(Sled, engine::Component)
public:
    // Starts or restarts the ride from the current speed (0 at the first start and after a
    // continue); the steering side comes from the pointer's side of the screen.
    void StartMoving();
    // Flips the steering side and plays the turn sound.
    void Turn();
    // Puts the dead rider back for a continue: facing ahead at the screen's middle, the track
    // around it cleared, speed 0. The caller runs StartMoving next.
    void ContinueGame();
    // For a control of the scene's user interface: asks the continue manager for the advert.
    void ShouldShowAdvert();
    // "Speed" of Santa's animation: 1 when animate, 0 otherwise.
    void AnimateSanta(bool animate);
    // Santa's ragdoll is shown (the rider is dead and not yet continued).
    bool IsRagdollUsed() const;
    // The continue manager's continue countdown runs.
    bool IsCountingDown() const;

    bool EnableControl() const { return _enableControl; }
    void SetEnableControl(bool enable) { _enableControl = enable; }
    bool CanContinue() const { return _canContinue; }
    void SetCanContinue(bool canContinue) { _canContinue = canContinue; }
    bool HasStartedMoving() const { return _hasStartedMoving; }
    void SetHasStartedMoving(bool started) { _hasStartedMoving = started; }

    // Read-only views for tests and tools.
    float currentSpeed() const { return _currentSpeed; }
    bool turnLeft() const { return _turnLeft; }
    bool enableMovement() const { return _enableMovement; }
    bool hasContinued() const { return _hasContinued; }
    // Seconds of riding: since this life set off, and over the whole run (continues included).
    float RideSeconds() const { return _rideSeconds; }
    float RunSeconds() const { return _runSeconds; }
    const engine::Vector3& originalForwardVector() const { return _originalForwardVector; }
    float speed() const { return _speed; }
    float turnSpeed() const { return _turnSpeed; }
    float maxTurnAngle() const { return _maxTurnAngle; }
    float delayInvokeContinueUIWhenDead() const { return _delayInvokeContinueUIWhenDead; }

protected:
    void Awake() override;
    void FixedUpdate() override;
    void OnCollisionEnter(const engine::Collision& collision) override;

private:
    // Delayed call "InvokeGameOverMenu": stores the score and opens the continue offer or the
    // game-over menu.
    void InvokeGameOverMenu();
    void Die();
    void UseRagdoll(bool use);
    void FaceAhead();
    void PositionMiddleScreen();
    void EnableCollider(bool enable);
    void EnableTrailRenderer(bool enable);
    void ClearTrailRenderer();
    void UpdateMovement();
    void UpdateRotation();
    bool GetGroundPosition(const engine::Vector3& inPos, engine::Vector3& newPos);
    void CollidedWithEdgeOfScreen();
    int GetTotalScore() const;

    bool _enableControl = false;
    bool _canContinue = false;
    engine::AudioSource* _audioSource = nullptr;
    AudioPlayer* _audioPlayer = nullptr;
    bool _hasStartedMoving = false;
    engine::ParticleSystem* _ps = nullptr;
    ContinueManager* _continue = nullptr;
    float _speed = 1;
    float _turnSpeed = 1;
    float _maxTurnAngle = 45;
    engine::Vector3 _originalForwardVector{0, 0, 1};
    bool _turnLeft = true;
    float _currentSpeed = 0;
    bool _enableMovement = false;
    engine::RigidBody* _rigidbody = nullptr;
    engine::Collider* _collider = nullptr;
    std::array<engine::RaycastHit, 1> _raycastHit{};
    engine::SceneObject* _santaRagdoll = nullptr;
    engine::SceneObject* _santa = nullptr;
    engine::Animator* _santaAnimator = nullptr;
    ObjectPlacer* _objectPlacer = nullptr;
    engine::Camera* _mainCamera = nullptr;
    float _delayInvokeContinueUIWhenDead = 2;
    std::vector<engine::TrailRenderer*> _trailRenderer;
    float _upForceWhenDie = 1;
    float _ragdollForceMultiplier = 50;
    bool _hasContinued = false;
    float _rideSeconds = 0;
    float _runSeconds = 0;
    std::vector<engine::RigidBody*> _ragdollBodies;  // scratch for the throw, reused
    engine::LayerMask _groundMask{};                  // "Ground", looked up on creation
};

}  // namespace game

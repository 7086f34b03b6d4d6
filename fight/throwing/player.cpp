/*
 * Takes the ball in Santa's hand through its cycle of arming, throwing and cooling down. A throw
 * empties the hand and blocks further throws until the delayed "EnableCanFire"; the hand is
 * refilled by ArmSnowBall, called from outside or by the next throw that finds it empty. The
 * power-up flag decides which prefab the next ball comes from, so each change of the flag is
 * followed by arming again.
 */
#include "fight/throwing/player.h"

#include "core/object_pool.h"
#include "engine/device.h"
#include "fight/scoring/count_down_timer.h"
#include "fight/shared/target_registry.h"
#include "fight/throwing/santa_animation.h"
#include "fight/scoring/player_combo_score.h"
#include "fight/throwing/snow_ball.h"

namespace engine {
// A combo step of 0 would start the power-up on every hit (or divide by zero): refused at load.
template <>
struct FieldCodec<game::ComboStep> {
    static void Load(game::ComboStep& m, const Json& v, FieldReader& r, const std::string& p) {
        std::int32_t value = m.value;
        detail::LoadInt(value, v, r, p);
        // A value below 1 returns before the assignment, so with 0 in the file m keeps what it
        // had, 10 by default.
        if (v.is_number() && value < 1) {
            r.Fail(p, "must be at least 1");
            return;
        }
        m.value = value;
    }
    static void Copy(game::ComboStep& d, const game::ComboStep& s, const CloneMap&) { d = s; }
    static Json Dump(const game::ComboStep& m) { return m.value; }
    static bool IsSet(const game::ComboStep&) { return true; }
};
}  // namespace engine

namespace game {

Player* Player::_instance = nullptr;

void Player::Awake() {
    _instance = this;
    engine::Device::SetSleepTimeout(engine::Device::NeverSleep);
    _animationController = GetComponent<SantaAnimationController>();
    _audioSource = GetComponent<engine::AudioSource>();
    // The combo score reaches the power-up through this pointer.
    if (auto* combo = GetComponent<PlayerComboScore>()) combo->SetPowerUp(this);
    // Each fight starts with an empty pool and registry: nothing of an earlier scene survives.
    ObjectPool::Clear();
    PlayerTargetContainer::ClearElfList();
}

// Arming waits for Start because Awake empties the pool.
void Player::Start() { ArmSnowBall(); }

void Player::OnDestroy() {
    ObjectPool::Clear();
    // A newer Player may already have taken the slot in its Awake; its pointer must stay.
    if (_instance == this) _instance = nullptr;
}

// Reads the flag at creation, so callers set _powerUpActivated before they arm.
SnowBall* Player::CreateNewSnowBall() {
    return ObjectPool::Create(_powerUpActivated ? _powerUpSnowBallPrefab : _snowBallPrefab);
}

void Player::ArmSnowBall() {
    if (_armedSnowBall) _armedSnowBall->Recycle();
    _armedSnowBall = CreateNewSnowBall();
    engine::Transform& ball = _armedSnowBall->GetTransform();
    ball.SetParent(_snowBallStartNode);
    ball.SetPosition(_snowBallStartNode->Position());
    ball.SetLocalPosition(engine::Vector3(0, 0, 0));
    if (engine::RigidBody* body = _armedSnowBall->rigidBody()) {
        // Held still and weightless, the ball stays in the hand until FireSnowBall undoes both.
        body->SetConstraints(engine::RigidbodyConstraints::FreezeAll);
        body->SetUseGravity(false);
    }
    // Recycle leaves the collider on, so a ball from the pool needs it switched off while it is
    // held.
    _armedSnowBall->EnableCollider(false);
}

void Player::FireSnowBall(const engine::Vector3& targetPos) {
    if (!_canFire) return;
    if (_countDownTimer && _countDownTimer->IsTimeOut()) return;
    // The hand can still be empty when no re-arm has come since the last throw.
    if (!_armedSnowBall) ArmSnowBall();

    SnowBall* ball = _armedSnowBall;
    ball->GetTransform().SetParent(nullptr, true);
    if (engine::RigidBody* body = ball->rigidBody()) {
        // Released before the velocity is set, since a fully frozen body would not fly.
        body->SetConstraints(engine::RigidbodyConstraints::None);
        body->SetUseGravity(true);
    }
    ball->EnableCollider(true);
    ball->EnableTrail(true);
    ball->SetBallisticVelocity(targetPos, _snowBallStartNode->Position());
    ball->SetThrownBy(this);
    // The hand must be empty before DeactivatePowerUp below: it arms a new ball, and ArmSnowBall
    // recycles whatever this pointer holds, which would take back the ball just thrown.
    _armedSnowBall = nullptr;

    if (_animationController) _animationController->Throw();
    if (_powerUpActivated) DeactivatePowerUp();
    SetFireCoolDown();
    PlayThrowSoundFX();
}

void Player::SetFireCoolDown() {
    _canFire = false;
    float coolDown = _powerUpActivated ? _powerUpCoolDownBeforeFiring : _coolDownBeforeFiring;
    // Leaves a single pending call, so an older one cannot end this cooldown early.
    CancelInvoke("EnableCanFire");
    Invoke("EnableCanFire", coolDown);
}

void Player::EnableCanFire() { _canFire = true; }

void Player::PlayThrowSoundFX() {
    if (_audioSource && _throwSnowBallSoundFX) _audioSource->PlayOneShot(_throwSnowBallSoundFX);
}

void Player::ActivatePowerUp() {
    _powerUpActivated = true;
    if (_armedSnowBall) _armedSnowBall->Recycle();
    ArmSnowBall();
    if (_powerUpUIEffect) _powerUpUIEffect->SetActive(true);
    // A new activation restarts the wait: with 3 s, activating at 0 s and again at 2 s ends at 5
    // s, not at 3 s.
    CancelInvoke("CancelPowerUp");
    Invoke("CancelPowerUp", _timeHideYouAreOnFireText);
    if (_youAreOnFireText) _youAreOnFireText->SetActive(true);
    PlayPowerUpSoundFX();
}

// The flag drops first so that ArmSnowBall picks the ordinary ball. After a power-up throw the
// pending "CancelPowerUp" is left to run, as it still has to hide the text.
void Player::DeactivatePowerUp() {
    _powerUpActivated = false;
    if (_powerUpUIEffect) _powerUpUIEffect->SetActive(false);
    ArmSnowBall();
}

void Player::CancelPowerUp() {
    HideYouAreOnFireText();
    if (_powerUpUIEffect) _powerUpUIEffect->SetActive(false);
    DeactivatePowerUp();
}

void Player::HideYouAreOnFireText() {
    if (_youAreOnFireText) _youAreOnFireText->SetActive(false);
}

void Player::PlayPowerUpSoundFX() {
    if (_audioSource && _powerUpSFX) _audioSource->PlayOneShot(_powerUpSFX);
}

SNOWBOUND_REGISTER(Player) {
    SNOWBOUND_FIELD(_snowBallPrefab, engine::Required);
    SNOWBOUND_FIELD(_powerUpSnowBallPrefab, engine::Required);
    SNOWBOUND_FIELD(_snowBallStartNode, engine::Required);
    SNOWBOUND_FIELD(_throwSnowBallSoundFX);
    SNOWBOUND_FIELD(_coolDownBeforeFiring);
    SNOWBOUND_FIELD(_powerUpCoolDownBeforeFiring);
    SNOWBOUND_FIELD(_powerUpTime);
    SNOWBOUND_FIELD(_numComboActivatesPowerUp);
    SNOWBOUND_FIELD(_countDownTimer);
    SNOWBOUND_FIELD(_powerUpUIEffect);
    SNOWBOUND_FIELD(_youAreOnFireText);
    SNOWBOUND_FIELD(_timeHideYouAreOnFireText);
    SNOWBOUND_FIELD(_powerUpSFX);
    SNOWBOUND_FIELD(_canFire);
    SNOWBOUND_FIELD(_armedSnowBall);
    SNOWBOUND_FIELD(_powerUpActivated);
    t.Method("ArmSnowBall", &Player::ArmSnowBall);
    // This name and "CancelPowerUp" are the ones Invoke uses above; renaming one side alone breaks
    // the delayed call.
    t.Method("EnableCanFire", &Player::EnableCanFire);
    t.Method("ActivatePowerUp", &Player::ActivatePowerUp);
    t.Method("DeactivatePowerUp", &Player::DeactivatePowerUp);
    t.Method("CancelPowerUp", &Player::CancelPowerUp);
    t.Statics([] { return engine::Json{{"_instance", engine::PathOrNull(_instance)}}; });
}

}  // namespace game

// Santa in the snowball fight: arms a pooled ball in the hand, throws it on the exact ballistic
// arc to the aimed point, keeps the cooldown, and runs the power-up that arms a fireball.
#pragma once

#include <cstdint>

#include "engine/audio.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/registry.h"
#include "fight/scoring/player_combo_score.h"

namespace game {

class SnowBall;
class SantaAnimationController;
class CountDownTimer;

// A count that must be at least 1 (files giving less fail to load).
struct ComboStep {
    std::int32_t value = 10;
};

class Player : public engine::Component, public ComboPowerUp {
    SNOWBOUND_COMPONENT(Player, engine::Component)
public:
    static Player* instance() { return _instance; }

    // Throws the armed ball at targetPos unless cooling down or the clock has run out.
    void FireSnowBall(const engine::Vector3& targetPos);
    // Recycles whatever the hand holds and puts a fresh ball of the current kind there.
    void ArmSnowBall();
    // Delayed call "EnableCanFire".
    void EnableCanFire();

    // Power-up: arms a fireball for one throw (or until "CancelPowerUp").
    void ActivatePowerUp() override;
    void DeactivatePowerUp();
    // Delayed call "CancelPowerUp".
    void CancelPowerUp();

    bool powerUpActivated() const { return _powerUpActivated; }
    CountDownTimer* countDownTimer() const { return _countDownTimer; }
    std::int32_t numComboActivatesPowerUp() const override { return _numComboActivatesPowerUp.value; }
    bool canFire() const { return _canFire; }
    SnowBall* armedSnowBall() const { return _armedSnowBall; }
    engine::Transform* snowBallStartNode() const { return _snowBallStartNode; }
    float coolDownBeforeFiring() const { return _coolDownBeforeFiring; }

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    SnowBall* CreateNewSnowBall();
    void SetFireCoolDown();
    void PlayThrowSoundFX();
    void HideYouAreOnFireText();
    void PlayPowerUpSoundFX();

    static Player* _instance;

    SnowBall* _snowBallPrefab = nullptr;
    SnowBall* _powerUpSnowBallPrefab = nullptr;
    engine::Transform* _snowBallStartNode = nullptr;
    engine::AudioClip* _throwSnowBallSoundFX = nullptr;
    float _coolDownBeforeFiring = 0.5f;
    SantaAnimationController* _animationController = nullptr;
    engine::AudioSource* _audioSource = nullptr;
    bool _canFire = true;
    SnowBall* _armedSnowBall = nullptr;
    bool _powerUpActivated = false;
    float _powerUpCoolDownBeforeFiring = 0.05f;
    float _powerUpTime = 10;
    ComboStep _numComboActivatesPowerUp{10};
    CountDownTimer* _countDownTimer = nullptr;
    engine::SceneObject* _powerUpUIEffect = nullptr;
    engine::SceneObject* _youAreOnFireText = nullptr;
    float _timeHideYouAreOnFireText = 3;
    engine::AudioClip* _powerUpSFX = nullptr;
};

}  // namespace game

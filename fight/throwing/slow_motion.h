// Slows the game clock (the spawners divide their delays by the speed while it is on).
#pragma once

#include "engine/component.h"
#include "engine/particles.h"
#include "engine/registry.h"

namespace game {

class CountDownTimer;

class SlowMotion : public engine::Component {
    SNOWBOUND_COMPONENT(SlowMotion, engine::Component)
public:
    static SlowMotion* instance() { return _slowMotion; }

    // Time scale = _slowMotionSpeed.
    void Activate();
    // Time scale = 1.
    void Deactivate();
    bool Activated() const { return _activated; }
    float SlowMotionSpeed() const { return _slowMotionSpeed; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    static SlowMotion* _slowMotion;
    bool _activated = false;
    float _slowMotionSpeed = 0.1f;
    engine::ParticleSystem* _snowParticleSystem = nullptr;
    float _snowParticleSystemSlowMotion = 0.1f;
    CountDownTimer* _countDownTimer = nullptr;
};

}  // namespace game

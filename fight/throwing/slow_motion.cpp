#include "fight/throwing/slow_motion.h"

#include "engine/time.h"
#include "fight/scoring/count_down_timer.h"

namespace game {

SlowMotion* SlowMotion::_slowMotion = nullptr;

void SlowMotion::Awake() { _slowMotion = this; }

void SlowMotion::OnDestroy() {
    if (_slowMotion == this) _slowMotion = nullptr;
}

void SlowMotion::Activate() {
    _activated = true;
    engine::Time::SetTimeScale(_slowMotionSpeed);
}

void SlowMotion::Deactivate() {
    _activated = false;
    engine::Time::SetTimeScale(1);
}

SNOWBOUND_REGISTER(SlowMotion) {
    t.Field("_slowMotionSpeed", &SlowMotion::_slowMotionSpeed);
    t.Field("_snowParticleSystem", &SlowMotion::_snowParticleSystem);
    t.Field("_snowParticleSystemSlowMotion", &SlowMotion::_snowParticleSystemSlowMotion);
    t.Field("_countDownTimer", &SlowMotion::_countDownTimer);
    t.Field("Activated", &SlowMotion::_activated);
    t.Method("Activate", &SlowMotion::Activate);
    t.Method("Deactivate", &SlowMotion::Deactivate);
    t.Statics([] { return engine::Json{{"_slowMotion", engine::PathOrNull(_slowMotion)}}; });
}

}  // namespace game

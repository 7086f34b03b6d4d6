/*
 * Switches the global time scale between _slowMotionSpeed and 1, and keeps a flag that other code
 * reads through the shared instance.
 */
#include "fight/throwing/slow_motion.h"

#include "engine/time.h"
#include "fight/scoring/count_down_timer.h"

namespace game {

SlowMotion* SlowMotion::_slowMotion = nullptr;

void SlowMotion::Awake() { _slowMotion = this; }

void SlowMotion::OnDestroy() {
    // Clears the slot only if it is still this object's, so a later instance is kept.
    if (_slowMotion == this) _slowMotion = nullptr;
}

void SlowMotion::Activate() {
    // Flag and time scale change together, because the spawners judge by the flag alone.
    _activated = true;
    engine::Time::SetTimeScale(_slowMotionSpeed);
}

void SlowMotion::Deactivate() {
    _activated = false;
    engine::Time::SetTimeScale(1);
}

SNOWBOUND_REGISTER(SlowMotion) {
    SNOWBOUND_FIELD(_slowMotionSpeed);
    SNOWBOUND_FIELD(_snowParticleSystem);
    SNOWBOUND_FIELD(_snowParticleSystemSlowMotion);
    SNOWBOUND_FIELD(_countDownTimer);
    // Files and dumps name it "Activated"; the member keeps the private-field style.
    t.Field("Activated", &SlowMotion::_activated);
    t.Method("Activate", &SlowMotion::Activate);
    t.Method("Deactivate", &SlowMotion::Deactivate);
    t.Statics([] { return engine::Json{{"_slowMotion", engine::PathOrNull(_slowMotion)}}; });
}

}  // namespace game

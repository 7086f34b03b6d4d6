/*
 * Passes a time scale on to Time and registers setting it, pausing and resuming under text names.
 */
#include "engine/time_control.h"

#include "engine/time.h"

namespace engine {

void TimeControl::SetTimeScale(float scale) { Time::SetTimeScale(scale); }

SNOWBOUND_REGISTER(TimeControl) {
    t.Method("SetTimeScale", &TimeControl::SetTimeScale);
    t.Method("Pause", &TimeControl::Pause);
    t.Method("Resume", &TimeControl::Resume);
}

}  // namespace engine

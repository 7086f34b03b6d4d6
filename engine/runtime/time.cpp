// Time as game code reads it: the current runtime's clocks and scale.
#include "engine/time.h"

#include <algorithm>

#include "engine/runtime.h"

namespace engine {

double Time::GameTime() { return Runtime::Current().GetTime().gameTime; }
double Time::RealTime() { return Runtime::Current().GetTime().realTime; }
// Inside a physics step this is the fixed step, so the same movement code works in both places.
float Time::DeltaTime() {
    const TimeState& t = Runtime::Current().GetTime();
    return t.inPhysicsStep ? t.fixedDeltaTime : t.deltaTime;
}
// Unlike DeltaTime, does not switch to the fixed step during physics.
float Time::UnscaledDeltaTime() { return Runtime::Current().GetTime().unscaledDeltaTime; }
float Time::FixedDeltaTime() { return Runtime::Current().GetTime().fixedDeltaTime; }
float Time::TimeScale() { return Runtime::Current().GetTime().timeScale; }
// Negative scales become 0, so -0.5 stores 0; there is no upper limit.
void Time::SetTimeScale(float scale) { Runtime::Current().GetTime().timeScale = std::max(0.0f, scale); }
float Time::MaximumDeltaTime() { return Runtime::Current().GetTime().maximumDeltaTime; }
std::int64_t Time::FrameCount() { return Runtime::Current().GetTime().frameCount; }
bool Time::InPhysicsStep() { return Runtime::Current().GetTime().inPhysicsStep; }
bool Time::Paused() { return Runtime::Current().GetTime().paused; }
// Leaves the time scale alone, so the scale set before a pause is still there after it.
void Time::SetPaused(bool paused) { Runtime::Current().GetTime().paused = paused; }
double Time::FlowTime() { return Runtime::Current().GetTime().flowTime; }

}  // namespace engine

// A component for designers: controls and animation events set the time scale through it
// (pause buttons, slow-motion moments).
#pragma once

#include "engine/component.h"

namespace engine {

class TimeControl : public Component {
    SNOWBOUND_COMPONENT(TimeControl, Component)
public:
    void SetTimeScale(float scale);
    void Pause() { SetTimeScale(0); }
    void Resume() { SetTimeScale(1); }
};

}  // namespace engine

// The sled run's title screen, shown in the first sled game of a launch: the first tap fades it
// out and the end of the fade starts the ride.
#pragma once

#include "engine/component.h"

namespace game {

class Sled;

class SledTitle : public engine::Component {
    SNOWBOUND_COMPONENT(SledTitle, engine::Component)
public:
    // Sets the trigger "startFading" on the title's own animation state machine.
    void StartFade();
    // Animation event at the end of the fade-out: starts the ride.
    void OnFinishFading();

protected:
    Sled* _sled = nullptr;
};

}  // namespace game

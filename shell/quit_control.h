// The menu's quit control. A control cannot name the launch's back-key object in a scene file:
// the copy that comes with a reloaded menu removes itself, so this forwards to whichever one
// survives.
#pragma once

#include "engine/component.h"

namespace game {

class QuitControl : public engine::Component {
    SNOWBOUND_COMPONENT(QuitControl, engine::Component)
public:
    void ExitApplication();
};

}  // namespace game

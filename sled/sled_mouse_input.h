// The sled input the scene uses: a press of the primary pointer (a touch on a touch screen)
// is one tap.
#pragma once

#include "sled/sled_input_base.h"

namespace game {

class SledMouseInput : public SledInputBase {
    SNOWBOUND_COMPONENT(SledMouseInput, SledInputBase)
protected:
    void Update() override;
};

}  // namespace game

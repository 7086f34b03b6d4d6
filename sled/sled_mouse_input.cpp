#include "sled/sled_mouse_input.h"

#include "engine/input.h"
#include "engine/registry.h"

namespace game {

SNOWBOUND_REGISTER(SledMouseInput) {}

void SledMouseInput::Update() {
    // The first finger also drives the primary button, so a touch is a press here too.
    if (engine::Input::GetMouseButtonDown(0)) ButtonPressed();
}

}  // namespace game

#include "sled/sled_mouse_input.h"

#include "engine/input.h"
#include "engine/registry.h"
#include "engine/ui.h"
#include "sled/sled.h"

namespace game {

SNOWBOUND_REGISTER(SledMouseInput) {}

void SledMouseInput::Update() {
    const bool offerRuns = _sled && _sled->IsRagdollUsed() && _sled->CanContinue() && _sled->IsCountingDown();
    // Keys and pads: left and right steer toward their side, confirm is a tap (a focused control,
    // the game-over menu's, takes it instead, as a tap on that control would).
    if (engine::Input::ActionDown(engine::Action::Left)) SteerToward(true);
    else if (engine::Input::ActionDown(engine::Action::Right)) SteerToward(false);
    if (engine::Input::ActionDown(engine::Action::Confirm) && (offerRuns || engine::ui::Focus::ConfirmIsGames())) {
        ButtonPressed();
        return;
    }
    // The first finger also drives the primary button, so a touch is a press here too.
    if (!engine::Input::GetMouseButtonDown(0)) return;
    // A press on an on-screen control (the pause control, a menu's buttons) belongs to that
    // control: it neither turns nor starts the rider. During the continue offer every tap still
    // swaps the prompts, the offer's own controls included.
    const engine::Vector3 pointer = engine::Input::MousePosition();
    if (!offerRuns && engine::ui::PointerOverButton({pointer.x, pointer.y})) return;
    ButtonPressed();
}

}  // namespace game

/*
 * Turns a fire gesture or a requested tap into a throw. Update asks the device class whether it
 * fires and where, and TapAt then rules out on-screen buttons, casts the ray and passes the hit
 * point to the Player on the same object.
 */
#include "fight/throwing/input_base.h"

#include "engine/input.h"
#include "engine/physics.h"
#include "engine/ui.h"
#include "fight/throwing/player.h"

namespace game {

void InputBase::Awake() { _player = GetComponent<Player>(); }

void InputBase::Update() { ReadInput(); }

void InputBase::ReadInput() {
    // The gesture is tested first, so MobileInput asks for the touch position only when a touch
    // exists.
    if (IsFireSnowBall()) TapAt(GetRayCastScreenPosition());
}

void InputBase::TapAt(const engine::Vector3& screen) {
    // A tap on an on-screen control (the pause control) is the control's, not a throw.
    if (engine::ui::PointerOverButton({screen.x, screen.y})) return;
    engine::Vector3 targetPos;
    // A miss leaves the target at the origin, so throwing without this test would send the ball
    // there.
    if (GetTargetPos(screen, targetPos)) FireSnowBall(targetPos);
}

bool InputBase::GetTargetPos(const engine::Vector3& screenPos, engine::Vector3& targetPos) const {
    targetPos = engine::Vector3(0, 0, 0);
    if (!_mainCamera) return false;
    engine::Ray ray = _mainCamera->ScreenPointToRay(engine::Vector3(screenPos.x, screenPos.y, 0));
    engine::RaycastHit hit;
    if (!engine::Physics::Raycast(ray, hit, _maxRaycastDistance, _snowBallTargetLocationLayerMask))
        return false;
    targetPos = hit.point;
    return true;
}

void InputBase::FireSnowBall(const engine::Vector3& targetPos) {
    if (_player) _player->FireSnowBall(targetPos);
}

engine::Vector3 MobileInput::GetRayCastScreenPosition() {
    engine::Vector2 p = engine::Input::GetTouch(0).position;
    return engine::Vector3(p.x, p.y, 0);
}

bool MobileInput::IsFireSnowBall() {
    // The count is checked first, so touch 0 is not read when no finger is down.
    return engine::Input::TouchCount() > 0 && engine::Input::GetTouch(0).phase == engine::TouchPhase::Began;
}

engine::Vector3 MouseInput::GetRayCastScreenPosition() { return engine::Input::MousePosition(); }

// Reacts to the press itself, so holding the button does not keep throwing.
bool MouseInput::IsFireSnowBall() { return engine::Input::GetMouseButtonDown(0); }

SNOWBOUND_REGISTER(InputBase) {
    SNOWBOUND_FIELD(_mainCamera, engine::Required);
    SNOWBOUND_FIELD(_snowBallTargetLocationLayerMask);
    SNOWBOUND_FIELD(_maxRaycastDistance);
}
SNOWBOUND_REGISTER(MobileInput) {}
SNOWBOUND_REGISTER(MouseInput) {}

}  // namespace game

/*
 * Moves a mark over the snow with keys or a pad and turns Confirm into a tap at its screen point.
 * Each Update first settles whether the mark shows, then moves it, then throws, so a throw uses
 * this frame's position.
 */
#include "fight/throwing/aim_mark.h"

#include <algorithm>

#include "engine/camera.h"
#include "engine/input.h"
#include "engine/registry.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "fight/throwing/input_base.h"

namespace game {

SNOWBOUND_REGISTER(AimMark) {
    SNOWBOUND_FIELD(_input, engine::Required);
    SNOWBOUND_FIELD(_mark, engine::Required);
    SNOWBOUND_FIELD(_speed, engine::Range{0.1, 1000});
    SNOWBOUND_FIELD(_fieldMin);
    SNOWBOUND_FIELD(_fieldMax);
    SNOWBOUND_FIELD(_start);
}

void AimMark::Start() {
    _position = _start;
    _mark->GetTransform().SetPosition(_position);
    Show(engine::Input::LastDevice() != engine::InputDevice::Pointer);
}

void AimMark::Show(bool show) {
    if (_mark->ActiveSelf() != show) _mark->SetActive(show);
}

void AimMark::Update() {
    const bool keys = engine::Input::LastDevice() != engine::InputDevice::Pointer;
    Show(keys);
    // Visibility is already settled above, so it follows a change of device even during a pause.
    if (!keys || engine::Time::Paused()) return;
    engine::Camera* camera = _input->mainCamera();
    const engine::Vector2 move = engine::Input::Move();
    if (camera && (move.x != 0 || move.y != 0)) {
        // Up moves away from the camera, right to its right, both along the ground.
        const engine::Transform& view = camera->GetTransform();
        engine::Vector3 right = view.Right(), ahead = view.Forward();
        // Flattened and brought back to length 1, so a tilted camera does not slow the mark. A
        // camera looking straight down leaves no forward part, and the length test avoids dividing
        // by zero.
        right.y = ahead.y = 0;
        if (engine::math::Magnitude(right) > 0) right = engine::math::Normalize(right);
        if (engine::math::Magnitude(ahead) > 0) ahead = engine::math::Normalize(ahead);
        _position += (right * move.x + ahead * move.y) * (_speed * engine::Time::UnscaledDeltaTime());
        // Sorting the corners lets them be given in either order; std::clamp needs its low bound
        // first. The y of the field corners bounds z.
        _position.x = std::clamp(_position.x, std::min(_fieldMin.x, _fieldMax.x), std::max(_fieldMin.x, _fieldMax.x));
        _position.z = std::clamp(_position.z, std::min(_fieldMin.y, _fieldMax.y), std::max(_fieldMin.y, _fieldMax.y));
        _mark->GetTransform().SetPosition(_position);
    }
    if (camera && engine::Input::ActionDown(engine::Action::Confirm) && engine::ui::Focus::ConfirmIsGames())
        _input->TapAt(camera->WorldToScreenPoint(_position));
}

}  // namespace game

/*
 * Checks the main camera's width over height each frame and, when the window turns tall or stops
 * being tall, rescales and shifts the listed UI objects once.
 */
#include "shell/portrait_scale.h"

#include "engine/camera.h"
#include "engine/registry.h"

namespace game {

void PortraitScale::Start() { Update(); }

void PortraitScale::Update() {
    const engine::Camera* camera = engine::Camera::Main();
    if (!camera) return;
    const bool tall = camera->Aspect() < _belowAspect;
    if (static_cast<int>(tall) != _applied) Apply(tall);
}

void PortraitScale::Apply(bool tall) {
    // Moved from the layout in force: only a change of shape moves them (and moves them back).
    const float direction = tall ? 1.0f : (_applied == 1 ? -1.0f : 0.0f);
    for (engine::ui::RectTransform* r : _moved)
        if (r && direction != 0) r->SetAnchoredPosition(r->AnchoredPosition() + _moveBy * direction);
    // Set after the shift, which reads the old state: from -1 a wide window shifts by 0, a tall
    // one by +1, and turning wide again by -1.
    _applied = tall ? 1 : 0;
    const float s = tall ? _scale : 1.0f;
    for (engine::SceneObject* o : _targets)
        if (o) o->GetTransform().SetLocalScale({s, s, 1});
}

SNOWBOUND_REGISTER(PortraitScale) {
    SNOWBOUND_FIELD(_targets);
    SNOWBOUND_FIELD(_moved);
    SNOWBOUND_FIELD(_moveBy);
    SNOWBOUND_FIELD(_belowAspect);
    SNOWBOUND_FIELD(_scale);
}

}  // namespace game

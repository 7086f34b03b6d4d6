#include "shell/level_select_camera.h"

#include "engine/input.h"
#include "engine/project.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "shell/game.h"
#include "shell/level.h"
#include "shell/level_focus.h"

namespace game {

void LevelSelectCamera::Awake() { _camera = GetComponent<engine::Camera>(); }

void LevelSelectCamera::Update() {
    engine::Vector3 screenPos{0, 0, 0};
    if (!AttemptInteract(screenPos) && !FocusedPress(screenPos)) return;
    // A press on an on-screen control (or a panel's backdrop) is the control's.
    if (engine::ui::PointerOverButton({screenPos.x, screenPos.y})) return;
    // Nothing is picked behind the opening wipe, nor while the scene is being left.
    engine::SceneObject* flow = engine::Objects::FindWithTag("GameTag");
    if (Game* game = flow ? flow->GetComponent<Game>() : nullptr; game && !game->Opened()) return;
    PickLevel(screenPos);
}

bool LevelSelectCamera::FocusedPress(engine::Vector3& screenPos) const {
    if (!engine::Input::ActionDown(engine::Action::Confirm)) return false;
    auto* focus = engine::Cast<LevelFocus>(engine::ui::Focus::CurrentPoint());
    engine::Vector2 p;
    if (!focus || !focus->ScreenPoint(p)) return false;
    screenPos = {p.x, p.y, 0};
    return true;
}

void LevelSelectCamera::PickLevel(const engine::Vector3& screenPosition) {
    if (!_camera) return;
    engine::Ray ray = _camera->ScreenPointToRay(screenPosition);
    int layer = engine::Layers::NameToLayer("LevelSelect");
    if (layer < 0) return;
    engine::LayerMask mask{1u << layer};
    int count = engine::Physics::RaycastNonAlloc(ray, _hit, 1000.0f, mask,
                                                 engine::QueryTriggerInteraction::Ignore);
    if (count == 0 || !_hit[0].collider) return;
    // Every collider on the layer sits on a level object (scene data); a stray one is ignored.
    Level* level = _hit[0].collider->Object().GetComponent<Level>();
    if (level) level->SelectLevel();  // which loads only an unlocked level
}

bool MobileInputSelectCamera::AttemptInteract(engine::Vector3& screenPos) {
    screenPos = {0, 0, 0};
    if (engine::Input::TouchCount() == 0) return false;
    engine::Vector2 p = engine::Input::GetTouch(0).position;
    screenPos = {p.x, p.y, 0};
    return true;
}

bool MouseInputSelectCamera::AttemptInteract(engine::Vector3& screenPos) {
    screenPos = {0, 0, 0};
    if (!engine::Input::GetMouseButtonDown(0)) return false;
    screenPos = engine::Input::MousePosition();
    return true;
}

SNOWBOUND_REGISTER(LevelSelectCamera) {}
SNOWBOUND_REGISTER(MobileInputSelectCamera) {}
SNOWBOUND_REGISTER(MouseInputSelectCamera) {}

}  // namespace game

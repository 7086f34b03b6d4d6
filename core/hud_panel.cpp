/*
 * Mirrors the text's active state onto the object's images and the listed parts.
 */
#include "core/hud_panel.h"

#include "engine/registry.h"

namespace game {

void HudPanel::Update() {
    const bool show = _text && _text->IsActiveAndEnabled();
    // An image or part switched elsewhere keeps that state until the text next changes.
    if (show == _shown) return;
    _shown = show;
    for (engine::Component* c : Object().Components())
        if (auto* image = engine::Cast<engine::ui::Image>(c)) image->SetEnabled(show);
    for (engine::SceneObject* part : _parts)
        if (part) part->SetActive(show);
}

SNOWBOUND_REGISTER(HudPanel) {
    SNOWBOUND_FIELD(_text, engine::Required);
    SNOWBOUND_FIELD(_parts);
}

}  // namespace game

// A HUD panel that shows only while its text does: its frame (the Images on its own object) and
// its decorations (`_parts`, e.g. an icon) go when the text is switched off or its object is
// deactivated, and come back with it. The clock and score panels of the fight use it, since the
// end of the game switches off only their texts.
#pragma once

#include <vector>

#include "engine/component.h"
#include "engine/scene_object.h"
#include "engine/ui.h"

namespace game {

class HudPanel : public engine::Component {
    SNOWBOUND_COMPONENT(HudPanel, engine::Component)
public:
    void Update() override;

private:
    engine::ui::Text* _text = nullptr;
    std::vector<engine::SceneObject*> _parts;
    bool _shown = true;
};

}  // namespace game

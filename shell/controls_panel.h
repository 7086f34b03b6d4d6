// The menu's controls: each action shows its key; choosing one waits for the next key press
// (Escape cancels), which becomes the action's key (an action that had it gets the old one); a
// control puts every key back to its default. The keys are kept in the stored settings
// (engine::Bindings) and apply at once.
#pragma once

#include <vector>

#include "engine/component.h"
#include "engine/input.h"
#include "engine/scene_object.h"
#include "engine/ui.h"

namespace game {

class ControlsPanel : public engine::Component {
    SNOWBOUND_COMPONENT(ControlsPanel, engine::Component)
public:
    void Awake() override;
    void Update() override;
    void OnDisable() override;

    // By message, from the panel's controls.
    void Open();
    void Close();
    // The action's number (engine::Action) as the control's argument.
    void Choose(float action);
    void ResetDefaults();

    bool Waiting() const { return _waiting >= 0; }

private:
    void Show();

    engine::SceneObject* _panel = nullptr;
    // One label per action, in the order of engine::Action.
    std::vector<engine::ui::Text*> _labels;
    engine::ui::Text* _hint = nullptr;

    int _waiting = -1;  // the action waiting for its key
};

}  // namespace game

// A level object of the menu's level-select world: tapping it (or a control) starts its scene
// when the designer has unlocked it.
#pragma once

#include <string>

#include "engine/component.h"

namespace game {

class Level : public engine::Component {
    SNOWBOUND_COMPONENT(Level, engine::Component)
public:
    // Loads `_sceneToLoad` (replacing the current scene) if the level is unlocked.
    void SelectLevel();
    bool Unlocked() const { return _unlocked; }
    const std::string& SceneToLoad() const { return _sceneToLoad; }

private:
    bool _unlocked = false;
    std::string _sceneToLoad;
};

}  // namespace game

// Scene flow: every scene's opening animation, leaving through the exit animation to a build
// index, and loading the menu. Scene changes are refused while an advert is on screen and always
// restore normal time.
#pragma once

#include "engine/animation.h"
#include "engine/component.h"

namespace game {

class Game : public engine::Component {
    SNOWBOUND_COMPONENT(Game, engine::Component)
public:
    void Awake() override;

    // Leaves for the scene at build index `_scene` through the exit animation.
    void SetScene(int _scene);
    // Loads `_sceneToLoad` at once (the exit animation's end event on this object).
    void LoadScene();
    // Loads the scene named "menu" at once, without the exit animation.
    void LoadMenu();
    int SceneToLoad() const { return _sceneToLoad; }
    // The opening animation has finished and no exit has begun: the scene is the player's.
    bool Opened() const;
    // The exit animation has begun.
    bool Leaving() const;

private:
    engine::Animator* _animator = nullptr;
    int _sceneToLoad = 0;
};

// On the object whose exit animation ends with the event that loads the chosen scene.
class Transition : public engine::Component {
    SNOWBOUND_COMPONENT(Transition, engine::Component)
public:
    void TriggerStart();

private:
    Game* _game = nullptr;
};

}  // namespace game

// How to play, said once: in the first fight of a launch a hint ("Tap the snow to throw!" with a
// pointing hand) shows from the ready sign on, and goes at the player's first throw.
#pragma once

#include "engine/component.h"
#include "engine/scene_object.h"

namespace game {

class Player;

class ThrowHint : public engine::Component {
    SNOWBOUND_COMPONENT(ThrowHint, engine::Component)
public:
    void Start() override;
    void Update() override;

    // Whether a fight of this launch has shown the hint (the next ones do not).
    static bool Shown() { return _shown; }
    static void SetShown(bool shown) { _shown = shown; }

private:
    engine::SceneObject* _hint = nullptr;
    Player* _player = nullptr;
    static bool _shown;
};

}  // namespace game

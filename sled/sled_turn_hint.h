// The first ride of a launch says how to steer: "Tap to turn!" with a tapping hand on the side a
// tap would send the rider to, until the rider has turned twice (or the ride ends).
#pragma once

#include "engine/component.h"
#include "engine/scene_object.h"
#include "engine/ui.h"

namespace game {

class Sled;

class SledTurnHint : public engine::Component {
    SNOWBOUND_COMPONENT(SledTurnHint, engine::Component)
public:
    void Start() override;
    void Update() override;

    // Launch-wide: the hint has been shown on a ride already.
    static bool shown() { return _shown; }
    static void SetShown(bool shown) { _shown = shown; }
    int Turns() const { return _turns; }

private:
    void Finish();

    Sled* _sled = nullptr;
    engine::SceneObject* _hint = nullptr;
    engine::ui::RectTransform* _hand = nullptr;
    float _handOffsetX = 260;  // from the hint's centre, canvas units
    int _turnsToLearn = 2;

    bool _riding = false;
    bool _lastTurnLeft = false;
    int _turns = 0;
    static bool _shown;
};

}  // namespace game

// Launch-wide flags: one instance survives every scene change; copies in reloaded scenes remove
// themselves.
#pragma once

#include "engine/component.h"
#include "engine/registry.h"

namespace game {

class FirstOpen : public engine::Component {
    SNOWBOUND_COMPONENT(FirstOpen, engine::Component)
public:
    static FirstOpen* control;
    // Cleared by the first scene flow of the launch after the first-launch opening.
    bool _firstOpen = true;
    // Cleared by the first game start of the launch (sled's first tap, or the skipped advert).
    bool _firstGame = true;

protected:
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace game

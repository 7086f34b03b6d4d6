// The launch's one back-key object: the back key returns to the start scene through its exit
// animation, or quits in the start scene.
#pragma once

#include "engine/component.h"

namespace game {

class BackButton : public engine::Component {
    SNOWBOUND_COMPONENT(BackButton, engine::Component)
public:
    void Start() override;
    void Update() override;
    void ExitApplication();

private:
    bool _removing = false;  // a later copy on its way out: it must not react in its last frame
};

}  // namespace game

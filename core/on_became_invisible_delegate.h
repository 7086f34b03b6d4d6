// Forwards a child renderer's became-invisible report to the object that needs it.
#pragma once

#include "engine/component.h"
#include "engine/registry.h"

namespace game {

class OnBecameInvisibleDelegate : public engine::Component {
    SNOWBOUND_COMPONENT(OnBecameInvisibleDelegate, engine::Component)
public:
    void OnBecameInvisible() override;

private:
    engine::SceneObject* _delegateCallTo = nullptr;
};

}  // namespace game

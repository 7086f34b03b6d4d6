// The launch's one back-key object: the back key first closes the topmost open panel (a
// BackClosable that is active), and only with none open returns to the start scene through its
// exit animation, or quits in the start scene.
#pragma once

#include <cstdint>
#include <string>

#include "engine/component.h"
#include "engine/scene_object.h"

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

// Marks a panel or dialog the back key closes: while its object is active in the hierarchy, the
// back key sends `_method` to `_target` instead of leaving the scene. Of several open ones, the
// one opened last (a confirmation over its panel) closes first.
class BackClosable : public engine::Component {
    SNOWBOUND_COMPONENT(BackClosable, engine::Component)
public:
    void OnEnable() override;
    // Closes the topmost open panel of the loaded scenes; false when none is open.
    static bool CloseTopmost();

private:
    engine::SceneObject* _target = nullptr;
    std::string _method;
    std::uint64_t _openedOrder = 0;
};

}  // namespace game

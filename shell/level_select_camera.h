// Turns a press in the level-select world into a ray from the camera and starts the unlocked
// level under it. Touch and mouse variants differ only in what counts as a press.
#pragma once

#include <array>

#include "engine/camera.h"
#include "engine/component.h"
#include "engine/physics.h"

namespace game {

class LevelSelectCamera : public engine::Component {
    SNOWBOUND_COMPONENT(LevelSelectCamera, engine::Component)
public:
    void Awake() override;
    void Update() override;

protected:
    // Picks the level under a screen position (pixels) and starts it.
    void PickLevel(const engine::Vector3& screenPosition);
    // Whether the player pressed in this frame, and where.
    virtual bool AttemptInteract(engine::Vector3& screenPos) = 0;
    // Keys and pads: confirm while a level has the focus is a press at its screen point.
    bool FocusedPress(engine::Vector3& screenPos) const;

private:
    // One slot, made once and reused by every pick: the pick allocates nothing.
    std::array<engine::RaycastHit, 1> _hit{};
    engine::Camera* _camera = nullptr;
};

// Every frame in which a finger rests on the screen counts as a press (touch 0's position).
class MobileInputSelectCamera : public LevelSelectCamera {
    SNOWBOUND_COMPONENT(MobileInputSelectCamera, LevelSelectCamera)
protected:
    bool AttemptInteract(engine::Vector3& screenPos) override;
};

// A press is the frame in which mouse button 0 goes down.
class MouseInputSelectCamera : public LevelSelectCamera {
    SNOWBOUND_COMPONENT(MouseInputSelectCamera, LevelSelectCamera)
protected:
    bool AttemptInteract(engine::Vector3& screenPos) override;
};

}  // namespace game

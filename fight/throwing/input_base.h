// Aim input: each frame, a fire gesture turns its screen point into a ray on the aim layers, and
// a hit point becomes a throw. MobileInput reads the first finger, MouseInput the left button.
#pragma once

#include "engine/camera.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/registry.h"

namespace game {

class Player;

class InputBase : public engine::Component {
    SNOWBOUND_COMPONENT(InputBase, engine::Component)
public:
    InputBase() = default;

    virtual engine::Vector3 GetRayCastScreenPosition() = 0;
    virtual bool IsFireSnowBall() = 0;

    void ReadInput();
    // What a tap at a screen point (pixels) does: a throw at the aim-layer point under it, unless
    // an on-screen control is there. The keys' aim mark throws through here too.
    void TapAt(const engine::Vector3& screen);
    // Ray from the main camera through the screen point (pixels, z ignored) onto the aim layers,
    // at most _maxRaycastDistance long. Miss: targetPos = 0 and false.
    bool GetTargetPos(const engine::Vector3& screenPos, engine::Vector3& targetPos) const;
    void FireSnowBall(const engine::Vector3& targetPos);

    engine::Camera* mainCamera() const { return _mainCamera; }
    engine::LayerMask snowBallTargetLocationLayerMask() const { return _snowBallTargetLocationLayerMask; }
    float maxRaycastDistance() const { return _maxRaycastDistance; }

protected:
    void Awake() override;
    void Update() override;

    Player* _player = nullptr;
    engine::Camera* _mainCamera = nullptr;
    engine::LayerMask _snowBallTargetLocationLayerMask{};
    float _maxRaycastDistance = 100;
};

// Touch: only the first finger's touch-down fires.
class MobileInput : public InputBase {
    SNOWBOUND_COMPONENT(MobileInput, InputBase)
public:
    engine::Vector3 GetRayCastScreenPosition() override;
    bool IsFireSnowBall() override;
};

// Mouse: the frame the left button goes down fires, at the mouse position.
class MouseInput : public InputBase {
    SNOWBOUND_COMPONENT(MouseInput, InputBase)
public:
    engine::Vector3 GetRayCastScreenPosition() override;
    bool IsFireSnowBall() override;
};

}  // namespace game

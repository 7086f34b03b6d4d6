// The flying team over the menu: a leader pushed forward by impulses, followers closing in on
// what they chase, reindeer running out of step, presents spinning with random shapes.
#pragma once

#include <vector>

#include "engine/component.h"
#include "engine/physics.h"
#include "engine/render.h"

namespace game {

class FlyingPlayer : public engine::Component {
    SNOWBOUND_COMPONENT(FlyingPlayer, engine::Component)
public:
    void Awake() override;
    void FixedUpdate() override;

    bool _isActive = true;
    float _speed = 1;

private:
    engine::RigidBody* _rb = nullptr;
    engine::Transform* _followReindeer = nullptr;
};

class FlyingReindeer : public engine::Component {
    SNOWBOUND_COMPONENT(FlyingReindeer, engine::Component)
public:
    void Start() override;
};

class FlyingPresent : public engine::Component {
    SNOWBOUND_COMPONENT(FlyingPresent, engine::Component)
public:
    void Start() override;
    void Update() override;

private:
    std::vector<engine::Mesh*> _presents;
};

// Placed by the designer on menu objects; it carries nothing and does nothing.
class ScreenInput : public engine::Component {
    SNOWBOUND_COMPONENT(ScreenInput, engine::Component)
};

}  // namespace game

// What the object placer puts on the ground tiles besides the trees (core/pine.h): ice patches
// that take the steering away, presents and snowmen that score when the rider touches them, and a
// component that shows one random piece of scenery.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/component.h"

namespace game {

class Sled;

// A trigger zone: a rider inside it cannot steer.
class IcePatch : public engine::Component {
    SNOWBOUND_COMPONENT(IcePatch, engine::Component)
protected:
    void OnTriggerStay(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;
};

// Base of every pickup: touched by the rider, it bursts, disappears and sends its points to the
// running total.
class Collectables : public engine::Component {
    SNOWBOUND_COMPONENT(Collectables, engine::Component)
public:
    int GetScore() const { return _addScore; }

protected:
    void Awake() override;
    void OnCollisionEnter(const engine::Collision& collision) override;
    virtual void OnPlayerCollected(Sled* sled);
    bool EnableCollider() const;
    void SetEnableCollider(bool enable);

    std::int32_t _addScore = 1;
    engine::SceneObject* _collidedPfx = nullptr;
    engine::Collider* _collider = nullptr;
};

class PresentCollectables : public Collectables {
    SNOWBOUND_COMPONENT(PresentCollectables, Collectables)
};

class SnowManCollectables : public Collectables {
    SNOWBOUND_COMPONENT(SnowManCollectables, Collectables)
};

// Activates one of its scenery objects, picked at random on creation.
class SceneryRandomiser : public engine::Component {
    SNOWBOUND_COMPONENT(SceneryRandomiser, engine::Component)
protected:
    void Awake() override;

private:
    std::vector<engine::SceneObject*> sceneryObjects;
};

}  // namespace game

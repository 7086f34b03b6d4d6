// What the object placer puts on the ground tiles: trees (also the trees of the snowball fight),
// ice patches that take the steering away, presents and snowmen that score when the rider
// touches them, and a component that shows one random piece of scenery.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/component.h"
#include "engine/random.h"

namespace engine {
class Animator;
}

namespace game {

class Sled;

// A tree: shakes at every hit ("BigCollision" from the rider, "SmallCollision" from a snowball);
// the first hit drops its snow in a burst, for good.
class Pine : public engine::Component {
    SNOWBOUND_COMPONENT(Pine, engine::Component)
public:
    bool SnowFallen() const { return _snowFallen; }
    // Draws the tree's size again from `random` (today's slope: from the track's own stream, so
    // every rider of the day meets the same trees).
    void RandomiseScale(engine::RandomStream& random);

protected:
    void Awake() override;
    void OnCollisionEnter(const engine::Collision& collision) override;

private:
    std::vector<engine::SceneObject*> _snowLayer;
    engine::SceneObject* _crashParticles = nullptr;
    engine::Animator* _treeAnimator = nullptr;
    bool _setScale = true;
    bool _snowFallen = false;
};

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

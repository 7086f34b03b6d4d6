// A tree of both modes: the sled's obstacles and the snowball fight's scenery.
#pragma once

#include <vector>

#include "engine/component.h"
#include "engine/random.h"

namespace engine {
class Animator;
}

namespace game {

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

}  // namespace game

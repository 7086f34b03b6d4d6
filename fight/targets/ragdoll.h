// The body that falls in a hit elf's place: tumbles under physics, then freezes and sinks, and
// returns to the pool once no camera sees it.
#pragma once

#include <vector>

#include "core/object_pool.h"

namespace engine {
class RigidBody;
}

namespace game {

class Ragdoll : public RecycleObject {
    SNOWBOUND_COMPONENT(Ragdoll, RecycleObject)
public:
    const std::vector<engine::RigidBody*>& rigidbodyList() const { return _rigidbodyList; }
    bool IsSinking() const { return _doSinkToGroundd; }

    void Recycle() override;

    void Awake() override;
    void Start() override;
    void FixedUpdate() override;
    void OnBecameInvisible() override;

private:
    void SetSinkToGround();
    void SinkToGround();
    void SetRigidBodyIsKinematic(bool enable);
    void RigidBodyZeroVelocity();

    float _timeBeforeSinkingToGround = 4;
    float _sinkToGroundVelocity = 0.1f;
    std::vector<engine::RigidBody*> _rigidbodyList;
    bool _doSinkToGroundd = false;
    bool _processedRecycled = false;
};

class ElfRagdoll : public Ragdoll {
    SNOWBOUND_COMPONENT(ElfRagdoll, Ragdoll)
};
class ShieldElfRagdoll : public Ragdoll {
    SNOWBOUND_COMPONENT(ShieldElfRagdoll, Ragdoll)
};

}  // namespace game

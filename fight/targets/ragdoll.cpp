#include "fight/targets/ragdoll.h"

#include "engine/physics.h"

namespace game {

void Ragdoll::Awake() {
    _rigidbodyList.clear();
    Object().GetComponentsInChildren(_rigidbodyList);
}

void Ragdoll::Start() {
    _doSinkToGroundd = false;
    SetRigidBodyIsKinematic(false);
    _processedRecycled = false;
    CancelInvoke("SetSinkToGround");
    Invoke("SetSinkToGround", _timeBeforeSinkingToGround);
}

void Ragdoll::SetSinkToGround() {
    SetRigidBodyIsKinematic(true);
    _doSinkToGroundd = true;
}

void Ragdoll::FixedUpdate() {
    if (_doSinkToGroundd) SinkToGround();
}

// A distance per physics step, not per second.
void Ragdoll::SinkToGround() {
    const engine::Vector3 down(0, -_sinkToGroundVelocity, 0);
    for (engine::RigidBody* body : _rigidbodyList) body->MovePosition(body->Position() + down);
}

void Ragdoll::OnBecameInvisible() {
    if (_processedRecycled) return;
    Recycle();
    _processedRecycled = true;
}

void Ragdoll::Recycle() {
    RecycleObject::Recycle();
    // Dynamic first: a kinematic body ignores velocity writes, so the sinking speed would
    // otherwise be carried into the next life.
    _doSinkToGroundd = false;
    SetRigidBodyIsKinematic(false);
    RigidBodyZeroVelocity();
}

void Ragdoll::SetRigidBodyIsKinematic(bool enable) {
    for (engine::RigidBody* body : _rigidbodyList) body->SetIsKinematic(enable);
}

void Ragdoll::RigidBodyZeroVelocity() {
    for (engine::RigidBody* body : _rigidbodyList) {
        body->SetVelocity(engine::Vector3(0, 0, 0));
        body->SetAngularVelocity(engine::Vector3(0, 0, 0));  // no spin carried into a new life
    }
}

SNOWBOUND_REGISTER(Ragdoll) {
    SNOWBOUND_FIELD(_timeBeforeSinkingToGround);
    SNOWBOUND_FIELD(_sinkToGroundVelocity);
    SNOWBOUND_FIELD(_doSinkToGroundd);
    SNOWBOUND_FIELD(_processedRecycled);
    t.Method("SetSinkToGround", &Ragdoll::SetSinkToGround);
}

SNOWBOUND_REGISTER(ElfRagdoll) {}
SNOWBOUND_REGISTER(ShieldElfRagdoll) {}

}  // namespace game

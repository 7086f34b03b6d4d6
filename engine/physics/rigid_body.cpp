// The rigid body component: its settings, forces and velocities, and its Bullet body kept in step.
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/json_number.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/physics/world.h"
#include "engine/project.h"
#include "engine/scene_memory.h"

namespace engine {

using physics_detail::FromBt;
using physics_detail::Record;
using physics_detail::ToBt;
using physics_detail::World;

// ---- RigidBody -------------------------------------------------------------------------------

namespace {

// Gives 0 for a frozen axis and 1 for a free one. Multiplying a vector by it removes the frozen
// components: with Y frozen, (3, 2, 1) becomes (3, 0, 1).
Vector3 LinearFactor(RigidbodyConstraints k) {
    return Vector3(k.Has(RigidbodyConstraints::FreezePositionX) ? 0.0f : 1.0f,
                   k.Has(RigidbodyConstraints::FreezePositionY) ? 0.0f : 1.0f,
                   k.Has(RigidbodyConstraints::FreezePositionZ) ? 0.0f : 1.0f);
}
Vector3 AngularFactor(RigidbodyConstraints k) {
    return Vector3(k.Has(RigidbodyConstraints::FreezeRotationX) ? 0.0f : 1.0f,
                   k.Has(RigidbodyConstraints::FreezeRotationY) ? 0.0f : 1.0f,
                   k.Has(RigidbodyConstraints::FreezeRotationZ) ? 0.0f : 1.0f);
}

// The pose the body has now, including a transform move game code made since the last sync.
btTransform CurrentPose(const Record& r) {
    // Differing stamps mean the transform was changed after the body last took its pose, so the
    // transform is the newer of the two. Equal stamps, or no transform, leave Bullet's pose as the
    // current one.
    if (r.transform && r.stamp != r.transform->ChangeStamp())
        return ToBt(r.transform->Position(), r.transform->Rotation());
    return r.body->getWorldTransform();
}

}  // namespace

RigidBody::RigidBody() = default;

// Tells the world the body is in or, failing that, the one holding it, so that no world keeps a
// pointer to a destroyed body. A body that never got a record has nothing to undo.
RigidBody::~RigidBody() {
    if (!_record) return;
    if (World* w = _record->world ? _record->world : _record->holder) w->BodyForget(*this);
}

// Creates the Bullet body on first use and returns the same record from then on, so setters may
// call it before Awake. The record owns both the compound shape and the body; the body holds a raw
// pointer to the shape, so the shape is made first.
Record& RigidBody::Rec() const {
    if (!_record) {
        ScopedSceneMemory sceneMemory;  // a new body's record and Bullet parts
        auto r = std::make_unique<Record>();
        r->kind = Record::Kind::Body;
        r->rigidBody = const_cast<RigidBody*>(this);
        r->compound = std::make_unique<btCompoundShape>(false, 2);
        // Bullet treats a mass of 0 as a static body, so a mass that is not positive is replaced
        // by 1 here. The starting inertia is 0.4 times the mass on each axis: mass 5 gives 2.
        float mass = _mass > 0 ? _mass : 1.0f;
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, r->compound.get(),
                                                      btVector3(mass, mass, mass) * btScalar(0.4));
        r->body = std::make_unique<btRigidBody>(info);
        // The record's address stays valid after the move into _record below, as moving a
        // unique_ptr does not move the object it owns.
        r->body->setUserPointer(r.get());
        r->body->setLinearFactor(ToBt(LinearFactor(_constraints)));
        r->body->setAngularFactor(ToBt(AngularFactor(_constraints)));
        // Bullet's factors scale forces and impulses, not a velocity that is set directly, so the
        // frozen axes are cleared by hand here.
        r->body->setLinearVelocity(ToBt(_velocity * LinearFactor(_constraints)));
        r->body->setAngularVelocity(ToBt(_angularVelocity * AngularFactor(_constraints)));
        r->transform = &GetTransform();
        _record = std::move(r);
    }
    return *_record;
}

void RigidBody::Awake() {
    // The negated test catches NaN as well as zero and negative masses. The field is repaired
    // before Rec() reads it.
    if (!(_mass > 0)) {
        Log::Error(Object().Path() + ": RigidBody: _mass must be greater than 0 (using 1)");
        _mass = 1;
    }
    Rec();
}

void RigidBody::OnEnable() {
    if (World* w = World::Current()) w->BodyEnabled(*this);
}

void RigidBody::OnDisable() {
    if (_record && _record->world) _record->world->BodyDisabled(*this);
}

// Passes a changed setting on to the world the body is in. Outside a world nothing is sent, and
// the new value waits in the fields.
void RigidBody::SettingsChanged() {
    if (!_record) return;
    if (_record->world) _record->world->BodyShapeChanged(*this);
}

void RigidBody::SetMass(float mass) {
    if (!(mass > 0)) {
        Log::Error(Object().Path() + ": RigidBody: mass must be greater than 0");
        return;
    }
    _mass = mass;
    if (_record && !_record->world && !_isKinematic) {
        // Inertia grows in proportion to mass for the same shape, so the old one is scaled by new
        // mass / old mass: going from mass 1 to 3 turns 0.4 into 1.2. This serves a body outside a
        // world; one inside is handled by SettingsChanged.
        btVector3 inertia = _record->body->getLocalInertia() * (mass * _record->body->getInvMass());
        _record->body->setMassProps(mass, inertia);
    }
    SettingsChanged();
}

void RigidBody::SetDrag(float drag) {
    _drag = std::max(0.0f, drag);
    SettingsChanged();
}

void RigidBody::SetAngularDrag(float drag) {
    _angularDrag = std::max(0.0f, drag);
    SettingsChanged();
}

// The flag keeps Bullet from giving the body the world's gravity when it is added or when that
// gravity changes. It does not clear gravity the body already has, so that is set to zero as well.
// The body is then woken, because a sleeping one would not start to fall.
void RigidBody::SetUseGravity(bool use) {
    if (_useGravity == use) return;
    _useGravity = use;
    if (!_record) return;
    btRigidBody& b = *_record->body;
    Vector3 g = Physics::Gravity();
    if (use) {
        b.setFlags(b.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        b.setGravity(ToBt(g));
    } else {
        b.setFlags(b.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        b.setGravity(btVector3(0, 0, 0));
    }
    physics_detail::Wake(*_record);
}

void RigidBody::SetIsKinematic(bool kinematic) {
    if (_isKinematic == kinematic) return;
    _isKinematic = kinematic;
    if (_record) {
        // Drops a target left by an earlier kinematic move; otherwise Position() and Rotation()
        // could return it after a later switch back to kinematic.
        _record->kinematicMoved = false;
        if (!_record->world) {
            // Not in a world yet: the flags are applied when it joins; keep the velocity sane.
            if (kinematic) {
                _record->body->setLinearVelocity(btVector3(0, 0, 0));
                _record->body->setAngularVelocity(btVector3(0, 0, 0));
            }
        }
    }
    SettingsChanged();
}

void RigidBody::SetConstraints(RigidbodyConstraints constraints) {
    _constraints = constraints;
    if (_record) {
        btRigidBody& b = *_record->body;
        // Velocity on a newly frozen axis is removed at once. The factors alone would just block
        // further pushes, and the body would go on drifting along that axis with the speed it had.
        b.setLinearVelocity(b.getLinearVelocity() * ToBt(LinearFactor(constraints)));
        b.setAngularVelocity(b.getAngularVelocity() * ToBt(AngularFactor(constraints)));
        b.setLinearFactor(ToBt(LinearFactor(constraints)));
        b.setAngularFactor(ToBt(AngularFactor(constraints)));
        physics_detail::Wake(*_record);
    }
}

void RigidBody::SetCollisionDetectionMode(CollisionDetectionMode mode) {
    _collisionDetectionMode = mode;
    SettingsChanged();
}

// Once a body exists, Bullet's velocity is the true one; _velocity holds the starting or last set
// value and does not follow the simulation.
Vector3 RigidBody::Velocity() const {
    return _record ? FromBt(_record->body->getLinearVelocity()) : _velocity;
}

void RigidBody::SetVelocity(const Vector3& velocity) {
    Vector3 v = velocity * LinearFactor(_constraints);
    _velocity = v;
    if (_isKinematic) return;  // a kinematic body's velocity comes from its moves
    // Rec() creates the record if needed, which is what makes the *_record below valid.
    btRigidBody& b = *Rec().body;
    b.setLinearVelocity(ToBt(v));
    physics_detail::Wake(*_record);
}

Vector3 RigidBody::AngularVelocity() const {
    return _record ? FromBt(_record->body->getAngularVelocity()) : _angularVelocity;
}

void RigidBody::SetAngularVelocity(const Vector3& velocity) {
    Vector3 v = velocity * AngularFactor(_constraints);
    _angularVelocity = v;
    if (_isKinematic) return;
    btRigidBody& b = *Rec().body;
    b.setAngularVelocity(ToBt(v));
    physics_detail::Wake(*_record);
}

// Outside the simulation the transform is the truth. For a kinematic body with a pending move, the
// target is returned, so code reading Position() straight after MovePosition sees the new place
// before the body has got there.
Vector3 RigidBody::Position() const {
    if (!_record || !_record->added) return GetTransform().Position();
    if (_isKinematic && _record->kinematicMoved) return FromBt(_record->target.pose.getOrigin());
    return FromBt(CurrentPose(*_record).getOrigin());
}

Quaternion RigidBody::Rotation() const {
    if (!_record || !_record->added) return GetTransform().Rotation();
    if (_isKinematic && _record->kinematicMoved) return FromBt(_record->target.pose.getRotation());
    return FromBt(CurrentPose(*_record).getRotation());
}

void RigidBody::MovePosition(const Vector3& position) {
    Record& r = Rec();
    if (!r.added) {
        // Not simulated yet: the move is a plain placement.
        GetTransform().SetPosition(position);
        return;
    }
    if (_isKinematic) {
        // The target is started from the current pose just for the first move. A MoveRotation
        // after a MovePosition then changes the same target, and both take effect.
        if (!r.kinematicMoved) r.target.pose = CurrentPose(r);
        r.target.pose.setOrigin(ToBt(position));
        r.kinematicMoved = true;
        return;
    }
    btTransform pose = CurrentPose(r);
    pose.setOrigin(ToBt(position));
    r.body->setWorldTransform(pose);
    // Bullet keeps a separate pose for interpolation; left at the old place, it would make the
    // body appear to slide there from its former position.
    r.body->setInterpolationWorldTransform(pose);
    r.body->activate(true);
    r.stamp = r.transform->ChangeStamp();  // the move replaces any pending transform move
    // Refreshes the body's box in the broadphase right away, so that queries made before the next
    // step look for it in its new place.
    if (r.world) r.world->Bullet().updateSingleAabb(r.body.get());
}

void RigidBody::MoveRotation(const Quaternion& rotation) {
    Record& r = Rec();
    if (!r.added) {
        GetTransform().SetRotation(rotation);
        return;
    }
    if (_isKinematic) {
        if (!r.kinematicMoved) r.target.pose = CurrentPose(r);
        r.target.pose.setRotation(ToBt(rotation));
        r.kinematicMoved = true;
        return;
    }
    btTransform pose = CurrentPose(r);
    pose.setRotation(ToBt(rotation));
    r.body->setWorldTransform(pose);
    r.body->setInterpolationWorldTransform(pose);
    r.body->activate(true);
    // pose already includes any pending transform move. Without the new stamp, CurrentPose would
    // still see that move as pending and return the transform's old rotation.
    r.stamp = r.transform->ChangeStamp();
    if (r.world) r.world->Bullet().updateSingleAabb(r.body.get());
}

// Force and Acceleration add up until Bullet's step, while Impulse and VelocityChange alter the
// velocity at once. With mass 2 and a force of 10, Force accelerates by 5 and Acceleration by 10
// (a force of 20); Impulse adds 5 to the speed and VelocityChange adds 10. The direct changes
// apply the frozen axes themselves, as Bullet does so just for forces.
void RigidBody::AddForce(const Vector3& force, ForceMode mode) {
    if (_isKinematic) return;
    btRigidBody& b = *Rec().body;
    float mass = _mass > 0 ? _mass : 1.0f;
    switch (mode) {
    case ForceMode::Force: b.applyCentralForce(ToBt(force)); break;
    case ForceMode::Acceleration: b.applyCentralForce(ToBt(force * mass)); break;
    case ForceMode::Impulse:
        b.setLinearVelocity(b.getLinearVelocity() + ToBt(force / mass * LinearFactor(_constraints)));
        break;
    case ForceMode::VelocityChange:
        b.setLinearVelocity(b.getLinearVelocity() + ToBt(force * LinearFactor(_constraints)));
        break;
    }
    physics_detail::Wake(*_record);
}

void RigidBody::AddRelativeForce(const Vector3& localForce, ForceMode mode) {
    AddForce(Rotation() * localForce, mode);
}

void RigidBody::AddTorque(const Vector3& torque, ForceMode mode) {
    if (_isKinematic) return;
    btRigidBody& b = *Rec().body;
    btVector3 t = ToBt(torque);
    switch (mode) {
    case ForceMode::Force: b.applyTorque(t); break;
    case ForceMode::Impulse: b.applyTorqueImpulse(t); break;
    case ForceMode::Acceleration: {
        // Bullet multiplies torque by the inverse inertia, so multiplying by the inertia first
        // cancels it and leaves t as the angular acceleration, whatever the body's mass or shape.
        btMatrix3x3 inertia = b.getInvInertiaTensorWorld().inverse();
        b.applyTorque(inertia * t);
        break;
    }
    case ForceMode::VelocityChange:
        b.setAngularVelocity(b.getAngularVelocity() + t * b.getAngularFactor());
        break;
    }
    physics_detail::Wake(*_record);
}

void RigidBody::AddForceAtPosition(const Vector3& force, const Vector3& worldPoint, ForceMode mode) {
    if (_isKinematic) return;
    Record& r = Rec();
    btRigidBody& b = *r.body;
    float mass = _mass > 0 ? _mass : 1.0f;
    // Bullet wants the offset from the centre of mass, which is the body's origin, and not a world
    // point. A force of (0, 10, 0) applied one unit along +x gives a torque of (0, 0, 10); applied
    // at the origin it gives no spin.
    btVector3 rel = ToBt(worldPoint) - CurrentPose(r).getOrigin();
    btVector3 f = ToBt(force);
    switch (mode) {
    case ForceMode::Force: b.applyForce(f, rel); break;
    case ForceMode::Acceleration: b.applyForce(f * mass, rel); break;
    case ForceMode::Impulse: b.applyImpulse(f, rel); break;
    case ForceMode::VelocityChange: b.applyImpulse(f * mass, rel); break;
    }
    physics_detail::Wake(*_record);
}

bool RigidBody::IsSleeping() const {
    if (!_record || _isKinematic) return false;
    // A body that is held but not in the simulation has its sleep state in parkedState, so
    // Bullet's own state is not asked. Sleep() writes to the same place.
    if (_record->holder && !_record->added) return _record->parkedState == ISLAND_SLEEPING;
    return !_record->body->isActive();
}

void RigidBody::WakeUp() {
    if (_record) physics_detail::Wake(*_record);
}

void RigidBody::Sleep() {
    if (!_record || _isKinematic) return;
    _record->body->setLinearVelocity(btVector3(0, 0, 0));
    _record->body->setAngularVelocity(btVector3(0, 0, 0));
    if (_record->holder && !_record->added) _record->parkedState = ISLAND_SLEEPING;
    else _record->body->forceActivationState(ISLAND_SLEEPING);
}

SNOWBOUND_REGISTER(RigidBody) {
    SNOWBOUND_FIELD(_mass);
    SNOWBOUND_FIELD(_drag);
    SNOWBOUND_FIELD(_angularDrag);
    SNOWBOUND_FIELD(_useGravity);
    SNOWBOUND_FIELD(_isKinematic);
    SNOWBOUND_FIELD(_constraints);
    SNOWBOUND_FIELD(_collisionDetectionMode);
    SNOWBOUND_FIELD(_velocity);
    SNOWBOUND_FIELD(_angularVelocity);
    SNOWBOUND_FIELD(_sleeping);
}

}  // namespace engine

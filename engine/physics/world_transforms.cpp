// The physics world and the scene's transforms: poses read before a step and written back after it.
#include "engine/physics/world_parts.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/frame_counters.h"
#include "engine/log.h"
#include "engine/project.h"
#include "engine/scene_memory.h"

namespace engine::physics_detail {

// ---- transforms ------------------------------------------------------------------------------

void World::TeleportBody(Record& rec) {
    // Takes the transform as the authority and overwrites the body's pose with it. The
    // interpolation pose must match, or Bullet would still interpolate from the old place.
    const Transform& t = *rec.transform;
    btTransform pose = ToBt(t.Position(), t.Rotation());
    rec.body->setWorldTransform(pose);
    rec.body->setInterpolationWorldTransform(pose);
    if (rec.rigidBody->_isKinematic) {
        // With kinematicMoved set, the pending target stays; otherwise it follows the teleport, or
        // it would still name the old place.
        if (!rec.kinematicMoved) rec.target.pose = pose;
    } else {
        Wake(rec);
    }
    if (rec.added) _world->updateSingleAabb(rec.body.get());
    // Marks this change as handled; without it the next sync would teleport the body again.
    rec.stamp = t.ChangeStamp();
}

void World::PlaceStatic(Record& rec) {
    Collider& c = *rec.collider;
    ColliderState& s = *c._state;
    Vector3 scale = rec.transform->LossyScale();
    // Position and rotation need only a new pose, but scale is built into the shape. The object
    // leaves the world while its shape is swapped, and returns only if it was there before.
    if (scale != s.builtScale) {
        bool wasAdded = rec.added;
        if (wasAdded) RemoveRecord(rec);
        if (BuildShape(c, scale)) rec.Object()->setCollisionShape(s.shape.get());
        if (wasAdded) AddRecord(rec);
    }
    rec.Object()->setWorldTransform(ColliderPose(c));
    if (rec.added) _world->updateSingleAabb(rec.Object());
    rec.stamp = rec.transform->ChangeStamp();
}

void World::SyncTransforms(bool triggersOnly) {
    if (!triggersOnly) {
        for (Record* r : _bodies) {
            if (!r->added) continue;
            if (r->transform->ChangeStamp() != r->stamp) TeleportBody(*r);
            if (r->direct) continue;
            bool changed = false;
            for (std::size_t i = 0; i < r->parts.size(); ++i) {
                Collider& c = *r->parts[i];
                std::uint64_t st = c.GetTransform().ChangeStamp();
                if (st == c._state->stamp) continue;
                c._state->stamp = st;
                const Transform& bt = *r->transform;
                // Children of a compound are stored relative to the body: with no rotation, a body
                // at x = 5 and a collider at x = 7 give a child at x = 2. Index i must name the
                // same collider in parts and in the compound. Passing false puts off the bounds
                // until all children have moved.
                btTransform inv = ToBt(bt.Position(), bt.Rotation()).inverse();
                r->compound->updateChildTransform(static_cast<int>(i), inv * ColliderPose(c), false);
                changed = true;
            }
            if (changed) {
                r->compound->recalculateLocalAabb();
                _world->updateSingleAabb(r->body.get());
            }
        }
        for (Record* r : _statics)
            if (r->transform->ChangeStamp() != r->stamp) PlaceStatic(*r);
    }
    for (Record* r : _triggers)
        if (r->transform->ChangeStamp() != r->stamp) PlaceStatic(*r);
}

void World::Sync() {
    // Structure comes first, so the transforms are compared against the current set of records.
    if (_structureDirty) ProcessStructure();
    SyncTransforms(false);
}

void World::WriteBack() {
    if (_writeOrderDirty) {
        ScopedSceneMemory sceneMemory;  // grows with the bodies of new copies
        _writeOrder = _bodies;
        // Parents first; the instance id makes the order total, so no stable sort (which takes a
        // heap buffer) is needed.
        std::sort(_writeOrder.begin(), _writeOrder.end(), [](const Record* a, const Record* b) {
            if (a->depth != b->depth) return a->depth < b->depth;
            return a->rigidBody->Object().InstanceId() < b->rigidBody->Object().InstanceId();
        });
        _writeOrderDirty = false;
    }
    for (Record* r : _writeOrder) {
        if (!r->added) continue;
        RigidBody& rb = *r->rigidBody;
        btRigidBody& b = *r->body;
        // A sleeping body is not written, which leaves its transform's stamp alone.
        bool moved = rb._isKinematic ? r->kinematicMoved : b.isActive();
        if (moved) {
            const btTransform& t = b.getWorldTransform();
            r->transform->SetPositionAndRotation(FromBt(t.getOrigin()), FromBt(t.getRotation()));
        }
        r->kinematicMoved = false;
        rb._velocity = FromBt(b.getLinearVelocity());
        rb._angularVelocity = FromBt(b.getAngularVelocity());
        rb._sleeping = !rb._isKinematic && !b.isActive();
    }
    // Stamps are taken only after all poses are written, so the next sync does not mistake this
    // step's own writes for outside moves. Statics and triggers are not restamped here, so a
    // changed one is still placed by that sync.
    for (Record* r : _bodies) {
        r->stamp = r->transform->ChangeStamp();
        if (!r->direct)
            for (Collider* c : r->parts) c->_state->stamp = c->GetTransform().ChangeStamp();
    }
}

void World::PreTick(btDynamicsWorld* world, btScalar) {
    // Bullet passes only its own world, so the user info must point at this World. The velocities
    // are saved before the step alters them.
    auto* self = static_cast<World*>(world->getWorldUserInfo());
    for (Record* r : self->_bodies)
        if (r->added) r->rigidBody->_preStepVelocity = FromBt(r->body->getLinearVelocity());
}

}  // namespace engine::physics_detail

// The physics world's structure: bodies, colliders and trigger zones joining, changing and leaving,
// joints, parking of pooled objects.
#include "engine/physics/world_parts.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/frame_counters.h"
#include "engine/log.h"
#include "engine/project.h"
#include "engine/scene_memory.h"

namespace engine::physics_detail {

// ---- structure -------------------------------------------------------------------------------

void World::ColliderEnabled(Collider& c) {
    // Joining is put off: the collider is queued and ProcessStructure gives it a home later, when
    // bodies enabled in the meantime can be found. A collider that is already queued or already
    // has a home is left alone, so repeated calls do no harm.
    ScopedSceneMemory sceneMemory;  // the world's lists grow with the scene
    ColliderState& s = *c._state;
    if (s.home || s.pending) return;
    s.world = this;
    s.pending = true;
    _pendingColliders.push_back(&c);
    _structureDirty = true;
}

// Takes the collider out of the queue or out of its home, whichever holds it, and reports trigger
// exits. Its shape and own record stay for a later return.
void World::ColliderDisabled(Collider& c) {
    ScopedSceneMemory sceneMemory;  // the world's lists grow with the scene
    ColliderState& s = *c._state;
    if (s.pending) {
        _pendingColliders.erase(std::remove(_pendingColliders.begin(), _pendingColliders.end(), &c),
                                _pendingColliders.end());
        s.pending = false;
    }
    if (s.home) Detach(c, true);
    s.world = nullptr;
}

// Applies changed values in the way that suits the collider's home: a body is marked for a
// rebuild, a static collider or trigger zone gets its new shape at once, and a collider without a
// home is queued again.
void World::ColliderChanged(Collider& c) {
    ColliderState& s = *c._state;
    if (!s.home) {
        // Left out after a failed shape: try again with the new values.
        if (!s.pending && c.IsActiveAndEnabled()) {
            s.pending = true;
            _pendingColliders.push_back(&c);
            _structureDirty = true;
        }
        return;
    }
    Record* home = s.home;
    if (home->kind == Record::Kind::Body) {
        home->shapeDirty = true;
        _structureDirty = true;
        return;
    }
    // A static collider or trigger zone: rebuild in place, keeping its overlaps.
    bool trigger = home->kind == Record::Kind::Trigger;
    // Statics and trigger zones are different Bullet objects in different lists, so a change of
    // the flag means leaving, with exits, and joining afresh.
    if (trigger != c._isTrigger) {
        Detach(c, true);
        s.world = this;
        s.pending = true;
        _pendingColliders.push_back(&c);
        _structureDirty = true;
        return;
    }
    // The record is parked while its shape is exchanged, so that Bullet holds no pairs made with
    // the old one. AddRecord then finds this world still the holder and unparks it with a fresh
    // bounding box.
    RemoveRecord(*home);
    if (!BuildShape(c, c.GetTransform().LossyScale())) {
        Detach(c, true);
        s.world = this;  // stays known so a later fix can join again
        return;
    }
    home->Object()->setCollisionShape(s.shape.get());
    home->stamp = 0;
    PlaceStatic(*home);
    AddRecord(*home);
}

void World::ColliderForget(Collider& c) {
    // Being destroyed without having been disabled (the whole scene going): nobody is told.
    ColliderState& s = *c._state;
    if (s.pending) {
        _pendingColliders.erase(std::remove(_pendingColliders.begin(), _pendingColliders.end(), &c),
                                _pendingColliders.end());
        s.pending = false;
    }
    if (s.home) Detach(c, false);
    s.world = nullptr;
    // The Bullet object has to leave this world before the record that owns it is destroyed;
    // parking it, as Detach does, is not enough here.
    if (s.own.holder == this) Release(s.own);
    ForgetInEvents(&c);
}

void World::BodyEnabled(RigidBody& b) {
    ScopedSceneMemory sceneMemory;  // the world's lists grow with the scene
    Record& r = b.Rec();
    // Already in this world, so nothing is to be done. The world is set before the colliders below
    // are looked at, because FindBody accepts a body only if its record names this world.
    if (r.world == this) return;
    r.world = this;
    r.kind = Record::Kind::Body;
    r.rigidBody = &b;
    r.transform = &b.GetTransform();
    r.stamp = 0;
    r.shapeDirty = true;
    r.depth = Depth(b.GetTransform());
    r.layer = b.Object().Layer();
    // The record may still be parked in another world; its Bullet object must leave there before
    // it can be added here.
    if (r.holder && r.holder != this) r.holder->Release(r);
    Unshelve(r);
    _bodies.push_back(&r);
    _writeOrderDirty = true;
    _structureDirty = true;
    // Colliders below that already joined elsewhere now belong to this body.
    const std::size_t base = _colliderStack.size();
    b.Object().GetComponentsInChildren(_colliderStack);
    for (std::size_t i = base; i < _colliderStack.size(); ++i) {
        Collider* c = _colliderStack[i];
        // A collider with a nearer body in between stays with that one, since FindBody returns the
        // nearest.
        if (c->_state->home && c->_state->home != &r && FindBody(*c) == &b) {
            Detach(*c, true);
            ColliderEnabled(*c);
        }
    }
    _colliderStack.resize(base);
}

void World::BodyDisabled(RigidBody& b) { LeaveBody(b, true); }

// Sends the body's parts and its attached trigger zones away, then parks the body's record. Those
// still enabled are queued again; by the time Home looks for their body, r.world is null, so they
// find another body or become static.
void World::LeaveBody(RigidBody& b, bool fireExits) {
    ScopedSceneMemory sceneMemory;  // the world's lists grow with the scene
    if (!b._record || b._record->world != this) return;
    Record& r = *b._record;
    const std::size_t base = _colliderStack.size();
    // Copied because Detach erases from r.parts during the loop.
    _colliderStack.insert(_colliderStack.end(), r.parts.begin(), r.parts.end());
    for (Record* t : _triggers)
        if (t->attachedBody == &b) _colliderStack.push_back(t->collider);
    for (std::size_t i = base; i < _colliderStack.size(); ++i) {
        Collider* c = _colliderStack[i];
        Detach(*c, fireExits);
        // Still enabled (only the body went): it joins again as static or under another body.
        if (c->IsActiveAndEnabled()) ColliderEnabled(*c);
    }
    _colliderStack.resize(base);
    // The record keeps its Bullet object and holder, so Shelve lists it as parked and a later
    // BodyEnabled can bring it back without building it anew.
    RemoveRecord(r);
    r.parts.clear();
    r.world = nullptr;
    _bodies.erase(std::remove(_bodies.begin(), _bodies.end(), &r), _bodies.end());
    Shelve(r);
    _writeOrderDirty = true;
}

void World::BodyShapeChanged(RigidBody& b) {
    Record& r = b.Rec();
    if (r.added) {
        // Out of the simulation while its kind or mass changes; its joints stay.
        auto& dynamics = static_cast<DynamicsWorld&>(*_world);
        dynamics.Suspend(r.body.get());
        ApplyBodySettings(r);
        dynamics.Resume(r.body.get());
    } else if (!r.holder) {
        ApplyBodySettings(r);  // parked: applied when it is back
    }
}

// The constraint holds references to the two Bullet bodies, so each joint that used this one must
// drop it before the body goes. The joint itself stays listed and takes new frames if it is linked
// again.
void World::BodyForget(RigidBody& b) {
    LeaveBody(b, false);
    if (b._record && b._record->holder == this) Release(*b._record);
    for (CharacterJoint* j : _joints) {
        JointState& st = *j->_state;
        if (st.bodyA == &b || st.bodyB == &b) {
            RemoveJointNow(*j);
            st.constraint.reset();
            st.bodyA = st.bodyB = nullptr;
            st.framesSet = false;
        }
    }
}

// The joint is just listed here. ProcessStructure creates its constraint once both bodies are in
// the simulation.
void World::JointEnabled(CharacterJoint& j) {
    ScopedSceneMemory sceneMemory;  // the world's lists grow with the scene
    if (j._state->world == this) return;
    j._state->world = this;
    _joints.push_back(&j);
    _structureDirty = true;
}

void World::JointDisabled(CharacterJoint& j) {
    if (j._state->world != this) return;
    RemoveJointNow(j);
    _joints.erase(std::remove(_joints.begin(), _joints.end(), &j), _joints.end());
    j._state->world = nullptr;
}

// Walks from the collider's own object up through its parents and returns the first body in this
// world. A disabled body is passed over, so its colliders can go to a body higher up.
RigidBody* World::FindBody(const Collider& c) const {
    for (const Transform* t = &c.GetTransform(); t; t = t->Parent()) {
        RigidBody* b = t->Object().GetComponent<RigidBody>();
        if (b && b->_record && b->_record->world == this) return b;
    }
    return nullptr;
}

// Gives a queued collider its place. Trigger zones and colliders without a body get a Bullet
// object of their own in s.own; others become parts of the body's record and have no object of
// their own. If the shape cannot be built, the collider stays without a home until ColliderChanged
// queues it again.
void World::Home(Collider& c) {
    ColliderState& s = *c._state;
    s.pending = false;
    if (!c.IsActiveAndEnabled() || s.home) return;
    RigidBody* body = FindBody(c);
    if (c._isTrigger || !body) {
        Record& r = s.own;
        const Record::Kind kind = c._isTrigger ? Record::Kind::Trigger : Record::Kind::Static;
        // A parked record comes back as it was; as another kind it is another Bullet object.
        if (r.holder && (r.holder != this || r.kind != kind)) r.holder->Release(r);
        Unshelve(r);
        r.kind = kind;
        r.collider = &c;
        r.attachedBody = c._isTrigger ? body : nullptr;
        r.transform = &c.GetTransform();
        r.layer = c.Object().Layer();
        r.world = this;
        if (s.shapeDirty || s.builtScale != c.GetTransform().LossyScale()) {
            if (!BuildShape(c, c.GetTransform().LossyScale())) return;
        }
        if (r.kind == Record::Kind::Trigger) {
            if (!r.ghost) {
                r.ghost = std::make_unique<btGhostObject>();
                // Hits and manifolds give back just the Bullet object; the user pointer leads from
                // it to the record.
                r.ghost->setUserPointer(&r);
                // Overlaps are found, but nothing is pushed.
                r.ghost->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
            }
            r.ghost->setCollisionShape(s.shape.get());
        } else {
            if (!r.body) {
                // Mass 0 makes a Bullet body static.
                btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, s.shape.get());
                r.body = std::make_unique<btRigidBody>(info);
                r.body->setUserPointer(&r);
            }
            r.body->setCollisionShape(s.shape.get());
            r.body->setFriction(c._friction);
            r.body->setRestitution(c._bounciness);
        }
        // The object is placed before it is added, because adding takes its bounding box from the
        // current transform.
        r.stamp = 0;
        PlaceStatic(r);
        AddRecord(r);
        s.home = &r;
        (r.kind == Record::Kind::Trigger ? _triggers : _statics).push_back(&r);
        return;
    }
    Record& br = *body->_record;
    // The body's Bullet shape is not touched yet. ProcessStructure homes all queued colliders
    // first, so a body that gains five parts is rebuilt once.
    br.parts.push_back(&c);
    br.shapeDirty = true;
    s.home = &br;
}

// Takes a collider out of its home, in this order: exits are reported, the pair lists forget it,
// then the record is parked or the body loses the part. Without fireExits the overlaps are dropped
// in silence.
void World::Detach(Collider& c, bool fireExits) {
    ColliderState& s = *c._state;
    Record* home = s.home;
    if (!home) return;
    const std::uint32_t serial = c._serial;
    auto involves = [serial](std::uint64_t key) {
        // A pair key holds one serial in its upper 32 bits and the other in its lower 32. Serials
        // 7 and 3 make 0x0000000700000003 in one order, and both halves are checked.
        return static_cast<std::uint32_t>(key >> 32) == serial ||
               static_cast<std::uint32_t>(key) == serial;
    };
    // Exits first, while the collider still knows its body.
    if (fireExits) {
        const std::size_t base = _exitStack.size();
        for (const TriggerPair& p : _overlaps)
            if (involves(p.key)) _exitStack.push_back(p);
        // The pairs leave _overlaps before any handler runs, so a handler that detaches the same
        // collider again cannot report these exits twice. _exitStack works above a base, like
        // _colliderStack, for such nested calls.
        _overlaps.erase(std::remove_if(_overlaps.begin(), _overlaps.end(),
                                       [&](const TriggerPair& p) { return involves(p.key); }),
                        _overlaps.end());
        for (std::size_t i = base; i < _exitStack.size(); ++i) {
            const TriggerPair p = _exitStack[i];
            DispatchTrigger(TriggerEvent::What::Exit, p.trigger, p.other);
        }
        _exitStack.resize(base);
        if (s.home != home) return;  // a handler already moved it
    } else {
        _overlaps.erase(std::remove_if(_overlaps.begin(), _overlaps.end(),
                                       [&](const TriggerPair& p) { return involves(p.key); }),
                        _overlaps.end());
    }
    // Erasing keeps the rest in order, which binary_search needs. If the collider joins again
    // while still touching, the contact counts as new.
    _touching.erase(std::remove_if(_touching.begin(), _touching.end(), involves), _touching.end());
    s.home = nullptr;
    if (home == &s.own) {
        RemoveRecord(*home);
        auto& list = home->kind == Record::Kind::Trigger ? _triggers : _statics;
        list.erase(std::remove(list.begin(), list.end(), home), list.end());
        home->world = nullptr;
        Shelve(*home);
    } else {
        home->parts.erase(std::remove(home->parts.begin(), home->parts.end(), &c), home->parts.end());
        // The compound still lists the part until RebuildBody runs, so the body has to be rebuilt
        // before it is simulated again.
        home->shapeDirty = true;
        _structureDirty = true;
    }
}

// Brings a record into the simulation. One that this world still holds is unparked, which is
// cheaper than a new insertion; one held by another world is released there first.
void World::AddRecord(Record& rec) {
    if (rec.added) return;
    if (rec.holder == this) {
        Unpark(rec);
        return;
    }
    if (rec.holder) rec.holder->Release(rec);
    int group = 0, mask = 0;
    FilterOf(rec, group, mask);
    if (rec.kind == Record::Kind::Trigger) {
        _world->addCollisionObject(rec.ghost.get(), group, mask);
    } else {
        _world->addRigidBody(rec.body.get(), group, mask);
        if (rec.kind == Record::Kind::Body) ApplyBodySettings(rec);  // adding resets a body's gravity
    }
    // The two fields say different things: holder is the world whose Bullet lists contain the
    // object, and added tells whether it takes part. A parked record has a holder but is not
    // added.
    rec.holder = this;
    rec.added = true;
}

// Parks a record: its object stays in Bullet's lists but gets no pairs and is not simulated.
// Release is what takes it out for good.
void World::RemoveRecord(Record& rec) {
    if (!rec.added) return;
    btCollisionObject* o = rec.Object();
    if (rec.kind == Record::Kind::Body) {
        // A constraint must not act on a parked body, so its joints come off first. The dirty flag
        // has ProcessStructure add them again once both bodies are back.
        for (CharacterJoint* j : _joints) {
            JointState& st = *j->_state;
            if (st.added && (st.bodyA == rec.rigidBody || st.bodyB == rec.rigidBody)) {
                RemoveJointNow(*j);
                _structureDirty = true;
            }
        }
        static_cast<DynamicsWorld&>(*_world).Suspend(rec.body.get());
        rec.body->setMotionState(nullptr);  // a parked kinematic body is not moved to its target
    }
    btBroadphaseProxy* proxy = o->getBroadphaseHandle();
    // With group and mask 0 the broadphase makes no new pairs for the object; the call below also
    // removes the pairs it already has, and their contacts with them.
    proxy->m_collisionFilterGroup = 0;
    proxy->m_collisionFilterMask = 0;
    _world->getPairCache()->removeOverlappingPairsContainingProxy(proxy, _dispatcher.get());
    // Saved before it is overwritten, so a body that was asleep returns asleep. The force variant
    // is used because setActivationState does not leave the disabled states.
    rec.parkedState = o->getActivationState();
    o->forceActivationState(DISABLE_SIMULATION);
    rec.added = false;
}

// Undoes RemoveRecord: activation state, filter bits and, for a body, settings and simulation are
// restored before new pairs are sought, since pairing depends on the filter bits.
void World::Unpark(Record& rec) {
    btCollisionObject* o = rec.Object();
    o->forceActivationState(rec.parkedState);
    btBroadphaseProxy* proxy = o->getBroadphaseHandle();
    FilterOf(rec, proxy->m_collisionFilterGroup, proxy->m_collisionFilterMask);
    if (rec.kind == Record::Kind::Body) {
        ApplyBodySettings(rec);
        static_cast<DynamicsWorld&>(*_world).Resume(rec.body.get());
    }
    rec.added = true;
    // The object may have been moved or given another shape while parked, so its box is renewed
    // before FindPairs searches with it.
    _world->updateSingleAabb(o);
    FindPairs(*o);
}

// Parking dropped the object's pairs, and the broadphase does not seek them again for a box that
// has not moved. Its leaf is therefore tested against each of the broadphase's trees; an empty
// tree has no root and is skipped.
void World::FindPairs(btCollisionObject& o) {
    auto* proxy = static_cast<btDbvtProxy*>(o.getBroadphaseHandle());
    PairFinder finder;
    finder.broadphase = _broadphase.get();
    for (btDbvt& tree : _broadphase->m_sets)
        if (tree.m_root) tree.collideTTpersistentStack(tree.m_root, proxy->leaf, finder);
}

// Takes the object out of Bullet entirely. It is parked first, which takes off its joints, and
// then gets its saved activation state back, so another world can add it as new.
void World::Release(Record& rec) {
    if (rec.holder != this) return;
    RemoveRecord(rec);
    if (rec.kind == Record::Kind::Trigger) _world->removeCollisionObject(rec.ghost.get());
    else _world->removeRigidBody(rec.body.get());
    rec.Object()->forceActivationState(rec.parkedState);
    rec.holder = nullptr;
    Unshelve(rec);
}

void World::Shelve(Record& rec) {
    // A record whose object was not added to this world, for example after a failed shape, has
    // nothing to park.
    if (rec.holder == this) _parked.push_back(&rec);
}

void World::Unshelve(Record& rec) {
    // The last entry fills the gap, so the order of _parked means nothing. A record that is not
    // listed is left alone.
    auto it = std::find(_parked.begin(), _parked.end(), &rec);
    if (it == _parked.end()) return;
    *it = _parked.back();
    _parked.pop_back();
}

// Long on purpose: one case per collider kind, each building its Bullet shape from the same
// checked, scaled sizes.
bool World::BuildShape(Collider& c, const Vector3& scaleIn) {
    ColliderState& s = *c._state;
    auto fail = [&](const std::string& why) {
        // shapeFailed stays set until a build succeeds here, so repeated failures log one error.
        if (!s.shapeFailed) Log::Error(c.Object().Path() + ": " + c.Type().Name() + ": " + why);
        s.shapeFailed = true;
        return false;
    };
    // A success clears shapeDirty. When a good shape fails just because of a new scale, shapeDirty
    // is still false, and the next scale gets its try.
    if (s.shapeFailed && s.shapeDirty) return false;
    std::string problem = c.Problem();
    if (!problem.empty()) return fail(problem);
    Vector3 scale = AbsVec(scaleIn);
    if (!(scale.x > 1e-6f && scale.y > 1e-6f && scale.z > 1e-6f))
        return fail("the object's scale is 0 on some axis");
    ColliderShape d = c.Shape();
    // The old shape may still be referenced by a compound until the body is rebuilt; every
    // caller rebuilds or re-points its Bullet object right after.
    s.shape.reset();
    // The old mesh shape refers to this interface, so the shape goes first.
    s.meshInterface.reset();
    switch (d.kind) {
    case ColliderShape::Kind::Box:
        // Bullet takes half extents: a size of 2 at scale 3 gives 3.
        s.shape.reset(MakeBox(ToBt(d.size * scale * 0.5f)));
        break;
    case ColliderShape::Kind::Sphere:
        // A sphere cannot be stretched, so the largest axis counts: radius 0.5 at scale (1, 2, 3)
        // becomes 1.5.
        s.shape = std::make_unique<btSphereShape>(d.radius * std::max(scale.x, std::max(scale.y, scale.z)));
        break;
    case ColliderShape::Kind::Capsule: {
        int axis = static_cast<int>(d.direction);
        float along = scale[axis];
        float across = std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
        float r = d.radius * across;
        // Bullet's capsule height leaves out the round ends. Height 2 with radius 0.5 gives a
        // cylinder of 1; height 0.8 would give -0.2 and is held at 0, which leaves a sphere.
        float cylinder = std::max(0.0f, d.height * along - 2 * r);
        if (axis == 0) s.shape = std::make_unique<btCapsuleShapeX>(r, cylinder);
        else if (axis == 1) s.shape = std::make_unique<btCapsuleShape>(r, cylinder);
        else s.shape = std::make_unique<btCapsuleShapeZ>(r, cylinder);
        break;
    }
    case ColliderShape::Kind::Mesh: {
        const TriangleMesh& m = *d.mesh;
        // Bullet's triangle array reads vertices and indices in place, so both are kept in the
        // collider's state for as long as the shape lives. The signed scale is used here, so a
        // mirrored mesh stays mirrored.
        s.meshVertices.resize(m.vertices.size() * 3);
        for (std::size_t i = 0; i < m.vertices.size(); ++i) {
            Vector3 v = m.vertices[i] * scaleIn;
            s.meshVertices[i * 3] = v.x;
            s.meshVertices[i * 3 + 1] = v.y;
            s.meshVertices[i * 3 + 2] = v.z;
        }
        s.meshIndices.assign(m.indices.begin(), m.indices.end());
        s.meshInterface = std::make_unique<btTriangleIndexVertexArray>(
            static_cast<int>(s.meshIndices.size() / 3), s.meshIndices.data(), 3 * static_cast<int>(sizeof(int)),
            static_cast<int>(m.vertices.size()), s.meshVertices.data(), 3 * static_cast<int>(sizeof(btScalar)));
        s.shape = std::make_unique<btBvhTriangleMeshShape>(s.meshInterface.get(), true);
        break;
    }
    case ColliderShape::Kind::Convex: {
        const TriangleMesh& m = *d.mesh;
        auto hull = std::make_unique<btConvexHullShape>();
        // Passing false puts off the bounds for each point; they are worked out once after the
        // loop.
        for (const Vector3& v : m.vertices) hull->addPoint(ToBt(v * scaleIn), false);
        hull->recalcLocalAabb();
        hull->setMargin(0.01f);
        s.shape = std::move(hull);
        break;
    }
    }
    s.shape->setUserPointer(&c);
    // The scale is stored with its signs, so a mirrored object counts as changed and its mesh is
    // built again.
    s.builtScale = scaleIn;
    s.shapeDirty = false;
    s.shapeFailed = false;
    return true;
}

// Renews the body's shape from its parts. The record is parked meanwhile, and AddRecord at the end
// brings it back with its new shape and filter bits.
void World::RebuildBody(Record& rec) {
    if (rec.added) RemoveRecord(rec);
    RigidBody& rb = *rec.rigidBody;
    // A fixed order makes the child indices, and the part whose friction and bounciness the body
    // takes, independent of the order of joining.
    std::sort(rec.parts.begin(), rec.parts.end(),
              [](const Collider* a, const Collider* b) { return a->_serial < b->_serial; });
    for (std::size_t i = 0; i < rec.parts.size();) {
        Collider& c = *rec.parts[i];
        ColliderState& s = *c._state;
        Vector3 scale = c.GetTransform().LossyScale();
        if ((s.shapeDirty || !s.shape || s.builtScale != scale) && !BuildShape(c, scale)) {
            s.home = nullptr;
            // The next part moves into slot i, so i is not advanced. The dropped collider has no
            // home and can be queued again by ColliderChanged.
            rec.parts.erase(rec.parts.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
    const Transform& bt = rb.GetTransform();
    if (rec.stamp != bt.ChangeStamp()) TeleportBody(rec);
    // The compound is emptied even if the body ends up using a single shape directly, so it keeps
    // no pointer to a shape that was replaced.
    while (rec.compound->getNumChildShapes() > 0)
        rec.compound->removeChildShapeByIndex(rec.compound->getNumChildShapes() - 1);
    // One centred collider on the body's own object needs no offset, so its shape is used without
    // a compound. BoundsOf relies on this flag to know where the shape sits.
    rec.direct = rec.parts.size() == 1 && &rec.parts[0]->Object() == &rb.Object() &&
                 rec.parts[0]->Center() == Vector3(0, 0, 0);
    rec.layerBits = 1u << (rb.Object().Layer() & 31);
    rec.layer = rb.Object().Layer();
    if (rec.direct) {
        rec.body->setCollisionShape(rec.parts[0]->_state->shape.get());
    } else {
        // Children are placed relative to the body: with an unrotated body at x = 10 and a
        // collider at x = 12, the child sits at x = 2.
        btTransform inv = ToBt(bt.Position(), bt.Rotation()).inverse();
        for (Collider* c : rec.parts)
            rec.compound->addChildShape(inv * ColliderPose(*c), c->_state->shape.get());
        rec.compound->recalculateLocalAabb();
        rec.body->setCollisionShape(rec.compound.get());
    }
    for (Collider* c : rec.parts) {
        rec.layerBits |= 1u << (c->Object().Layer() & 31);
        c->_state->stamp = c->GetTransform().ChangeStamp();
    }
    if (!rec.parts.empty()) {
        rec.body->setFriction(rec.parts[0]->_friction);
        rec.body->setRestitution(rec.parts[0]->_bounciness);
    }
    rec.shapeDirty = false;
    AddRecord(rec);
}

void World::ProcessStructure() {
    // New colliders, bodies and joints are scene objects' parts: their records come from scene memory.
    ScopedSceneMemory sceneMemory;
    // Cleared first, so that work reported during the pass leads to another one. The order
    // matters: homing fills the bodies' part lists, rebuilding puts the bodies into the
    // simulation, and joints need both of their bodies there.
    _structureDirty = false;
    for (std::size_t i = 0; i < _pendingColliders.size(); ++i) Home(*_pendingColliders[i]);
    _pendingColliders.clear();
    for (Record* r : _bodies)
        if (r->shapeDirty) RebuildBody(*r);
    for (CharacterJoint* j : _joints)
        if (!j->_state->added) AddJointNow(*j);
}

// Links two bodies once both are in the simulation; until then it returns and a later pass tries
// again.
void World::AddJointNow(CharacterJoint& j) {
    JointState& st = *j._state;
    RigidBody* a = j.GetComponent<RigidBody>();
    RigidBody* b = j._connectedBody;
    if (!a || !b || a == b) return;  // reported in Awake
    if (!a->_record || !a->_record->added || !b->_record || !b->_record->added) return;
    Record& ra = *a->_record;
    Record& rb = *b->_record;
    // The constraint refers to the bodies it was made with. If either has changed, it is dropped
    // and the frames are taken anew.
    if (st.constraint && (st.bodyA != a || st.bodyB != b)) {
        st.constraint.reset();
        st.framesSet = false;
    }
    // The frames come from the pose at the first link and are kept when the joint leaves and
    // returns, so limits are still measured from that first pose and not from the one at the
    // return.
    if (!st.framesSet) {
        Vector3 scale = j.GetTransform().LossyScale();
        Vector3 x = math::Normalize(j._axis);
        if (x == Vector3(0, 0, 0)) x = Vector3(1, 0, 0);
        // Removes the part of the swing axis that runs along x, so the two are at right angles: x
        // = (1, 0, 0) and swing (1, 1, 0) give y = (0, 1, 0).
        Vector3 y = math::Normalize(j._swingAxis - x * math::Dot(j._swingAxis, x));
        // The swing axis was zero or parallel to x. Any direction across x will do, and the helper
        // axis is chosen so that it is not itself nearly parallel to x.
        if (y == Vector3(0, 0, 0)) y = math::Normalize(math::Cross(x, std::fabs(x.y) < 0.9f ? Vector3(0, 1, 0) : Vector3(1, 0, 0)));
        Vector3 z = math::Cross(x, y);
        // The arguments go row by row, so x, y and z become the columns of the basis.
        btMatrix3x3 basis(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
        st.frameA = btTransform(basis, ToBt(j._anchor * scale));
        btTransform worldFrame = ra.body->getWorldTransform() * st.frameA;
        // The same world frame seen from the other body. With unrotated bodies at y = 0 and y = 3
        // and the anchor at y = 1, it lies at y = -2 for the second.
        st.frameB = rb.body->getWorldTransform().inverse() * worldFrame;
        st.framesSet = true;
    }
    if (!st.constraint) {
        st.constraint = std::make_unique<btConeTwistConstraint>(*ra.body, *rb.body, st.frameA, st.frameB);
        st.bodyA = a;
        st.bodyB = b;
    }
    // Bullet's first swing span turns about the frame's z axis, the second about its y axis.
    st.constraint->setLimit(j._swing2Limit * math::Deg2Rad, j._swing1Limit * math::Deg2Rad,
                            j._twistLimit * math::Deg2Rad);
    // The second argument turns collisions between the linked bodies off, hence the negation.
    _world->addConstraint(st.constraint.get(), !j._enableCollision);
    st.added = true;
}

// Takes the constraint out of the world but keeps it and its frames, so AddJointNow can put the
// same one back.
void World::RemoveJointNow(CharacterJoint& j) {
    JointState& st = *j._state;
    if (!st.added) return;
    _world->removeConstraint(st.constraint.get());
    st.added = false;
}

}  // namespace engine::physics_detail

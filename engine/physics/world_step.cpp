// The physics step: contacts and trigger overlaps collected during it, delivered after it
// (engine/README.md gives the order).
#include "engine/physics/world_parts.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "engine/frame_counters.h"
#include "engine/log.h"
#include "engine/project.h"

namespace engine::physics_detail {

// ---- the step --------------------------------------------------------------------------------

void World::PhysicsStep(float dt) {
    // The negated comparison turns away a NaN length as well as zero and negative ones.
    if (!(dt > 0)) return;
    // Bodies get their settings again only when the length differs from the previous step's, so a
    // run at constant dt pays just for the comparison.
    if (dt != _stepLength) {
        _stepLength = dt;
        for (Record* r : _bodies) ApplyBodySettings(*r);
    }
    Sync();
    // Variable-step mode with the fixed length: exactly one internal step, no interpolation.
    // Timed, so the benchmarks can set our cost beside Bullet's in the same run.
    const auto began = std::chrono::steady_clock::now();
    _world->stepSimulation(dt, 0, dt);
    FrameCounters& fc = FrameCounters::Get();
    fc.bulletSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    ++_steps;
    fc.bodies = static_cast<int>(_bodies.size());
    WriteBack();
    SyncTransforms(true);
    // Both collections finish before Dispatch runs any game code, so no handler can alter the
    // manifolds or overlap lists while they are being walked.
    CollectContacts();
    CollectTriggers();
    Dispatch();
}

// One allocation-free walk over Bullet's manifolds that filters and orders the step's touching
// pairs; the report order game code relies on is decided here. Most pairs go on touching from
// step to step: only those that start touching have their points read.
void World::CollectContacts() {
    _contactScratch.clear();
    const int n = _dispatcher->getNumManifolds();
    const auto& predictive = static_cast<DynamicsWorld&>(*_world).Predictive();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = _dispatcher->getManifoldByIndexInternal(i);
        const int np = m->getNumContacts();
        // A manifold without points is dropped here even if the pair was touching last step. The
        // pair then leaves the touching set, and its next touch counts as a new contact.
        if (np == 0) continue;
        Record* ra = RecordOf(m->getBody0());
        Record* rb = RecordOf(m->getBody1());
        if (!ra || !rb) continue;
        // The first point's part indices choose the two colliders for the whole manifold, which
        // matters when a body is built from several.
        const btManifoldPoint& first = m->getContactPoint(0);
        Collider* ca = ra->PartFor(first.m_index0);
        Collider* cb = rb->PartFor(first.m_index1);
        if (!ca || !cb || ca == cb) continue;
        std::uint64_t key = PairKey(ca, cb, ca->_serial, cb->_serial);
        // This search needs _touching in ascending key order. It still holds the previous step's
        // pairs until the swap at the end.
        bool was = std::binary_search(_touching.begin(), _touching.end(), key);
        bool touching = false;
        for (int j = 0; j < np && !touching; ++j) {
            const btManifoldPoint& p = m->getContactPoint(j);
            // The impulse test catches a bounce: the solver pushed the bodies apart, so the
            // distance alone may already exceed kTouch.
            touching = p.getDistance() <= kTouch || p.getAppliedImpulse() > 0;
        }
        // Starting to touch takes a point that passes the test above, but a pair already touching
        // stays so while its manifold has any point. Jitter around kTouch therefore raises no
        // repeated contacts.
        if (!touching && !was) continue;
        // Bullet's linear search returns the array's size when the manifold is not found.
        bool isPredictive = predictive.findLinearSearch(m) < predictive.size();
        _contactScratch.push_back({key, m, ra, rb, ca, cb, isPredictive});
    }
    // Sorting by key makes the report order independent of Bullet's manifold order and puts
    // manifolds of the same collider pair next to each other.
    std::sort(_contactScratch.begin(), _contactScratch.end(),
              [](const TouchingPair& x, const TouchingPair& y) { return x.key < y.key; });
    _touchingNext.clear();
    _contactEvents.clear();
    for (std::size_t i = 0; i < _contactScratch.size(); ++i) {
        const TouchingPair& t = _contactScratch[i];
        // Two colliders can share several manifolds; one entry per key is kept, so keys 5, 5, 9
        // give 5 and 9.
        if (i > 0 && _contactScratch[i - 1].key == t.key) continue;
        _touchingNext.push_back(t.key);
        if (!std::binary_search(_touching.begin(), _touching.end(), t.key)) _contactEvents.push_back(NewContact(t));
    }
    // The new set was filled in key order, so it is already sorted for the next step's searches.
    // Swapping keeps both buffers' capacity.
    std::swap(_touching, _touchingNext);
}

// Puts the collider with the lower serial on side A, whichever body Bullet listed first. Points,
// normals and bodies must all change sides together. The manifold pointer is read here, during
// collection, and the event keeps only copies of its points.
World::ContactEvent World::NewContact(const TouchingPair& t) {
    const btPersistentManifold& m = *t.manifold;
    ContactEvent e;
    e.key = t.key;
    bool swap = t.a->_serial > t.b->_serial;
    e.a = swap ? t.b : t.a;
    e.b = swap ? t.a : t.b;
    e.bodyA = (swap ? t.recordB : t.recordA)->rigidBody;
    e.bodyB = (swap ? t.recordA : t.recordB)->rigidBody;
    // Dispatch has room for four points per contact.
    e.count = std::min(m.getNumContacts(), 4);
    for (int j = 0; j < e.count; ++j) {
        const btManifoldPoint& p = m.getContactPoint(j);
        btVector3 onA = p.m_positionWorldOnA, onB = p.m_positionWorldOnB;
        btScalar distance = p.getDistance();
        if (t.predictive) {
            // A swept contact holds the fast body's centre at the moment of impact (on B) and its
            // centre now (on A): the touch is one swept radius from the impact centre, on the
            // surface it hits.
            const auto* fast = static_cast<const btRigidBody*>(m.getBody0());
            onB = p.m_positionWorldOnB - p.m_normalWorldOnB * fast->getCcdSweptSphereRadius();
            onA = onB;
            distance = 0;
        }
        e.onA[j] = swap ? onB : onA;
        e.onB[j] = swap ? onA : onB;
        // Bullet's normal points from B towards A, so exchanging the sides reverses it.
        e.normalOnB[j] = swap ? -p.m_normalWorldOnB : p.m_normalWorldOnB;
        e.distance[j] = distance;
    }
    return e;
}

// Rebuilds the full set of overlapping pairs, then compares it with the previous step's set to
// derive enter, stay and exit events. Both sets are sorted by key, which the binary searches rely
// on.
void World::CollectTriggers() {
    _overlapsNext.clear();
    for (Record* r : _triggers) {
        // A trigger outside the world adds no pairs, so any pairs still held from the last step
        // become exits.
        if (!r->added) continue;
        btGhostObject* ghost = r->ghost.get();
        Collider* t = r->collider;
        const int layer = t->Object().Layer();
        // Bullet fills this list from bounding boxes, so its entries are only candidates; Narrow
        // calls back with the index of a part.
        for (int i = 0; i < ghost->getNumOverlappingObjects(); ++i) {
            btCollisionObject* o = ghost->getOverlappingObject(i);
            Record* orec = RecordOf(o);
            if (!orec) continue;
            Narrow(ghost, o, [&](int index) {
                Collider* oc = orec->PartFor(index);
                if (!oc || oc == t || !LayersCollide(layer, oc->Object().Layer())) return;
                std::uint64_t key = PairKey(t, oc, t->_serial, oc->_serial);
                // Entries of one trigger are pushed together, so the backward scan can stop at the
                // first entry of another. A duplicate pushed under a different trigger is removed
                // after the sort.
                for (std::size_t k = _overlapsNext.size(); k-- > 0;) {
                    if (_overlapsNext[k].key == key) return;
                    if (_overlapsNext[k].trigger != t) break;
                }
                _overlapsNext.push_back({key, t, oc});
            });
        }
    }
    std::sort(_overlapsNext.begin(), _overlapsNext.end(),
              [](const TriggerPair& x, const TriggerPair& y) { return x.key < y.key; });
    _overlapsNext.erase(std::unique(_overlapsNext.begin(), _overlapsNext.end(),
                                    [](const TriggerPair& x, const TriggerPair& y) { return x.key == y.key; }),
                        _overlapsNext.end());
    _triggerEvents.clear();
    // A new pair gets Enter and Stay in the same step, and exits follow all of these. If keys 3
    // and 5 become 5 and 8, the events are Stay 5, Enter 8, Stay 8, Exit 3.
    for (const TriggerPair& p : _overlapsNext) {
        auto it = std::lower_bound(_overlaps.begin(), _overlaps.end(), p.key,
                                   [](const TriggerPair& x, std::uint64_t k) { return x.key < k; });
        if (it == _overlaps.end() || it->key != p.key)
            _triggerEvents.push_back({TriggerEvent::What::Enter, p.trigger, p.other});
        _triggerEvents.push_back({TriggerEvent::What::Stay, p.trigger, p.other});
    }
    for (const TriggerPair& p : _overlaps) {
        auto it = std::lower_bound(_overlapsNext.begin(), _overlapsNext.end(), p.key,
                                   [](const TriggerPair& x, std::uint64_t k) { return x.key < k; });
        if (it == _overlapsNext.end() || it->key != p.key)
            _triggerEvents.push_back({TriggerEvent::What::Exit, p.trigger, p.other});
    }
    std::swap(_overlaps, _overlapsNext);
}

// Blanks events instead of erasing them, because Dispatch may be walking these lists by index.
// Both sides are cleared, so the null checks there skip the whole event.
void World::ForgetInEvents(const Collider* c) {
    for (ContactEvent& e : _contactEvents)
        if (e.a == c || e.b == c) e.a = e.b = nullptr;
    for (TriggerEvent& e : _triggerEvents)
        if (e.trigger == c || e.other == c) e.trigger = e.other = nullptr;
}

void World::Dispatch() {
    _dispatching = true;
    // Every contact found in this step reaches both sides, even when an earlier handler
    // deactivated one of them (a snowball and its target both react to the same hit).
    for (std::size_t i = 0; i < _contactEvents.size(); ++i) {
        // A copy, because a handler may cause the stored entry to be blanked while this one is in
        // use. The stored entry is read again between the two sends.
        const ContactEvent e = _contactEvents[i];
        if (!e.a || !e.b) continue;
        // Velocities from before the step are used because the solver has already changed the
        // current ones. A side without a body counts as standing still.
        Vector3 va = e.bodyA ? e.bodyA->_preStepVelocity : Vector3(0, 0, 0);
        Vector3 vb = e.bodyB ? e.bodyB->_preStepVelocity : Vector3(0, 0, 0);
        // Shared by both sends and refilled for each. The contacts span points into it, so a
        // handler that wants to keep the points must copy them.
        std::array<ContactPoint, 4> points;
        auto send = [&](Collider* self, RigidBody* selfBody, Collider* other, RigidBody* otherBody,
                        bool sideA, const Vector3& relative) {
            for (int j = 0; j < e.count; ++j) {
                ContactPoint& p = points[static_cast<std::size_t>(j)];
                p.point = FromBt(sideA ? e.onB[j] : e.onA[j]);
                // The normal is turned to point towards the receiver on either side.
                p.normal = FromBt(sideA ? e.normalOnB[j] : -e.normalOnB[j]);
                p.separation = e.distance[j];
                p.thisCollider = self;
                p.otherCollider = other;
            }
            Collision col;
            col.collider = other;
            col.rigidBody = otherBody;
            col.object = otherBody ? &otherBody->Object() : &other->Object();
            col.relativeVelocity = relative;
            col.contacts = std::span<const ContactPoint>(points.data(), static_cast<std::size_t>(e.count));
            // With a body, only the body's object is told, not the collider's own; trigger events
            // go to both.
            SceneObject& receiver = selfBody ? selfBody->Object() : self->Object();
            receiver.ForEachWithMoment(MomentCollisionEnter, [&](Component& c) { c.OnCollisionEnter(col); });
        };
        // Each side gets the other's velocity minus its own: if A moves at 5 along x and B rests,
        // A receives -5 and B receives +5.
        send(e.a, e.bodyA, e.b, e.bodyB, true, vb - va);
        if (!_contactEvents[i].a) continue;  // destroyed by the first handler
        send(e.b, e.bodyB, e.a, e.bodyA, false, va - vb);
    }
    for (std::size_t i = 0; i < _triggerEvents.size(); ++i) {
        const TriggerEvent e = _triggerEvents[i];
        if (!e.trigger || !e.other) continue;
        // A handler that disabled either side has already had its exit reported.
        if (!e.trigger->_state->home || !e.other->_state->home) continue;
        DispatchTrigger(e.what, e.trigger, e.other);
    }
    _contactEvents.clear();
    _triggerEvents.clear();
    _dispatching = false;
}

// Tells the trigger's object, then its body's object, then the same two for the other collider.
// Each receives the opposite collider as its argument.
void World::DispatchTrigger(TriggerEvent::What what, Collider* trigger, Collider* other) {
    auto bodyOf = [](const Collider* c) -> RigidBody* {
        const Record* h = c->_state->home;
        if (!h) return nullptr;
        return h->kind == Record::Kind::Body ? h->rigidBody : h->attachedBody;
    };
    auto call = [what](SceneObject& o, Collider& arg) {
        switch (what) {
        case TriggerEvent::What::Enter:
            o.ForEachWithMoment(MomentTriggerEnter, [&](Component& c) { c.OnTriggerEnter(arg); });
            break;
        case TriggerEvent::What::Stay:
            o.ForEachWithMoment(MomentTriggerStay, [&](Component& c) { c.OnTriggerStay(arg); });
            break;
        case TriggerEvent::What::Exit:
            o.ForEachWithMoment(MomentTriggerExit, [&](Component& c) { c.OnTriggerExit(arg); });
            break;
        }
    };
    RigidBody* tb = bodyOf(trigger);
    RigidBody* ob = bodyOf(other);
    call(trigger->Object(), *other);
    // A body on the collider's own object was reached by the call above; without this test it
    // would be told twice.
    if (tb && &tb->Object() != &trigger->Object()) call(tb->Object(), *other);
    call(other->Object(), *trigger);
    if (ob && &ob->Object() != &other->Object()) call(ob->Object(), *trigger);
}

// With both sets emptied, the next step reports no exits for pairs of the old scene and treats
// every pair it finds as new.
void World::SceneUnloaded() {
    _touching.clear();
    _overlaps.clear();
}

void World::Dump(nlohmann::json& root) {
    root["physics"] = {
        {"gravity", {_gravity.x, _gravity.y, _gravity.z}},
        {"queriesHitTriggers", _queriesHitTriggers},
        {"bodies", _bodies.size()},
        {"staticColliders", _statics.size()},
        {"triggers", _triggers.size()},
        {"joints", _joints.size()},
        {"steps", _steps},
    };
}

}  // namespace engine::physics_detail

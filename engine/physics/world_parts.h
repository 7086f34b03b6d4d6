// The world's Bullet pieces, shared by the files of engine/physics/world*.cpp (the world is split
// by purpose: construction and settings in world.cpp, structure, transforms, the step and
// queries in their own files): our dispatcher, broadphase, dynamics world and compound
// algorithm, and the small helpers they share. Private to the physics backend.
#pragma once

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/physics/world.h"

namespace engine::physics_detail {

// A contact counts as touching from this separation down (or when the solver pushed on it).
inline constexpr btScalar kTouch = 0.001f;

inline std::vector<std::pair<Runtime*, World*>>& Worlds() {
    static std::vector<std::pair<Runtime*, World*>> worlds;
    return worlds;
}

inline std::uint64_t PairKey(const Collider* a, const Collider* b, std::uint32_t sa, std::uint32_t sb) {
    (void)a;
    (void)b;
    std::uint32_t lo = std::min(sa, sb), hi = std::max(sa, sb);
    return (static_cast<std::uint64_t>(lo) << 32) | hi;
}

// Whether the object that hears a record's contacts (a body's object, a static collider's own)
// has a component with a contact moment.
inline bool HearsContacts(const Record& r) {
    const Component* side = r.kind == Record::Kind::Body ? static_cast<const Component*>(r.rigidBody)
                                                         : static_cast<const Component*>(r.collider);
    if (!side) return true;
    bool hears = false;
    side->Object().ForEachWithMoment(MomentCollisionEnter, [&](Component&) { hears = true; });
    return hears;
}

// Skips trigger zones in Bullet's own contact generation: their overlaps are computed
// separately, exactly, after each step. Two objects that forces do not move (static colliders,
// kinematic bodies) push nothing on each other, so their contact only matters to its report:
// when neither side has a component to hear it (a sinking ragdoll bone and the ground), the
// pair skips the narrow phase. Its old points stay as they were, so it neither starts nor ends
// touching while skipped.
class Dispatcher final : public btCollisionDispatcher {
public:
    using btCollisionDispatcher::btCollisionDispatcher;
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
        if (a->getInternalType() == btCollisionObject::CO_GHOST_OBJECT ||
            b->getInternalType() == btCollisionObject::CO_GHOST_OBJECT)
            return false;
        if (a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject()) {
            const Record* ra = RecordOf(a);
            const Record* rb = RecordOf(b);
            if (ra && rb && !HearsContacts(*ra) && !HearsContacts(*rb)) return false;
        }
        return btCollisionDispatcher::needsCollision(a, b);
    }
};

// Narrow-phase result that reports each touching point with the other object's child index.
template <class F>
class TouchResult final : public btManifoldResult {
public:
    TouchResult(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                const btCollisionObject* other, F& f, int child)
        : btManifoldResult(a, b), _other(other), _f(f), _child(child) {}
    void addContactPoint(const btVector3&, const btVector3&, btScalar depth) override {
        if (depth > 0) return;
        if (_child >= 0) {
            _f(_child);
            return;
        }
        int index = m_body0Wrap->getCollisionObject() == _other ? m_index0 : m_index1;
        _f(index);
    }

private:
    const btCollisionObject* _other;
    F& _f;
    int _child;  // compound child being tested, or -1
};

// Gives the contact pass the swept (predictive) contacts of this step's fast bodies.
class DynamicsWorld final : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    const btAlignedObjectArray<btPersistentManifold*>& Predictive() const { return m_predictiveManifolds; }
    // A parked body is neither integrated, damped nor pulled by gravity; as removeRigidBody and
    // addRigidBody do, without giving up the broadphase proxy.
    void Suspend(btRigidBody* b) { m_nonStaticRigidBodies.remove(b); }
    void Resume(btRigidBody* b) {
        if (!b->isStaticObject() && m_nonStaticRigidBodies.findLinearSearch(b) == m_nonStaticRigidBodies.size())
            m_nonStaticRigidBodies.push_back(b);
    }

protected:
    // As Bullet's, but the list of swept contacts keeps its memory (clear() would free it every
    // step and the next fast body would allocate it again).
    void createPredictiveContacts(btScalar timeStep) override {
        for (int i = 0; i < m_predictiveManifolds.size(); ++i) m_dispatcher1->releaseManifold(m_predictiveManifolds[i]);
        m_predictiveManifolds.resize(0);
        if (m_nonStaticRigidBodies.size() > 0)
            createPredictiveContactsInternal(&m_nonStaticRigidBodies[0], m_nonStaticRigidBodies.size(), timeStep);
    }
};

// Bullet's tree broadphase moves a proxy that kept still for two steps into a second tree and
// back when it moves again; each move frees one tree node and allocates another. Parked
// objects, sleeping bodies and pooled objects placed again would pay that on every switch, so
// every proxy stays in the first tree: the stage list about to be moved over is handed to the
// current stage before each pass. Pairs are still found when a proxy moves (setAabb) and when
// it is created or unparked (FindPairs), against both trees.
class Broadphase final : public btDbvtBroadphase {
public:
    void calculateOverlappingPairs(btDispatcher* dispatcher) override {
        const int next = (m_stageCurrent + 1) % STAGECOUNT;
        btDbvtProxy*& from = m_stageRoots[next];
        btDbvtProxy*& to = m_stageRoots[m_stageCurrent];
        if (from) {
            btDbvtProxy* last = from;
            for (btDbvtProxy* p = from; p; p = p->links[1]) {
                p->stage = m_stageCurrent;
                last = p;
            }
            last->links[1] = to;
            if (to) to->links[0] = last;
            to = from;
            from = nullptr;
        }
        btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
    }
};

// A compound body (several colliders) against anything, child by child, as Bullet's compound
// algorithm does, but with its child list and manifold scratch inline: Bullet's allocates the
// list for every new pair and a manifold list on every step.
class CompoundAlgorithm final : public btActivatingCollisionAlgorithm {
public:
    CompoundAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* a,
                      const btCollisionObjectWrapper* b, bool swapped)
        : btActivatingCollisionAlgorithm(ci, a, b), _swapped(swapped) {
        _children.initializeFromBuffer(_childBuffer, 0, kInline);
        _manifolds.initializeFromBuffer(_manifoldBuffer, 0, kManifolds);
        Reset(static_cast<const btCompoundShape*>((swapped ? b : a)->getCollisionShape()));
    }
    ~CompoundAlgorithm() override { Clear(); }

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& info, btManifoldResult* out) override {
        const btCollisionObjectWrapper* self = _swapped ? body1 : body0;
        const btCollisionObjectWrapper* other = _swapped ? body0 : body1;
        const auto* compound = static_cast<const btCompoundShape*>(self->getCollisionShape());
        if (compound->getUpdateRevision() != _revision || compound->getNumChildShapes() != _children.size())
            Reset(compound);
        // Children not processed below still have their old points refreshed.
        for (int i = 0; i < _children.size(); ++i) {
            if (!_children[i]) continue;
            _manifolds.resize(0);
            _children[i]->getAllContactManifolds(_manifolds);
            for (int m = 0; m < _manifolds.size(); ++m) {
                if (!_manifolds[m]->getNumContacts()) continue;
                out->setPersistentManifold(_manifolds[m]);
                out->refreshContactPoints();
                out->setPersistentManifold(nullptr);
            }
        }
        btVector3 otherMin, otherMax;
        other->getCollisionShape()->getAabb(other->getWorldTransform(), otherMin, otherMax);
        for (int i = 0; i < _children.size(); ++i) {
            const btCollisionShape* shape = compound->getChildShape(i);
            const btTransform& local = compound->getChildTransform(i);
            btTransform pose = self->getWorldTransform() * local;
            btVector3 childMin, childMax;
            shape->getAabb(pose, childMin, childMax);
            if (!TestAabbAgainstAabb2(childMin, childMax, otherMin, otherMax)) {
                Free(i);  // apart: its manifold goes
                continue;
            }
            btTransform pre = self->m_preTransform ? local * *self->m_preTransform : local;
            btCollisionObjectWrapper wrap(self, shape, self->getCollisionObject(), pose, pre, -1, i);
            if (!_children[i])
                _children[i] = m_dispatcher->findAlgorithm(&wrap, other, nullptr, BT_CONTACT_POINT_ALGORITHMS);
            if (!_children[i]) continue;
            const bool first = out->getBody0Internal() == self->getCollisionObject();
            const btCollisionObjectWrapper* saved = first ? out->getBody0Wrap() : out->getBody1Wrap();
            if (first) {
                out->setBody0Wrap(&wrap);
                out->setShapeIdentifiersA(-1, i);
            } else {
                out->setBody1Wrap(&wrap);
                out->setShapeIdentifiersB(-1, i);
            }
            _children[i]->processCollision(&wrap, other, info, out);
            if (first) out->setBody0Wrap(saved);
            else out->setBody1Wrap(saved);
        }
    }
    // Continuous collision of compound shapes is not used (the world sweeps convex bodies only).
    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                   btManifoldResult*) override {
        return 1;
    }
    void getAllContactManifolds(btManifoldArray& out) override {
        for (int i = 0; i < _children.size(); ++i)
            if (_children[i]) _children[i]->getAllContactManifolds(out);
    }

    struct Create final : btCollisionAlgorithmCreateFunc {
        explicit Create(bool swapped) { m_swapped = swapped; }
        btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                       const btCollisionObjectWrapper* a,
                                                       const btCollisionObjectWrapper* b) override {
            void* memory = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(CompoundAlgorithm));
            return new (memory) CompoundAlgorithm(ci, a, b, m_swapped);
        }
    };

private:
    static constexpr int kInline = 16;   // more colliders on one body spill to the heap
    static constexpr int kManifolds = 4;

    void Free(int i) {
        if (!_children[i]) return;
        _children[i]->~btCollisionAlgorithm();
        m_dispatcher->freeCollisionAlgorithm(_children[i]);
        _children[i] = nullptr;
    }
    void Clear() {
        for (int i = 0; i < _children.size(); ++i) Free(i);
        _children.resize(0);
    }
    void Reset(const btCompoundShape* compound) {
        Clear();
        _children.resize(compound->getNumChildShapes(), nullptr);
        _revision = compound->getUpdateRevision();
    }

    bool _swapped;
    int _revision = 0;
    btAlignedObjectArray<btCollisionAlgorithm*> _children;
    btManifoldArray _manifolds;
    btCollisionAlgorithm* _childBuffer[kInline];
    btPersistentManifold* _manifoldBuffer[kManifolds];
};

inline CompoundAlgorithm::Create g_compoundCreate(false);
inline CompoundAlgorithm::Create g_compoundSwappedCreate(true);

// Finds the pairs of one proxy against both broadphase trees (what creating a proxy does).
struct PairFinder final : btDbvt::ICollide {
    btDbvtBroadphase* broadphase;
    void Process(const btDbvtNode* a, const btDbvtNode* b) override {
        if (a == b) return;
        auto* pa = static_cast<btDbvtProxy*>(a->data);
        auto* pb = static_cast<btDbvtProxy*>(b->data);
        if (pa > pb) std::swap(pa, pb);
        broadphase->m_paircache->addOverlappingPair(pa, pb);
    }
};

inline void FilterOf(const Record& rec, int& group, int& mask) {
    switch (rec.kind) {
    case Record::Kind::Body:
        group = BodyBit;
        mask = BodyBit | StaticBit | TriggerBit | AttachedTriggerBit;
        return;
    case Record::Kind::Static:
        group = StaticBit;
        mask = BodyBit | AttachedTriggerBit;
        return;
    case Record::Kind::Trigger:
        group = rec.attachedBody ? AttachedTriggerBit : TriggerBit;
        mask = rec.attachedBody ? BodyBit | StaticBit | TriggerBit | AttachedTriggerBit : BodyBit | AttachedTriggerBit;
        return;
    }
}

inline btBoxShape* MakeBox(const btVector3& halfExtents) {
    auto* box = new btBoxShape(halfExtents);
    btScalar minHalf = std::min(halfExtents.x(), std::min(halfExtents.y(), halfExtents.z()));
    box->setMargin(std::min(btScalar(0.04), minHalf * btScalar(0.2)));
    return box;
}

// Per-step damping Bullet applies as (1 - d)^dt, matched to losing drag * dt of the velocity
// per step.
inline btScalar BulletDamping(float drag, float dt) {
    if (!(drag > 0) || !(dt > 0)) return 0;
    double perStep = 1.0 / (1.0 + static_cast<double>(drag) * dt);
    double d = 1.0 - std::pow(perStep, 1.0 / dt);
    return static_cast<btScalar>(std::clamp(d, 0.0, 1.0));
}

inline Vector3 AbsVec(const Vector3& v) { return Vector3(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }

inline int Depth(const Transform& t) {
    int d = 0;
    for (const Transform* p = t.Parent(); p; p = p->Parent()) ++d;
    return d;
}

inline btTransform ColliderPose(const Collider& c) {
    const Transform& t = c.GetTransform();
    Quaternion r = t.Rotation();
    Vector3 p = t.Position() + r * (t.LossyScale() * c.Center());
    return ToBt(p, r);
}

// Narrow-phase test of two objects (child by child for a compound), calling onTouch(child index)
// for each touch: the trigger pass and the overlap queries share it.
template <class F>
void World::Narrow(const btCollisionObject* a, const btCollisionObject* b, F&& onTouch) {
    btCollisionObjectWrapper wa(nullptr, a->getCollisionShape(), a, a->getWorldTransform(), -1, -1);
    auto test = [&](const btCollisionShape* shape, const btTransform& pose, int child) {
        btCollisionObjectWrapper wb(nullptr, shape, b, pose, -1, child);
        btCollisionAlgorithm* algorithm = _dispatcher->findAlgorithm(&wa, &wb, nullptr, BT_CLOSEST_POINT_ALGORITHMS);
        if (!algorithm) return;
        TouchResult<F> result(&wa, &wb, b, onTouch, child);
        algorithm->processCollision(&wa, &wb, _world->getDispatchInfo(), &result);
        algorithm->~btCollisionAlgorithm();
        _dispatcher->freeCollisionAlgorithm(algorithm);
    };
    const btCollisionShape* shape = b->getCollisionShape();
    if (!shape || !shape->isCompound()) {
        test(shape, b->getWorldTransform(), -1);
        return;
    }
    // Child by child: Bullet's compound algorithm takes a heap array for its children each time.
    const auto* compound = static_cast<const btCompoundShape*>(shape);
    btVector3 amin, amax;
    a->getCollisionShape()->getAabb(a->getWorldTransform(), amin, amax);
    for (int i = 0; i < compound->getNumChildShapes(); ++i) {
        btTransform pose = b->getWorldTransform() * compound->getChildTransform(i);
        const btCollisionShape* child = compound->getChildShape(i);
        btVector3 cmin, cmax;
        child->getAabb(pose, cmin, cmax);
        if (TestAabbAgainstAabb2(amin, amax, cmin, cmax)) test(child, pose, i);
    }
}

}  // namespace engine::physics_detail

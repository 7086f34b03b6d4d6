#include "engine/physics/world.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/frame_counters.h"
#include "engine/log.h"
#include "engine/project.h"

namespace engine::physics_detail {

namespace {

// A contact counts as touching from this separation down (or when the solver pushed on it).
constexpr btScalar kTouch = 0.001f;

std::vector<std::pair<Runtime*, World*>>& Worlds() {
    static std::vector<std::pair<Runtime*, World*>> worlds;
    return worlds;
}

std::uint64_t PairKey(const Collider* a, const Collider* b, std::uint32_t sa, std::uint32_t sb) {
    (void)a;
    (void)b;
    std::uint32_t lo = std::min(sa, sb), hi = std::max(sa, sb);
    return (static_cast<std::uint64_t>(lo) << 32) | hi;
}

// Skips trigger zones in Bullet's own contact generation: their overlaps are computed
// separately, exactly, after each step.
class Dispatcher final : public btCollisionDispatcher {
public:
    using btCollisionDispatcher::btCollisionDispatcher;
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
        if (a->getInternalType() == btCollisionObject::CO_GHOST_OBJECT ||
            b->getInternalType() == btCollisionObject::CO_GHOST_OBJECT)
            return false;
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

CompoundAlgorithm::Create g_compoundCreate(false);
CompoundAlgorithm::Create g_compoundSwappedCreate(true);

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

void FilterOf(const Record& rec, int& group, int& mask) {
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

btBoxShape* MakeBox(const btVector3& halfExtents) {
    auto* box = new btBoxShape(halfExtents);
    btScalar minHalf = std::min(halfExtents.x(), std::min(halfExtents.y(), halfExtents.z()));
    box->setMargin(std::min(btScalar(0.04), minHalf * btScalar(0.2)));
    return box;
}

// Per-step damping Bullet applies as (1 - d)^dt, matched to losing drag * dt of the velocity
// per step.
btScalar BulletDamping(float drag, float dt) {
    if (!(drag > 0) || !(dt > 0)) return 0;
    double perStep = 1.0 / (1.0 + static_cast<double>(drag) * dt);
    double d = 1.0 - std::pow(perStep, 1.0 / dt);
    return static_cast<btScalar>(std::clamp(d, 0.0, 1.0));
}

Vector3 AbsVec(const Vector3& v) { return Vector3(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }

int Depth(const Transform& t) {
    int d = 0;
    for (const Transform* p = t.Parent(); p; p = p->Parent()) ++d;
    return d;
}

btTransform ColliderPose(const Collider& c) {
    const Transform& t = c.GetTransform();
    Quaternion r = t.Rotation();
    Vector3 p = t.Position() + r * (t.LossyScale() * c.Center());
    return ToBt(p, r);
}

}  // namespace

// ---- construction ----------------------------------------------------------------------------

World::World(Runtime& runtime) : _runtime(runtime) {
    btDefaultCollisionConstructionInfo configInfo;
    configInfo.m_customCollisionAlgorithmMaxElementSize = static_cast<int>(sizeof(CompoundAlgorithm));
    _config = std::make_unique<btDefaultCollisionConfiguration>(configInfo);
    _dispatcher = std::make_unique<Dispatcher>(_config.get());
    for (int i = 0; i < MAX_BROADPHASE_COLLISION_TYPES; ++i) {
        _dispatcher->registerCollisionCreateFunc(COMPOUND_SHAPE_PROXYTYPE, i, &g_compoundCreate);
        _dispatcher->registerCollisionCreateFunc(i, COMPOUND_SHAPE_PROXYTYPE, &g_compoundSwappedCreate);
    }
    _dispatcher->registerCollisionCreateFunc(COMPOUND_SHAPE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE, &g_compoundCreate);
    _broadphase = std::make_unique<Broadphase>();
    _solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    _world = std::make_unique<DynamicsWorld>(_dispatcher.get(), _broadphase.get(), _solver.get(),
                                             _config.get());
    _ghostCallback = std::make_unique<btGhostPairCallback>();
    _broadphase->getOverlappingPairCache()->setInternalGhostPairCallback(_ghostCallback.get());
    _world->getPairCache()->setOverlapFilterCallback(this);
    // Static colliders only change when we move them (and then we update their boxes).
    _world->setForceUpdateAllAabbs(false);
    _world->setInternalTickCallback(&World::PreTick, this, true);

    const ProjectSettings& settings = runtime.Project();
    _gravity = settings.gravity;
    _queriesHitTriggers = settings.queriesHitTriggers;
    _stepLength = settings.fixedTimeStep > 0 ? settings.fixedTimeStep : 0.02f;
    _world->setGravity(ToBt(_gravity));
    for (auto& m : _layerMasks) m = 0xffffffffu;
    auto layerIndex = [&](const std::string& name) {
        for (int i = 0; i < 32; ++i)
            if (settings.layers[static_cast<std::size_t>(i)] == name) return i;
        return -1;
    };
    for (const auto& [a, b] : settings.ignoredLayerPairs) {
        int la = layerIndex(a), lb = layerIndex(b);
        if (la < 0 || lb < 0) {
            Log::Warning("physics: ignoredLayerPairs names an unknown layer (\"" + a + "\", \"" + b + "\")");
            continue;
        }
        _layerMasks[la] &= ~(1u << lb);
        _layerMasks[lb] &= ~(1u << la);
    }

    _touching.reserve(256);
    _touchingNext.reserve(256);
    _contactScratch.reserve(256);
    _contactEvents.reserve(64);
    _overlaps.reserve(64);
    _overlapsNext.reserve(64);
    _triggerEvents.reserve(64);
    _scratchColliders.reserve(64);
    _colliderStack.reserve(64);
    _exitStack.reserve(64);
    _parked.reserve(64);

    Worlds().emplace_back(&runtime, this);
    InstallExisting();
}

World::~World() {
    auto& worlds = Worlds();
    worlds.erase(std::remove_if(worlds.begin(), worlds.end(),
                                [this](const auto& e) { return e.second == this; }),
                 worlds.end());
    for (CharacterJoint* j : _joints) {
        RemoveJointNow(*j);
        j->_state->world = nullptr;
    }
    auto release = [this](Record* r) {
        Release(*r);
        r->world = nullptr;
    };
    for (Record* r : _bodies) {
        for (Collider* c : r->parts) {
            c->_state->home = nullptr;
            c->_state->world = nullptr;
        }
        r->parts.clear();
        release(r);
    }
    for (Record* r : _statics) {
        r->collider->_state->home = nullptr;
        r->collider->_state->world = nullptr;
        release(r);
    }
    for (Record* r : _triggers) {
        r->collider->_state->home = nullptr;
        r->collider->_state->world = nullptr;
        release(r);
    }
    for (Collider* c : _pendingColliders) {
        c->_state->pending = false;
        c->_state->world = nullptr;
    }
    while (!_parked.empty()) Release(*_parked.back());
}

World* World::Current() {
    Runtime* r = Runtime::CurrentOrNull();
    if (!r) return nullptr;
    for (const auto& [rt, w] : Worlds())
        if (rt == r) return w;
    return nullptr;
}

void World::InstallExisting() {
    for (SceneObject* o : _runtime.GetScene().Objects()) {
        if (!o->ActiveInHierarchy()) continue;
        for (Component* c : o->Components()) {
            if (!c->IsActiveAndEnabled()) continue;
            if (auto* b = Cast<RigidBody>(c)) BodyEnabled(*b);
            else if (auto* k = Cast<Collider>(c)) ColliderEnabled(*k);
            else if (auto* j = Cast<CharacterJoint>(c)) JointEnabled(*j);
        }
    }
}

// ---- settings --------------------------------------------------------------------------------

void World::SetGravity(const Vector3& g) {
    _gravity = g;
    _world->setGravity(ToBt(g));
    for (Record* r : _bodies)
        if (r->rigidBody->_useGravity) Wake(*r);
}

void World::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a > 31 || b < 0 || b > 31) return;
    if (ignore) {
        _layerMasks[a] &= ~(1u << b);
        _layerMasks[b] &= ~(1u << a);
    } else {
        _layerMasks[a] |= 1u << b;
        _layerMasks[b] |= 1u << a;
    }
    // Existing broadphase pairs were made under the old matrix: rejoin everything.
    for (auto* list : {&_bodies, &_statics, &_triggers})
        for (Record* r : *list)
            if (r->added) {
                RemoveRecord(*r);
                AddRecord(*r);
            }
}

bool World::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const {
    if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) ||
        !(b->m_collisionFilterGroup & a->m_collisionFilterMask))
        return false;
    const Record* ra = RecordOf(static_cast<const btCollisionObject*>(a->m_clientObject));
    const Record* rb = RecordOf(static_cast<const btCollisionObject*>(b->m_clientObject));
    if (!ra || !rb) return true;
    return LayersCollide(ra->layer, rb->layer);
}

void World::ApplyBodySettings(Record& rec) {
    RigidBody& rb = *rec.rigidBody;
    btRigidBody& b = *rec.body;
    int flags = b.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT |
                                          btCollisionObject::CF_STATIC_OBJECT);
    const RigidbodyConstraints k = rb._constraints;
    btVector3 linear(k.Has(RigidbodyConstraints::FreezePositionX) ? 0 : 1,
                     k.Has(RigidbodyConstraints::FreezePositionY) ? 0 : 1,
                     k.Has(RigidbodyConstraints::FreezePositionZ) ? 0 : 1);
    btVector3 angular(k.Has(RigidbodyConstraints::FreezeRotationX) ? 0 : 1,
                      k.Has(RigidbodyConstraints::FreezeRotationY) ? 0 : 1,
                      k.Has(RigidbodyConstraints::FreezeRotationZ) ? 0 : 1);
    if (rb._isKinematic) {
        b.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        b.setMassProps(0, btVector3(0, 0, 0));
        if (!rec.kinematicMoved) rec.target.pose = b.getWorldTransform();
        b.setMotionState(&rec.target);
        b.setLinearVelocity(btVector3(0, 0, 0));
        b.setAngularVelocity(btVector3(0, 0, 0));
        b.forceActivationState(DISABLE_DEACTIVATION);
    } else {
        b.setCollisionFlags(flags);
        b.setMotionState(nullptr);
        float mass = rb._mass > 0 ? rb._mass : 1.0f;
        btVector3 inertia(0, 0, 0);
        const btCollisionShape* shape = b.getCollisionShape();
        bool concave = shape && shape->isConcave();
        if (shape && !concave && !(shape->isCompound() &&
                                   static_cast<const btCompoundShape*>(shape)->getNumChildShapes() == 0))
            shape->calculateLocalInertia(mass, inertia);
        if (!(inertia.x() > 0) || !(inertia.y() > 0) || !(inertia.z() > 0))
            inertia = btVector3(mass, mass, mass) * btScalar(0.4);
        b.setMassProps(mass, inertia);
        b.updateInertiaTensor();
        if (b.getActivationState() == DISABLE_DEACTIVATION) b.forceActivationState(ACTIVE_TAG);
        b.setDeactivationTime(0);
    }
    b.setLinearFactor(linear);
    b.setAngularFactor(angular);
    if (rb._useGravity) {
        b.setFlags(b.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        b.setGravity(ToBt(_gravity));
    } else {
        b.setFlags(b.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        b.setGravity(btVector3(0, 0, 0));
    }
    b.setDamping(BulletDamping(rb._drag, _stepLength), BulletDamping(rb._angularDrag, _stepLength));
    b.setSleepingThresholds(0.2f, 0.25f);
    if (rb._collisionDetectionMode == CollisionDetectionMode::Continuous && b.getCollisionShape()) {
        btVector3 mn, mx;
        b.getCollisionShape()->getAabb(btTransform::getIdentity(), mn, mx);
        btVector3 half = (mx - mn) * btScalar(0.5);
        btScalar h = std::min(half.x(), std::min(half.y(), half.z()));
        if (h > 0 && h < BT_LARGE_FLOAT) {
            b.setCcdMotionThreshold(h);
            b.setCcdSweptSphereRadius(h * btScalar(0.6));
        } else {
            b.setCcdMotionThreshold(0);
        }
    } else {
        b.setCcdMotionThreshold(0);
    }
}

// ---- structure -------------------------------------------------------------------------------

void World::ColliderEnabled(Collider& c) {
    ColliderState& s = *c._state;
    if (s.home || s.pending) return;
    s.world = this;
    s.pending = true;
    _pendingColliders.push_back(&c);
    _structureDirty = true;
}

void World::ColliderDisabled(Collider& c) {
    ColliderState& s = *c._state;
    if (s.pending) {
        _pendingColliders.erase(std::remove(_pendingColliders.begin(), _pendingColliders.end(), &c),
                                _pendingColliders.end());
        s.pending = false;
    }
    if (s.home) Detach(c, true);
    s.world = nullptr;
}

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
    if (trigger != c._isTrigger) {
        Detach(c, true);
        s.world = this;
        s.pending = true;
        _pendingColliders.push_back(&c);
        _structureDirty = true;
        return;
    }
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
    if (s.own.holder == this) Release(s.own);
    ForgetInEvents(&c);
}

void World::BodyEnabled(RigidBody& b) {
    Record& r = b.Rec();
    if (r.world == this) return;
    r.world = this;
    r.kind = Record::Kind::Body;
    r.rigidBody = &b;
    r.transform = &b.GetTransform();
    r.stamp = 0;
    r.shapeDirty = true;
    r.depth = Depth(b.GetTransform());
    r.layer = b.Object().Layer();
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
        if (c->_state->home && c->_state->home != &r && FindBody(*c) == &b) {
            Detach(*c, true);
            ColliderEnabled(*c);
        }
    }
    _colliderStack.resize(base);
}

void World::BodyDisabled(RigidBody& b) { LeaveBody(b, true); }

void World::LeaveBody(RigidBody& b, bool fireExits) {
    if (!b._record || b._record->world != this) return;
    Record& r = *b._record;
    const std::size_t base = _colliderStack.size();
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

void World::JointEnabled(CharacterJoint& j) {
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

RigidBody* World::FindBody(const Collider& c) const {
    for (const Transform* t = &c.GetTransform(); t; t = t->Parent()) {
        RigidBody* b = t->Object().GetComponent<RigidBody>();
        if (b && b->_record && b->_record->world == this) return b;
    }
    return nullptr;
}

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
                r.ghost->setUserPointer(&r);
                r.ghost->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
            }
            r.ghost->setCollisionShape(s.shape.get());
        } else {
            if (!r.body) {
                btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, s.shape.get());
                r.body = std::make_unique<btRigidBody>(info);
                r.body->setUserPointer(&r);
            }
            r.body->setCollisionShape(s.shape.get());
            r.body->setFriction(c._friction);
            r.body->setRestitution(c._bounciness);
        }
        r.stamp = 0;
        PlaceStatic(r);
        AddRecord(r);
        s.home = &r;
        (r.kind == Record::Kind::Trigger ? _triggers : _statics).push_back(&r);
        return;
    }
    Record& br = *body->_record;
    br.parts.push_back(&c);
    br.shapeDirty = true;
    s.home = &br;
}

void World::Detach(Collider& c, bool fireExits) {
    ColliderState& s = *c._state;
    Record* home = s.home;
    if (!home) return;
    const std::uint32_t serial = c._serial;
    auto involves = [serial](std::uint64_t key) {
        return static_cast<std::uint32_t>(key >> 32) == serial ||
               static_cast<std::uint32_t>(key) == serial;
    };
    // Exits first, while the collider still knows its body.
    if (fireExits) {
        const std::size_t base = _exitStack.size();
        for (const TriggerPair& p : _overlaps)
            if (involves(p.key)) _exitStack.push_back(p);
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
        home->shapeDirty = true;
        _structureDirty = true;
    }
}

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
    rec.holder = this;
    rec.added = true;
}

void World::RemoveRecord(Record& rec) {
    if (!rec.added) return;
    btCollisionObject* o = rec.Object();
    if (rec.kind == Record::Kind::Body) {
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
    proxy->m_collisionFilterGroup = 0;
    proxy->m_collisionFilterMask = 0;
    _world->getPairCache()->removeOverlappingPairsContainingProxy(proxy, _dispatcher.get());
    rec.parkedState = o->getActivationState();
    o->forceActivationState(DISABLE_SIMULATION);
    rec.added = false;
}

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
    _world->updateSingleAabb(o);
    FindPairs(*o);
}

void World::FindPairs(btCollisionObject& o) {
    auto* proxy = static_cast<btDbvtProxy*>(o.getBroadphaseHandle());
    PairFinder finder;
    finder.broadphase = _broadphase.get();
    for (btDbvt& tree : _broadphase->m_sets)
        if (tree.m_root) tree.collideTTpersistentStack(tree.m_root, proxy->leaf, finder);
}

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
    if (rec.holder == this) _parked.push_back(&rec);
}

void World::Unshelve(Record& rec) {
    auto it = std::find(_parked.begin(), _parked.end(), &rec);
    if (it == _parked.end()) return;
    *it = _parked.back();
    _parked.pop_back();
}

bool World::BuildShape(Collider& c, const Vector3& scaleIn) {
    ColliderState& s = *c._state;
    auto fail = [&](const std::string& why) {
        if (!s.shapeFailed) Log::Error(c.Object().Path() + ": " + c.Type().Name() + ": " + why);
        s.shapeFailed = true;
        return false;
    };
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
    s.meshInterface.reset();
    switch (d.kind) {
    case ColliderShape::Kind::Box:
        s.shape.reset(MakeBox(ToBt(d.size * scale * 0.5f)));
        break;
    case ColliderShape::Kind::Sphere:
        s.shape = std::make_unique<btSphereShape>(d.radius * std::max(scale.x, std::max(scale.y, scale.z)));
        break;
    case ColliderShape::Kind::Capsule: {
        int axis = static_cast<int>(d.direction);
        float along = scale[axis];
        float across = std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
        float r = d.radius * across;
        float cylinder = std::max(0.0f, d.height * along - 2 * r);
        if (axis == 0) s.shape = std::make_unique<btCapsuleShapeX>(r, cylinder);
        else if (axis == 1) s.shape = std::make_unique<btCapsuleShape>(r, cylinder);
        else s.shape = std::make_unique<btCapsuleShapeZ>(r, cylinder);
        break;
    }
    case ColliderShape::Kind::Mesh: {
        const TriangleMesh& m = *d.mesh;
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
        for (const Vector3& v : m.vertices) hull->addPoint(ToBt(v * scaleIn), false);
        hull->recalcLocalAabb();
        hull->setMargin(0.01f);
        s.shape = std::move(hull);
        break;
    }
    }
    s.shape->setUserPointer(&c);
    s.builtScale = scaleIn;
    s.shapeDirty = false;
    s.shapeFailed = false;
    return true;
}

void World::RebuildBody(Record& rec) {
    if (rec.added) RemoveRecord(rec);
    RigidBody& rb = *rec.rigidBody;
    std::sort(rec.parts.begin(), rec.parts.end(),
              [](const Collider* a, const Collider* b) { return a->_serial < b->_serial; });
    for (std::size_t i = 0; i < rec.parts.size();) {
        Collider& c = *rec.parts[i];
        ColliderState& s = *c._state;
        Vector3 scale = c.GetTransform().LossyScale();
        if ((s.shapeDirty || !s.shape || s.builtScale != scale) && !BuildShape(c, scale)) {
            s.home = nullptr;
            rec.parts.erase(rec.parts.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
    const Transform& bt = rb.GetTransform();
    if (rec.stamp != bt.ChangeStamp()) TeleportBody(rec);
    while (rec.compound->getNumChildShapes() > 0)
        rec.compound->removeChildShapeByIndex(rec.compound->getNumChildShapes() - 1);
    rec.direct = rec.parts.size() == 1 && &rec.parts[0]->Object() == &rb.Object() &&
                 rec.parts[0]->Center() == Vector3(0, 0, 0);
    rec.layerBits = 1u << (rb.Object().Layer() & 31);
    rec.layer = rb.Object().Layer();
    if (rec.direct) {
        rec.body->setCollisionShape(rec.parts[0]->_state->shape.get());
    } else {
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
    _structureDirty = false;
    for (std::size_t i = 0; i < _pendingColliders.size(); ++i) Home(*_pendingColliders[i]);
    _pendingColliders.clear();
    for (Record* r : _bodies)
        if (r->shapeDirty) RebuildBody(*r);
    for (CharacterJoint* j : _joints)
        if (!j->_state->added) AddJointNow(*j);
}

void World::AddJointNow(CharacterJoint& j) {
    JointState& st = *j._state;
    RigidBody* a = j.GetComponent<RigidBody>();
    RigidBody* b = j._connectedBody;
    if (!a || !b || a == b) return;  // reported in Awake
    if (!a->_record || !a->_record->added || !b->_record || !b->_record->added) return;
    Record& ra = *a->_record;
    Record& rb = *b->_record;
    if (st.constraint && (st.bodyA != a || st.bodyB != b)) {
        st.constraint.reset();
        st.framesSet = false;
    }
    if (!st.framesSet) {
        Vector3 scale = j.GetTransform().LossyScale();
        Vector3 x = math::Normalize(j._axis);
        if (x == Vector3(0, 0, 0)) x = Vector3(1, 0, 0);
        Vector3 y = math::Normalize(j._swingAxis - x * math::Dot(j._swingAxis, x));
        if (y == Vector3(0, 0, 0)) y = math::Normalize(math::Cross(x, std::fabs(x.y) < 0.9f ? Vector3(0, 1, 0) : Vector3(1, 0, 0)));
        Vector3 z = math::Cross(x, y);
        btMatrix3x3 basis(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
        st.frameA = btTransform(basis, ToBt(j._anchor * scale));
        btTransform worldFrame = ra.body->getWorldTransform() * st.frameA;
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
    _world->addConstraint(st.constraint.get(), !j._enableCollision);
    st.added = true;
}

void World::RemoveJointNow(CharacterJoint& j) {
    JointState& st = *j._state;
    if (!st.added) return;
    _world->removeConstraint(st.constraint.get());
    st.added = false;
}

// ---- transforms ------------------------------------------------------------------------------

void World::TeleportBody(Record& rec) {
    const Transform& t = *rec.transform;
    btTransform pose = ToBt(t.Position(), t.Rotation());
    rec.body->setWorldTransform(pose);
    rec.body->setInterpolationWorldTransform(pose);
    if (rec.rigidBody->_isKinematic) {
        if (!rec.kinematicMoved) rec.target.pose = pose;
    } else {
        Wake(rec);
    }
    if (rec.added) _world->updateSingleAabb(rec.body.get());
    rec.stamp = t.ChangeStamp();
}

void World::PlaceStatic(Record& rec) {
    Collider& c = *rec.collider;
    ColliderState& s = *c._state;
    Vector3 scale = rec.transform->LossyScale();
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
    if (_structureDirty) ProcessStructure();
    SyncTransforms(false);
}

void World::WriteBack() {
    if (_writeOrderDirty) {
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
    for (Record* r : _bodies) {
        r->stamp = r->transform->ChangeStamp();
        if (!r->direct)
            for (Collider* c : r->parts) c->_state->stamp = c->GetTransform().ChangeStamp();
    }
}

void World::PreTick(btDynamicsWorld* world, btScalar) {
    auto* self = static_cast<World*>(world->getWorldUserInfo());
    for (Record* r : self->_bodies)
        if (r->added) r->rigidBody->_preStepVelocity = FromBt(r->body->getLinearVelocity());
}

// ---- the step --------------------------------------------------------------------------------

void World::PhysicsStep(float dt) {
    if (!(dt > 0)) return;
    if (dt != _stepLength) {
        _stepLength = dt;
        for (Record* r : _bodies) ApplyBodySettings(*r);
    }
    Sync();
    // Variable-step mode with the fixed length: exactly one internal step, no interpolation.
    _world->stepSimulation(dt, 0, dt);
    ++_steps;
    FrameCounters::Get().bodies = static_cast<int>(_bodies.size());
    WriteBack();
    SyncTransforms(true);
    CollectContacts();
    CollectTriggers();
    Dispatch();
}

void World::CollectContacts() {
    _contactScratch.clear();
    const int n = _dispatcher->getNumManifolds();
    const auto& predictive = static_cast<DynamicsWorld&>(*_world).Predictive();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = _dispatcher->getManifoldByIndexInternal(i);
        const int np = m->getNumContacts();
        if (np == 0) continue;
        bool isPredictive = predictive.findLinearSearch(m) < predictive.size();
        Record* ra = RecordOf(m->getBody0());
        Record* rb = RecordOf(m->getBody1());
        if (!ra || !rb) continue;
        const btManifoldPoint& first = m->getContactPoint(0);
        Collider* ca = ra->PartFor(first.m_index0);
        Collider* cb = rb->PartFor(first.m_index1);
        if (!ca || !cb || ca == cb) continue;
        std::uint64_t key = PairKey(ca, cb, ca->_serial, cb->_serial);
        bool was = std::binary_search(_touching.begin(), _touching.end(), key);
        bool touching = false;
        for (int j = 0; j < np && !touching; ++j) {
            const btManifoldPoint& p = m->getContactPoint(j);
            touching = p.getDistance() <= kTouch || p.getAppliedImpulse() > 0;
        }
        if (!touching && !was) continue;
        ContactEvent e;
        e.key = key;
        bool swap = ca->_serial > cb->_serial;
        e.a = swap ? cb : ca;
        e.b = swap ? ca : cb;
        e.bodyA = (swap ? rb : ra)->rigidBody;
        e.bodyB = (swap ? ra : rb)->rigidBody;
        e.count = std::min(np, 4);
        for (int j = 0; j < e.count; ++j) {
            const btManifoldPoint& p = m->getContactPoint(j);
            btVector3 onA = p.m_positionWorldOnA, onB = p.m_positionWorldOnB;
            btScalar distance = p.getDistance();
            if (isPredictive) {
                // A swept contact holds the fast body's centre at the moment of impact (on B)
                // and its centre now (on A): the touch is one swept radius from the impact
                // centre, on the surface it hits.
                const auto* fast = static_cast<const btRigidBody*>(m->getBody0());
                onB = p.m_positionWorldOnB - p.m_normalWorldOnB * fast->getCcdSweptSphereRadius();
                onA = onB;
                distance = 0;
            }
            e.onA[j] = swap ? onB : onA;
            e.onB[j] = swap ? onA : onB;
            e.normalOnB[j] = swap ? -p.m_normalWorldOnB : p.m_normalWorldOnB;
            e.distance[j] = distance;
        }
        _contactScratch.push_back(e);
    }
    std::sort(_contactScratch.begin(), _contactScratch.end(),
              [](const ContactEvent& x, const ContactEvent& y) { return x.key < y.key; });
    _touchingNext.clear();
    _contactEvents.clear();
    for (std::size_t i = 0; i < _contactScratch.size(); ++i) {
        const ContactEvent& e = _contactScratch[i];
        if (i > 0 && _contactScratch[i - 1].key == e.key) continue;
        _touchingNext.push_back(e.key);
        if (!std::binary_search(_touching.begin(), _touching.end(), e.key)) _contactEvents.push_back(e);
    }
    std::swap(_touching, _touchingNext);
}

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

void World::CollectTriggers() {
    _overlapsNext.clear();
    for (Record* r : _triggers) {
        if (!r->added) continue;
        btGhostObject* ghost = r->ghost.get();
        Collider* t = r->collider;
        const int layer = t->Object().Layer();
        for (int i = 0; i < ghost->getNumOverlappingObjects(); ++i) {
            btCollisionObject* o = ghost->getOverlappingObject(i);
            Record* orec = RecordOf(o);
            if (!orec) continue;
            Narrow(ghost, o, [&](int index) {
                Collider* oc = orec->PartFor(index);
                if (!oc || oc == t || !LayersCollide(layer, oc->Object().Layer())) return;
                std::uint64_t key = PairKey(t, oc, t->_serial, oc->_serial);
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
        const ContactEvent e = _contactEvents[i];
        if (!e.a || !e.b) continue;
        Vector3 va = e.bodyA ? e.bodyA->_preStepVelocity : Vector3(0, 0, 0);
        Vector3 vb = e.bodyB ? e.bodyB->_preStepVelocity : Vector3(0, 0, 0);
        std::array<ContactPoint, 4> points;
        auto send = [&](Collider* self, RigidBody* selfBody, Collider* other, RigidBody* otherBody,
                        bool sideA, const Vector3& relative) {
            for (int j = 0; j < e.count; ++j) {
                ContactPoint& p = points[static_cast<std::size_t>(j)];
                p.point = FromBt(sideA ? e.onB[j] : e.onA[j]);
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
            SceneObject& receiver = selfBody ? selfBody->Object() : self->Object();
            receiver.ForEachWithMoment(MomentCollisionEnter, [&](Component& c) { c.OnCollisionEnter(col); });
        };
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
    if (tb && &tb->Object() != &trigger->Object()) call(tb->Object(), *other);
    call(other->Object(), *trigger);
    if (ob && &ob->Object() != &other->Object()) call(ob->Object(), *trigger);
}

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

// ---- queries ---------------------------------------------------------------------------------

namespace {

Collider* HitCollider(const btCollisionWorld::LocalRayResult& r) {
    const Record* rec = RecordOf(r.m_collisionObject);
    if (!rec) return nullptr;
    int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    return rec->PartFor(index);
}

RigidBody* BodyOfCollider(const Collider* c, const Record* rec) {
    if (!rec) return nullptr;
    (void)c;
    return rec->kind == Record::Kind::Body ? rec->rigidBody : rec->attachedBody;
}

struct RayFilter : btCollisionWorld::RayResultCallback {
    std::uint32_t mask;
    bool triggers;
    RayFilter(std::uint32_t m, bool t) : mask(m), triggers(t) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const Record* r = RecordOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        if (!r || !r->added) return false;
        if (r->kind == Record::Kind::Trigger && !triggers) return false;
        std::uint32_t bits = r->kind == Record::Kind::Body ? r->layerBits : 1u << (r->layer & 31);
        return (bits & mask) != 0;
    }
    bool Accept(const Collider* c) const {
        return c && (mask & (1u << (c->Object().Layer() & 31))) && (triggers || !c->IsTrigger());
    }
};

void FillHit(RaycastHit& h, const btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace,
             Collider* c, const btVector3& from, const btVector3& to, float length) {
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    btVector3 dir = to - from;
    if (n.dot(dir) > 0) n = -n;  // triangles are hit from either side; face the ray
    if (n.length2() > 0) n.normalize();
    h.point = FromBt(from.lerp(to, r.m_hitFraction));
    h.normal = FromBt(n);
    h.distance = r.m_hitFraction * length;
    h.collider = c;
    h.rigidBody = BodyOfCollider(c, RecordOf(r.m_collisionObject));
    h.object = &c->Object();
}

}  // namespace

bool World::Raycast(const Ray& ray, RaycastHit* hit, float maxDistance, LayerMask mask, bool triggers) {
    Sync();
    Vector3 dir = math::Normalize(ray.direction);
    float length = std::min(maxDistance, 1e6f);
    if (dir == Vector3(0, 0, 0) || !(length > 0)) return false;
    btVector3 from = ToBt(ray.origin), to = ToBt(ray.origin + dir * length);
    struct Closest : RayFilter {
        using RayFilter::RayFilter;
        RaycastHit best;
        btVector3 from, to;
        float length = 0;
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
            Collider* c = HitCollider(r);
            if (!Accept(c) || r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
            m_closestHitFraction = r.m_hitFraction;
            m_collisionObject = r.m_collisionObject;
            FillHit(best, r, normalInWorldSpace, c, from, to, length);
            return m_closestHitFraction;
        }
    } cb(mask.value, triggers);
    cb.from = from;
    cb.to = to;
    cb.length = length;
    _world->rayTest(from, to, cb);
    if (!cb.hasHit()) return false;
    if (hit) *hit = cb.best;
    return true;
}

int World::RaycastAll(const Ray& ray, std::span<RaycastHit> hits, float maxDistance, LayerMask mask,
                      bool triggers) {
    Sync();
    Vector3 dir = math::Normalize(ray.direction);
    float length = std::min(maxDistance, 1e6f);
    if (hits.empty() || dir == Vector3(0, 0, 0) || !(length > 0)) return 0;
    btVector3 from = ToBt(ray.origin), to = ToBt(ray.origin + dir * length);
    struct All : RayFilter {
        using RayFilter::RayFilter;
        std::span<RaycastHit> out;
        int count = 0;
        btVector3 from, to;
        float length = 0;
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
            Collider* c = HitCollider(r);
            if (!Accept(c)) return 1;
            const int cap = static_cast<int>(out.size());
            float d = r.m_hitFraction * length;
            // One hit per collider: its nearest.
            for (int k = 0; k < count; ++k) {
                if (out[static_cast<std::size_t>(k)].collider != c) continue;
                if (d >= out[static_cast<std::size_t>(k)].distance) return 1;
                for (int m = k; m + 1 < count; ++m) out[static_cast<std::size_t>(m)] = out[static_cast<std::size_t>(m + 1)];
                --count;
                break;
            }
            if (count == cap && d >= out[static_cast<std::size_t>(cap - 1)].distance) return 1;
            int pos = count < cap ? count : cap - 1;
            while (pos > 0 && out[static_cast<std::size_t>(pos - 1)].distance > d) {
                out[static_cast<std::size_t>(pos)] = out[static_cast<std::size_t>(pos - 1)];
                --pos;
            }
            FillHit(out[static_cast<std::size_t>(pos)], r, normalInWorldSpace, c, from, to, length);
            if (count < cap) ++count;
            m_collisionObject = r.m_collisionObject;
            return 1;
        }
    } cb(mask.value, triggers);
    cb.out = hits;
    cb.from = from;
    cb.to = to;
    cb.length = length;
    _world->rayTest(from, to, cb);
    return cb.count;
}

int World::OverlapBox(const Vector3& center, const Vector3& halfExtents, const Quaternion& rotation,
                      std::span<Collider*> results, LayerMask mask, bool triggers, bool stopAtFirst) {
    Sync();
    Vector3 he = AbsVec(halfExtents);
    if (!(he.x > 0 && he.y > 0 && he.z > 0)) return 0;
    btBoxShape box(ToBt(he));
    box.setMargin(std::min(btScalar(0.04), std::min(he.x, std::min(he.y, he.z)) * btScalar(0.2)));
    btCollisionObject probe;
    probe.setCollisionShape(&box);
    probe.setWorldTransform(ToBt(center, rotation));
    btVector3 mn, mx;
    box.getAabb(probe.getWorldTransform(), mn, mx);
    _scratchColliders.clear();
    bool done = false;
    auto visit = [&](Record* rec) {
        if (done || !rec->added) return;
        if (rec->kind == Record::Kind::Trigger && !triggers) return;
        btCollisionObject* o = rec->Object();
        const btBroadphaseProxy* proxy = o->getBroadphaseHandle();
        if (!proxy || !TestAabbAgainstAabb2(mn, mx, proxy->m_aabbMin, proxy->m_aabbMax)) return;
        Narrow(&probe, o, [&](int index) {
            Collider* c = rec->PartFor(index);
            if (!c || !(mask.value & (1u << (c->Object().Layer() & 31)))) return;
            if (c->IsTrigger() && !triggers) return;
            if (std::find(_scratchColliders.begin(), _scratchColliders.end(), c) == _scratchColliders.end())
                _scratchColliders.push_back(c);
            if (stopAtFirst) done = true;
        });
    };
    for (Record* r : _bodies) visit(r);
    for (Record* r : _statics) visit(r);
    for (Record* r : _triggers) visit(r);
    if (stopAtFirst) return _scratchColliders.empty() ? 0 : 1;
    std::sort(_scratchColliders.begin(), _scratchColliders.end(),
              [](const Collider* a, const Collider* b) { return a->_serial < b->_serial; });
    std::size_t n = std::min(results.size(), _scratchColliders.size());
    for (std::size_t i = 0; i < n; ++i) results[i] = _scratchColliders[i];
    return static_cast<int>(n);
}

Bounds World::BoundsOf(const Collider& c) const {
    const Record* home = c._state->home;
    if (!home || !home->added || !c._state->shape) return Bounds();
    btVector3 mn, mx;
    if (home->kind != Record::Kind::Body || home->direct) {
        const btCollisionObject* o = home->Object();
        c._state->shape->getAabb(o->getWorldTransform(), mn, mx);
    } else {
        int index = -1;
        for (std::size_t i = 0; i < home->parts.size(); ++i)
            if (home->parts[i] == &c) index = static_cast<int>(i);
        if (index < 0 || index >= home->compound->getNumChildShapes()) return Bounds();
        btTransform t = home->body->getWorldTransform() * home->compound->getChildTransform(index);
        c._state->shape->getAabb(t, mn, mx);
    }
    return Bounds::FromMinMax(FromBt(mn), FromBt(mx));
}

}  // namespace engine::physics_detail

SNOWBOUND_BACKEND(Physics, engine::BackendOrder::Physics, [](engine::Runtime& r) {
    return std::unique_ptr<engine::Subsystem>(new engine::physics_detail::World(r));
})

// The physics world: construction, the Bullet world and its settings (gravity, layers, the step
// length).
#include "engine/physics/world_parts.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/frame_counters.h"
#include "engine/log.h"
#include "engine/project.h"
#include "engine/scene_memory.h"

namespace engine::physics_detail {

// ---- construction ----------------------------------------------------------------------------

World::World(Runtime& runtime) : _runtime(runtime) {
    // Bodies, shapes, proxies, joints and Bullet's own lists come from scene memory, reserved at
    // scene load and recycled block by block.
    btAlignedAllocSetCustom(&scene_memory::AllocateOrHeap, &scene_memory::FreeAny);
    // The compound creators build CompoundAlgorithm in memory taken from the dispatcher's
    // algorithm pool. Its inline child and manifold buffers make it large, so the pool's block
    // size is raised to fit it.
    btDefaultCollisionConstructionInfo configInfo;
    configInfo.m_customCollisionAlgorithmMaxElementSize = static_cast<int>(sizeof(CompoundAlgorithm));
    _config = std::make_unique<btDefaultCollisionConfiguration>(configInfo);
    _dispatcher = std::make_unique<Dispatcher>(_config.get());
    for (int i = 0; i < MAX_BROADPHASE_COLLISION_TYPES; ++i) {
        _dispatcher->registerCollisionCreateFunc(COMPOUND_SHAPE_PROXYTYPE, i, &g_compoundCreate);
        _dispatcher->registerCollisionCreateFunc(i, COMPOUND_SHAPE_PROXYTYPE, &g_compoundSwappedCreate);
    }
    // At i == COMPOUND_SHAPE_PROXYTYPE the loop writes this cell twice and leaves the swapped
    // creator in it. Two compounds need the plain one, which walks body0's children.
    _dispatcher->registerCollisionCreateFunc(COMPOUND_SHAPE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE, &g_compoundCreate);
    _broadphase = std::make_unique<Broadphase>();
    _solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    // The world keeps raw pointers to the four objects above. They are declared before it in the
    // class, so they are destroyed after it.
    _world = std::make_unique<DynamicsWorld>(_dispatcher.get(), _broadphase.get(), _solver.get(),
                                             _config.get());
    _ghostCallback = std::make_unique<btGhostPairCallback>();
    // Ghost objects learn which objects overlap them only through this pair callback; without it a
    // trigger's overlap list stays empty.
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
    // Every layer starts out colliding with every layer; the ignored pairs below only clear bits.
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
        // Both rows are cleared because LayersCollide reads only the first layer's row. Layers 3
        // and 5 leave row 3 at 0xffffffdf and row 5 at 0xfffffff7.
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

    // Registered before the scene is installed, so Current() can already find this world while the
    // component hooks run.
    Worlds().emplace_back(&runtime, this);
    InstallExisting();
}

World::~World() {
    auto& worlds = Worlds();
    worlds.erase(std::remove_if(worlds.begin(), worlds.end(),
                                [this](const auto& e) { return e.second == this; }),
                 worlds.end());
    // Joints go first, while the bodies their constraints refer to are still in the Bullet world.
    for (CharacterJoint* j : _joints) {
        RemoveJointNow(*j);
        j->_state->world = nullptr;
    }
    auto release = [this](Record* r) {
        Release(*r);
        r->world = nullptr;
    };
    for (Record* r : _bodies) {
        // Each part points back at this record and this world; both links are cut so that no
        // collider keeps a pointer into a destroyed world.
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

// Passes components that were already active when the world was built through the same hooks that
// later enables use.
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
    // Bodies that do not use gravity may stay asleep, since the change cannot affect them.
    for (Record* r : _bodies)
        if (r->rigidBody->_useGravity) Wake(*r);
}

void World::IgnoreLayerCollision(int a, int b, bool ignore) {
    // LayersCollide lets layers outside 0..31 collide with everything, so there is no bit to
    // change for them.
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
                // Parking and re-adding keeps the broadphase proxy. Records already parked have no
                // pairs to renew and are skipped.
                RemoveRecord(*r);
                AddRecord(*r);
            }
}

// The class bits must agree in both directions. Two static colliders have group 2 and mask 9 (body
// 1, attached trigger 8), and 2 & 9 is 0, so they never pair.
bool World::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const {
    if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) ||
        !(b->m_collisionFilterGroup & a->m_collisionFilterMask))
        return false;
    const Record* ra = RecordOf(static_cast<const btCollisionObject*>(a->m_clientObject));
    const Record* rb = RecordOf(static_cast<const btCollisionObject*>(b->m_clientObject));
    // An object without a record has no layer, so the class bits alone decide.
    if (!ra || !rb) return true;
    return LayersCollide(ra->layer, rb->layer);
}

// Long on purpose: every rigid-body setting is written to Bullet here, in the order Bullet needs
// them, so no other place can leave a body half set.
void World::ApplyBodySettings(Record& rec) {
    RigidBody& rb = *rec.rigidBody;
    btRigidBody& b = *rec.body;
    // Both bits are cleared so a body can change kind in either direction. Bullet's setMassProps
    // also marks a zero-mass body static.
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
        // setMotionState copies the target pose into the body at once, so the target must first
        // hold the current pose, or the body would jump to a stale one.
        if (!rec.kinematicMoved) rec.target.pose = b.getWorldTransform();
        b.setMotionState(&rec.target);
        b.setLinearVelocity(btVector3(0, 0, 0));
        b.setAngularVelocity(btVector3(0, 0, 0));
        b.forceActivationState(DISABLE_DEACTIVATION);
    } else {
        b.setCollisionFlags(flags);
        b.setMotionState(nullptr);
        // Bullet treats zero mass as immovable, so a mass that is not positive becomes 1.
        float mass = rb._mass > 0 ? rb._mass : 1.0f;
        btVector3 inertia(0, 0, 0);
        const btCollisionShape* shape = b.getCollisionShape();
        bool concave = shape && shape->isConcave();
        // Concave shapes and empty compounds offer no usable inertia; they keep zero here and take
        // the fallback below.
        if (shape && !concave && !(shape->isCompound() &&
                                   static_cast<const btCompoundShape*>(shape)->getNumChildShapes() == 0))
            shape->calculateLocalInertia(mass, inertia);
        // A zero component would lock rotation about that axis. The fallback is that of a solid
        // sphere of radius 1: mass 5 gives 2 on each axis. The negated tests also catch NaN.
        if (!(inertia.x() > 0) || !(inertia.y() > 0) || !(inertia.z() > 0))
            inertia = btVector3(mass, mass, mass) * btScalar(0.4);
        b.setMassProps(mass, inertia);
        b.updateInertiaTensor();
        // A plain setActivationState does not leave DISABLE_DEACTIVATION, so a body that was
        // kinematic has to be forced back before it can sleep again.
        if (b.getActivationState() == DISABLE_DEACTIVATION) b.forceActivationState(ACTIVE_TAG);
        b.setDeactivationTime(0);
    }
    b.setLinearFactor(linear);
    b.setAngularFactor(angular);
    if (rb._useGravity) {
        b.setFlags(b.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        // Must follow setMassProps: Bullet stores gravity as a force, acceleration times the
        // current mass.
        b.setGravity(ToBt(_gravity));
    } else {
        // The flag keeps a later gravity change on the world from overwriting the zero set here.
        b.setFlags(b.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        b.setGravity(btVector3(0, 0, 0));
    }
    // With drag 1 and a 0.02 step, the velocity is to be scaled by 1/1.02 per step, which gives d
    // of about 0.63. The match holds for steps of _stepLength.
    b.setDamping(BulletDamping(rb._drag, _stepLength), BulletDamping(rb._angularDrag, _stepLength));
    b.setSleepingThresholds(0.2f, 0.25f);
    if (rb._collisionDetectionMode == CollisionDetectionMode::Continuous && b.getCollisionShape()) {
        btVector3 mn, mx;
        b.getCollisionShape()->getAabb(btTransform::getIdentity(), mn, mx);
        btVector3 half = (mx - mn) * btScalar(0.5);
        // The thinnest half extent sets the sweep. Bounds of 1 x 0.2 x 2 give h = 0.1: moving more
        // than 0.1 in a step triggers a sweep with a sphere of radius 0.06, which stays inside the
        // shape.
        btScalar h = std::min(half.x(), std::min(half.y(), half.z()));
        // An empty compound has inverted bounds and so a negative h; it gets no sweep, nor does an
        // unbounded shape.
        if (h > 0 && h < BT_LARGE_FLOAT) {
            b.setCcdMotionThreshold(h);
            b.setCcdSweptSphereRadius(h * btScalar(0.6));
        } else {
            b.setCcdMotionThreshold(0);
        }
    } else {
        // A zero threshold turns sweeping off, including for a body that was continuous before.
        b.setCcdMotionThreshold(0);
    }
}

}  // namespace engine::physics_detail

SNOWBOUND_BACKEND(Physics, engine::BackendOrder::Physics, [](engine::Runtime& r) {
    return std::unique_ptr<engine::Subsystem>(new engine::physics_detail::World(r));
})

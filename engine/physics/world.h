// The Bullet side of the physics layer: one dynamics world per runtime, the records that tie
// components to Bullet objects, and the step with its contact and trigger reports.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include "engine/physics.h"
#include "engine/runtime.h"

namespace engine::physics_detail {

inline btVector3 ToBt(const Vector3& v) { return btVector3(v.x, v.y, v.z); }
inline Vector3 FromBt(const btVector3& v) { return Vector3(v.x(), v.y(), v.z()); }
inline btQuaternion ToBt(const Quaternion& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quaternion FromBt(const btQuaternion& q) { return Quaternion(q.w(), q.x(), q.y(), q.z()); }
inline btTransform ToBt(const Vector3& p, const Quaternion& q) { return btTransform(ToBt(q), ToBt(p)); }

// Bullet calls this for kinematic bodies at the start of a step: the pose they travel to.
struct KinematicTarget : btMotionState {
    btTransform pose = btTransform::getIdentity();
    void getWorldTransform(btTransform& out) const override { out = pose; }
    void setWorldTransform(const btTransform&) override {}
};

// Broadphase classes: which kinds of object pair up at all (layers are checked separately).
enum FilterBits : int {
    BodyBit = 1 << 0,            // dynamic or kinematic body
    StaticBit = 1 << 1,          // static collider
    TriggerBit = 1 << 2,         // trigger without a body
    AttachedTriggerBit = 1 << 3, // trigger on a body
};

// One Bullet collision object: a rigid body with its compound of colliders, a static collider,
// or a trigger zone.
struct Record {
    enum class Kind : std::uint8_t { Body, Static, Trigger } kind = Kind::Static;
    World* world = nullptr;  // set while joined
    // The world whose Bullet world holds the object. A record that leaves (a pooled object
    // switched off) stays there parked: no pairs, filtered out of the broadphase and the
    // simulation, so switching it on again reuses its broadphase proxy instead of allocating one.
    World* holder = nullptr;
    std::unique_ptr<btRigidBody> body;     // Body, Static
    std::unique_ptr<btGhostObject> ghost;  // Trigger
    std::unique_ptr<btCompoundShape> compound;  // Body: its colliders
    RigidBody* rigidBody = nullptr;  // Body
    Collider* collider = nullptr;    // Static, Trigger
    RigidBody* attachedBody = nullptr;  // Trigger on a body
    std::vector<Collider*> parts;    // Body: colliders, in shape order
    bool direct = false;             // Body: the one part's shape is used as is
    Transform* transform = nullptr;
    std::uint64_t stamp = 0;         // transform stamp last taken or written
    Vector3 scale{1, 1, 1};          // Static, Trigger: lossy scale the shape was built for
    int layer = 0;
    std::uint32_t layerBits = 0;     // Body: every part's layer
    int depth = 0;                   // Body: hierarchy depth, parents write back first
    bool added = false;              // taking part in the Bullet world (not parked)
    int parkedState = 0;             // activation state to restore when unparked
    bool shapeDirty = true;
    bool kinematicMoved = false;
    KinematicTarget target;

    btCollisionObject* Object() const {
        return kind == Kind::Trigger ? static_cast<btCollisionObject*>(ghost.get()) : body.get();
    }
    // The collider a Bullet child index (compound) refers to.
    Collider* PartFor(int index) const {
        if (kind != Kind::Body) return collider;
        if (parts.empty()) return nullptr;
        if (direct || index < 0 || index >= static_cast<int>(parts.size())) return parts[0];
        return parts[static_cast<std::size_t>(index)];
    }
};

// Wakes a body. A parked one keeps DISABLE_SIMULATION while parked and wakes when it is back.
inline void Wake(Record& r) {
    if (r.holder && !r.added) {
        if (r.parkedState != DISABLE_DEACTIVATION) r.parkedState = ACTIVE_TAG;
        r.body->setDeactivationTime(0);
        return;
    }
    r.body->activate(true);
}

struct ColliderState {
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btTriangleIndexVertexArray> meshInterface;
    std::vector<btScalar> meshVertices;  // scaled copy the mesh shape reads
    std::vector<int> meshIndices;
    Vector3 builtScale{0, 0, 0};
    bool shapeDirty = true;
    bool shapeFailed = false;  // reported once; the collider stays out of the world
    Record own;                // used when static or a trigger
    Record* home = nullptr;    // the record it is part of while joined
    World* world = nullptr;
    bool pending = false;      // waits for the next structure pass
    std::uint64_t stamp = 0;   // Body part: transform stamp its child pose was taken at
};

struct JointState {
    std::unique_ptr<btConeTwistConstraint> constraint;
    RigidBody* bodyA = nullptr;
    RigidBody* bodyB = nullptr;
    World* world = nullptr;
    bool added = false;
    bool framesSet = false;
    btTransform frameA, frameB;
};

// Record of a Bullet object (its user pointer).
inline Record* RecordOf(const btCollisionObject* o) {
    return o ? static_cast<Record*>(o->getUserPointer()) : nullptr;
}

class World final : public Subsystem, btOverlapFilterCallback {
public:
    explicit World(Runtime& runtime);
    ~World() override;

    // The world of the current runtime, or nullptr.
    static World* Current();

    const char* SubsystemName() const override { return "physics"; }
    void PhysicsStep(float fixedDeltaTime) override;
    void SceneUnloaded() override;
    void Dump(nlohmann::json& root) override;

    // Component hooks.
    void ColliderEnabled(Collider& c);
    void ColliderDisabled(Collider& c);
    void ColliderChanged(Collider& c);  // shape, trigger flag or material
    void ColliderForget(Collider& c);
    void BodyEnabled(RigidBody& b);
    void BodyDisabled(RigidBody& b);
    void BodyShapeChanged(RigidBody& b);  // mass, kinematic switch
    void BodyForget(RigidBody& b);
    void JointEnabled(CharacterJoint& j);
    void JointDisabled(CharacterJoint& j);
    // Takes a record (joined or parked) out of the Bullet world for good: its component goes.
    void Release(Record& rec);

    // Structure (joins, leaves, shape changes) and transform moves made by game code.
    void Sync();

    Vector3 Gravity() const { return _gravity; }
    void SetGravity(const Vector3& g);
    bool QueriesHitTriggers() const { return _queriesHitTriggers; }
    void SetQueriesHitTriggers(bool hit) { _queriesHitTriggers = hit; }
    bool LayersCollide(int a, int b) const {
        return a < 0 || b < 0 || a > 31 || b > 31 || (_layerMasks[a] & (1u << b)) != 0;
    }
    void IgnoreLayerCollision(int a, int b, bool ignore);

    bool Raycast(const Ray& ray, RaycastHit* hit, float maxDistance, LayerMask mask, bool triggers);
    int RaycastAll(const Ray& ray, std::span<RaycastHit> hits, float maxDistance, LayerMask mask,
                   bool triggers);
    int OverlapBox(const Vector3& center, const Vector3& halfExtents, const Quaternion& rotation,
                   std::span<Collider*> results, LayerMask mask, bool triggers, bool stopAtFirst);

    Bounds BoundsOf(const Collider& c) const;
    btDiscreteDynamicsWorld& Bullet() { return *_world; }
    float StepLength() const { return _stepLength; }

    // btOverlapFilterCallback: broadphase classes and the layer matrix.
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;

    // Builds the body's Bullet flags from its component settings (mass, kinematic, gravity,
    // drag, constraints, continuous collision).
    void ApplyBodySettings(Record& rec);

private:
    struct TriggerPair {
        std::uint64_t key;
        Collider* trigger;
        Collider* other;
    };
    struct ContactEvent {
        std::uint64_t key;
        Collider* a;
        Collider* b;
        RigidBody* bodyA;
        RigidBody* bodyB;
        int count;
        btVector3 onA[4], onB[4], normalOnB[4];
        btScalar distance[4];
    };
    // A pair touching after the step, found in the walk over the manifolds; only pairs that
    // start touching become ContactEvents.
    struct TouchingPair {
        std::uint64_t key;
        const btPersistentManifold* manifold;
        Record* recordA;
        Record* recordB;
        Collider* a;
        Collider* b;
        bool predictive;
    };
    struct TriggerEvent {
        enum class What : std::uint8_t { Enter, Stay, Exit } what;
        Collider* trigger;
        Collider* other;
    };

    static void PreTick(btDynamicsWorld* world, btScalar timeStep);
    void InstallExisting();
    void ProcessStructure();
    void Home(Collider& c);
    void Detach(Collider& c, bool fireExits);
    void LeaveBody(RigidBody& b, bool fireExits);
    void RemoveRecord(Record& rec);  // parks it; AddRecord brings it back
    void AddRecord(Record& rec);
    void Unpark(Record& rec);
    void FindPairs(btCollisionObject& o);
    void Shelve(Record& rec);    // left, stays parked
    void Unshelve(Record& rec);
    void RebuildBody(Record& rec);
    bool BuildShape(Collider& c, const Vector3& scale);
    void PlaceStatic(Record& rec);
    void TeleportBody(Record& rec);
    void SyncTransforms(bool triggersOnly);
    void WriteBack();
    void CollectContacts();
    static ContactEvent NewContact(const TouchingPair& t);
    void CollectTriggers();
    void Dispatch();
    void DispatchTrigger(TriggerEvent::What what, Collider* trigger, Collider* other);
    void AddJointNow(CharacterJoint& j);
    void RemoveJointNow(CharacterJoint& j);
    RigidBody* FindBody(const Collider& c) const;
    void ForgetInEvents(const Collider* c);
    template <class F>
    void Narrow(const btCollisionObject* a, const btCollisionObject* b, F&& onTouch);

    Runtime& _runtime;
    std::unique_ptr<btDefaultCollisionConfiguration> _config;
    std::unique_ptr<btCollisionDispatcher> _dispatcher;
    std::unique_ptr<btDbvtBroadphase> _broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> _solver;
    std::unique_ptr<btDiscreteDynamicsWorld> _world;
    std::unique_ptr<btGhostPairCallback> _ghostCallback;

    Vector3 _gravity{0, -9.81f, 0};
    bool _queriesHitTriggers = true;
    std::uint32_t _layerMasks[32];
    float _stepLength = 0.02f;

    std::vector<Record*> _bodies;    // joined bodies, in join order
    std::vector<Record*> _writeOrder;  // bodies, parents first
    bool _writeOrderDirty = true;
    std::vector<Record*> _statics;   // static colliders
    std::vector<Record*> _triggers;  // trigger zones
    std::vector<Record*> _parked;    // left but still held in the Bullet world
    std::vector<Collider*> _pendingColliders;
    std::vector<CharacterJoint*> _joints;  // enabled joints
    bool _structureDirty = false;

    std::vector<std::uint64_t> _touching;      // contact pairs touching after the last step
    std::vector<std::uint64_t> _touchingNext;
    std::vector<TouchingPair> _contactScratch;
    std::vector<ContactEvent> _contactEvents;
    std::vector<TriggerPair> _overlaps;        // trigger pairs overlapping after the last step
    std::vector<TriggerPair> _overlapsNext;
    std::vector<TriggerEvent> _triggerEvents;
    std::vector<Collider*> _scratchColliders;
    // Used as stacks (handlers called from inside may switch other objects): each user works
    // above the size it found and shrinks back, so no call allocates once they are warm.
    std::vector<Collider*> _colliderStack;
    std::vector<TriggerPair> _exitStack;
    std::vector<ContactPoint> _pointsScratch;
    bool _dispatching = false;

    // Measured, for --dump and benchmarks.
    std::int64_t _steps = 0;
};

}  // namespace engine::physics_detail

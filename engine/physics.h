// Rigid-body physics: bodies, colliders, contacts, trigger zones, ray casts and joints.
//
// A RigidBody makes its object (and the colliders on it and on its children that have no body of
// their own) move under the physics step. Colliders without a body anywhere up their parent chain
// are static: they stay where their transform puts them, and a move by game code is picked up
// before the next step or query. Bodies and colliders join the world when they become active and
// enabled and leave it when they stop being so.
//
// Contacts are reported once per new touching pair after the step (OnCollisionEnter on the
// components of the body's object, or of the collider's object when it has no body). Trigger
// zones report enter, stay (every step while overlapping) and exit (also when either side is
// disabled or deactivated) to the components of both colliders' objects and, when different,
// of their bodies' objects. Reports come in a fixed order: contacts, then trigger enters and
// stays, then trigger exits, each sorted by the colliders' creation order.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bounds.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/ray.h"
#include "engine/registry.h"

namespace engine {

class RigidBody;
class Collider;
class CharacterJoint;

namespace physics_detail {
class World;
struct Record;
struct ColliderState;
struct JointState;
}  // namespace physics_detail

// How AddForce / AddTorque change a body: Force and Acceleration act over the next step
// (Acceleration ignores the mass); Impulse and VelocityChange change the velocity at once
// (VelocityChange ignores the mass).
enum class ForceMode : std::uint8_t { Force, Impulse, VelocityChange, Acceleration };
std::span<const std::string_view> EnumNames(ForceMode);

// Whether a query sees trigger colliders: as the project's queriesHitTriggers says, never, always.
enum class QueryTriggerInteraction : std::uint8_t { UseGlobal, Ignore, Collide };
std::span<const std::string_view> EnumNames(QueryTriggerInteraction);

// Continuous: a body that moves more than about its own size in one step is swept, so it cannot
// tunnel through thin colliders.
enum class CollisionDetectionMode : std::uint8_t { Discrete, Continuous };
std::span<const std::string_view> EnumNames(CollisionDetectionMode);

enum class CapsuleDirection : std::uint8_t { X, Y, Z };
std::span<const std::string_view> EnumNames(CapsuleDirection);

// Axes a body may not move along or turn about (world axes). In files: a list of names
// ["FreezePositionY", "FreezeRotation"] or a number.
struct RigidbodyConstraints {
    enum : std::uint32_t {
        None = 0,
        FreezePositionX = 1u << 0,
        FreezePositionY = 1u << 1,
        FreezePositionZ = 1u << 2,
        FreezeRotationX = 1u << 3,
        FreezeRotationY = 1u << 4,
        FreezeRotationZ = 1u << 5,
        FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ,
        FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ,
        FreezeAll = FreezePosition | FreezeRotation,
    };
    std::uint32_t value = None;
    constexpr RigidbodyConstraints() = default;
    constexpr RigidbodyConstraints(std::uint32_t v) : value(v) {}
    constexpr bool Has(std::uint32_t flags) const { return (value & flags) == flags; }
    friend constexpr bool operator==(const RigidbodyConstraints&, const RigidbodyConstraints&) = default;
};

template <>
struct FieldCodec<RigidbodyConstraints> {
    static void Load(RigidbodyConstraints& m, const Json& v, FieldReader& r, const std::string& p);
    static void Copy(RigidbodyConstraints& d, const RigidbodyConstraints& s, const CloneMap&) { d = s; }
    static Json Dump(const RigidbodyConstraints& m);
    static bool IsSet(const RigidbodyConstraints&) { return true; }
};

// A length that must be greater than zero (collider sizes); a file giving 0 or less fails to load.
struct PositiveFloat {
    float value = 1;
};
// A size whose three parts must be greater than zero.
struct PositiveVector3 {
    Vector3 value{1, 1, 1};
};
template <>
struct FieldCodec<PositiveFloat> {
    static void Load(PositiveFloat& m, const Json& v, FieldReader& r, const std::string& p);
    static void Copy(PositiveFloat& d, const PositiveFloat& s, const CloneMap&) { d = s; }
    static Json Dump(const PositiveFloat& m) { return m.value; }
    static bool IsSet(const PositiveFloat&) { return true; }
    static int Numbers(const PositiveFloat& m, double* out) { return out[0] = m.value, 1; }
};
template <>
struct FieldCodec<PositiveVector3> {
    static void Load(PositiveVector3& m, const Json& v, FieldReader& r, const std::string& p);
    static void Copy(PositiveVector3& d, const PositiveVector3& s, const CloneMap&) { d = s; }
    static Json Dump(const PositiveVector3& m) { return Json::array({m.value.x, m.value.y, m.value.z}); }
    static bool IsSet(const PositiveVector3&) { return true; }
    static int Numbers(const PositiveVector3& m, double* out) {
        for (int i = 0; i < 3; ++i) out[i] = m.value[i];
        return 3;
    }
};

// Triangles for a mesh collider (or points for a convex hull), in the object's space. In files:
//   {"vertices": [[x, y, z], ...], "indices": [0, 1, 2, ...]}
//   {"plane": [width, depth]}                  two triangles in the xz plane, centred, facing up
//   {"grid": [width, depth], "cells": [nx, nz], "heights": [...]}   (nx+1)*(nz+1) heights, row by row
struct TriangleMesh {
    std::vector<Vector3> vertices;
    std::vector<std::int32_t> indices;
    bool Empty() const { return vertices.empty(); }
    static TriangleMesh Plane(float width, float depth);
    // A heightfield of nx by nz cells over width by depth, centred; heights has (nx+1)*(nz+1)
    // values, x fastest.
    static TriangleMesh Grid(float width, float depth, int nx, int nz, std::span<const float> heights);
};
template <>
struct FieldCodec<TriangleMesh> {
    static void Load(TriangleMesh& m, const Json& v, FieldReader& r, const std::string& p);
    static void Copy(TriangleMesh& d, const TriangleMesh& s, const CloneMap&) { d = s; }
    static Json Dump(const TriangleMesh& m);
    static bool IsSet(const TriangleMesh& m) { return !m.Empty(); }
};

struct ContactPoint {
    Vector3 point{0, 0, 0};   // where the two touch, on the other collider's surface
    Vector3 normal{0, 1, 0};  // from the other collider toward this one
    float separation = 0;     // negative while they overlap
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

// What a contact report tells one side about the other.
struct Collision {
    Collider* collider = nullptr;     // the other collider
    RigidBody* rigidBody = nullptr;   // the body it belongs to, or nullptr for a static collider
    SceneObject* object = nullptr;    // that body's object, or the collider's own without a body
    // The other side's velocity minus this side's, as they were before the step resolved the
    // contact.
    Vector3 relativeVelocity{0, 0, 0};
    std::span<const ContactPoint> contacts;  // at least one
    int ContactCount() const { return static_cast<int>(contacts.size()); }
    const ContactPoint& GetContact(int index) const { return contacts[static_cast<std::size_t>(index)]; }
    Transform& GetTransform() const { return object->GetTransform(); }
};

struct RaycastHit {
    Vector3 point{0, 0, 0};
    Vector3 normal{0, 0, 0};
    float distance = 0;
    Collider* collider = nullptr;
    RigidBody* rigidBody = nullptr;  // the body the collider belongs to, or nullptr
    SceneObject* object = nullptr;   // the collider's own object
};

// ---- components ------------------------------------------------------------------------------

class RigidBody : public Component {
    SNOWBOUND_COMPONENT(RigidBody, Component)
public:
    RigidBody();
    ~RigidBody() override;

    float Mass() const { return _mass; }
    void SetMass(float mass);
    // Linear and angular drag: the velocity loses this fraction per second (0: none; the
    // ballistic arc of a thrown ball depends on it staying 0).
    float Drag() const { return _drag; }
    void SetDrag(float drag);
    float AngularDrag() const { return _angularDrag; }
    void SetAngularDrag(float drag);
    bool UseGravity() const { return _useGravity; }
    void SetUseGravity(bool use);
    // A kinematic body is moved only by game code (MovePosition, transform moves) and pushes
    // dynamic bodies; forces, gravity and contacts do not move it.
    bool IsKinematic() const { return _isKinematic; }
    void SetIsKinematic(bool kinematic);
    RigidbodyConstraints Constraints() const { return _constraints; }
    void SetConstraints(RigidbodyConstraints constraints);
    CollisionDetectionMode GetCollisionDetectionMode() const { return _collisionDetectionMode; }
    void SetCollisionDetectionMode(CollisionDetectionMode mode);

    // World units per second. Writes wake the body; frozen axes stay 0.
    Vector3 Velocity() const;
    void SetVelocity(const Vector3& velocity);
    // Radians per second about each world axis.
    Vector3 AngularVelocity() const;
    void SetAngularVelocity(const Vector3& velocity);

    // The body's pose in the physics world (the transform shows it after each step).
    Vector3 Position() const;
    Quaternion Rotation() const;
    // Puts the body at the pose within the next step, without interpolation. A kinematic body
    // travels there during the step (it pushes and triggers on the way); a dynamic body is
    // placed there and then goes on under its own velocity.
    void MovePosition(const Vector3& position);
    void MoveRotation(const Quaternion& rotation);

    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(const Vector3& localForce, ForceMode mode = ForceMode::Force);
    void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const Vector3& force, const Vector3& worldPoint,
                            ForceMode mode = ForceMode::Force);

    bool IsSleeping() const;
    void WakeUp();
    void Sleep();

    // The velocity before the last step's solver ran (what contact reports use).
    Vector3 PreStepVelocity() const { return _preStepVelocity; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class physics_detail::World;
    friend class CharacterJoint;
    void SettingsChanged();
    physics_detail::Record& Rec() const;  // made on first use

    float _mass = 1;
    float _drag = 0;
    float _angularDrag = 0.05f;
    bool _useGravity = true;
    bool _isKinematic = false;
    RigidbodyConstraints _constraints;
    CollisionDetectionMode _collisionDetectionMode = CollisionDetectionMode::Continuous;
    // Mirrors of the body's state for files and dumps; the body itself is the truth.
    Vector3 _velocity{0, 0, 0};
    Vector3 _angularVelocity{0, 0, 0};
    bool _sleeping = false;
    Vector3 _preStepVelocity{0, 0, 0};
    mutable std::unique_ptr<physics_detail::Record> _record;
};

// Describes a collider's shape to the world (so the world alone talks to Bullet).
struct ColliderShape {
    enum class Kind : std::uint8_t { Box, Sphere, Capsule, Mesh, Convex } kind = Kind::Box;
    Vector3 size{1, 1, 1};  // box: full size
    float radius = 0.5f;    // sphere, capsule
    float height = 2;       // capsule: end to end, caps included
    CapsuleDirection direction = CapsuleDirection::Y;
    const TriangleMesh* mesh = nullptr;  // mesh (triangles), convex (vertices)
};

class Collider : public Component {
    SNOWBOUND_COMPONENT(Collider, Component)
public:
    Collider();
    ~Collider() override;

    bool IsTrigger() const { return _isTrigger; }
    void SetIsTrigger(bool trigger);
    // Offset of the shape in the object's space (scaled with it).
    const Vector3& Center() const { return _center; }
    void SetCenter(const Vector3& center);
    float Friction() const { return _friction; }
    void SetFriction(float friction);
    // 0: no bounce, 1: keeps all its speed. Two colliders' values multiply.
    float Bounciness() const { return _bounciness; }
    void SetBounciness(float bounciness);

    // The body this collider belongs to (its own object's or the nearest parent's), or nullptr.
    RigidBody* AttachedRigidBody() const;
    // The world-aligned box around the collider as the physics world has it now.
    Bounds WorldBounds() const;

    virtual ColliderShape Shape() const = 0;
    // Empty when the shape can be built; otherwise what is wrong with it.
    virtual std::string Problem() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

protected:
    // The shape's parameters changed: rebuild it before the next step or query.
    void ShapeChanged();

private:
    friend class physics_detail::World;
    bool _isTrigger = false;
    Vector3 _center{0, 0, 0};
    float _friction = 0.6f;
    float _bounciness = 0;
    std::uint32_t _serial;  // creation order: sorts reports
    std::unique_ptr<physics_detail::ColliderState> _state;
};

class BoxCollider : public Collider {
    SNOWBOUND_COMPONENT(BoxCollider, Collider)
public:
    Vector3 Size() const { return _size.value; }
    void SetSize(const Vector3& size);
    ColliderShape Shape() const override;
    std::string Problem() const override;

private:
    PositiveVector3 _size{{1, 1, 1}};
};

class SphereCollider : public Collider {
    SNOWBOUND_COMPONENT(SphereCollider, Collider)
public:
    float Radius() const { return _radius.value; }
    void SetRadius(float radius);
    ColliderShape Shape() const override;
    std::string Problem() const override;

private:
    PositiveFloat _radius{0.5f};
};

class CapsuleCollider : public Collider {
    SNOWBOUND_COMPONENT(CapsuleCollider, Collider)
public:
    float Radius() const { return _radius.value; }
    void SetRadius(float radius);
    float Height() const { return _height.value; }
    void SetHeight(float height);
    CapsuleDirection Direction() const { return _direction; }
    void SetDirection(CapsuleDirection direction);
    ColliderShape Shape() const override;
    std::string Problem() const override;

private:
    PositiveFloat _radius{0.5f};
    PositiveFloat _height{2};
    CapsuleDirection _direction = CapsuleDirection::Y;
};

// Static triangle mesh (ground tiles). On a dynamic body it only collides as a kinematic or
// static part; use ConvexCollider for moving shapes.
class MeshCollider : public Collider {
    SNOWBOUND_COMPONENT(MeshCollider, Collider)
public:
    const TriangleMesh& Mesh() const { return _mesh; }
    // Replaces the triangles (object space): three indices per triangle.
    void SetTriangles(std::span<const Vector3> vertices, std::span<const std::int32_t> indices);
    void SetMesh(TriangleMesh mesh);
    ColliderShape Shape() const override;
    std::string Problem() const override;

private:
    TriangleMesh _mesh;
};

// The convex hull of a set of points (object space; indices, if any, are ignored).
class ConvexCollider : public Collider {
    SNOWBOUND_COMPONENT(ConvexCollider, Collider)
public:
    const TriangleMesh& Mesh() const { return _mesh; }
    void SetPoints(std::span<const Vector3> points);
    ColliderShape Shape() const override;
    std::string Problem() const override;

private:
    TriangleMesh _mesh;
};

// A ball-and-socket joint with a swing cone and a twist limit, between the body on its own object
// and `_connectedBody` (a ragdoll bone and its parent bone). The joint holds the two bodies in
// the relative pose they had when it first joined the world.
class CharacterJoint : public Component {
    SNOWBOUND_COMPONENT(CharacterJoint, Component)
public:
    CharacterJoint();
    ~CharacterJoint() override;

    RigidBody* ConnectedBody() const { return _connectedBody; }
    void SetConnectedBody(RigidBody* body);
    // Limits in degrees: swing about the swing axis, swing about the third axis, twist about the
    // twist axis (either way).
    float Swing1Limit() const { return _swing1Limit; }
    float Swing2Limit() const { return _swing2Limit; }
    float TwistLimit() const { return _twistLimit; }
    void SetLimits(float swing1, float swing2, float twist);
    // Whether the joint is in the world holding its bodies now.
    bool IsJoined() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class physics_detail::World;
    RigidBody* _connectedBody = nullptr;
    Vector3 _anchor{0, 0, 0};     // in this object's space
    Vector3 _axis{1, 0, 0};       // twist axis, this object's space
    Vector3 _swingAxis{0, 1, 0};  // this object's space
    float _swing1Limit = 40;
    float _swing2Limit = 40;
    float _twistLimit = 20;
    bool _enableCollision = false;
    std::unique_ptr<physics_detail::JointState> _state;
};

// ---- queries and world settings --------------------------------------------------------------

class Physics {
public:
    static constexpr float Infinity = std::numeric_limits<float>::infinity();

    static Vector3 Gravity();
    static void SetGravity(const Vector3& gravity);
    // Whether queries with UseGlobal see triggers (from the project's queriesHitTriggers).
    static bool QueriesHitTriggers();
    static void SetQueriesHitTriggers(bool hit);

    // The nearest hit along the ray within maxDistance on the mask's layers.
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = Infinity,
                        LayerMask layerMask = LayerMask::Everything(),
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const Ray& ray, float maxDistance = Infinity,
                        LayerMask layerMask = LayerMask::Everything(),
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Every collider the ray crosses (one hit each), nearest first; when there are more than the
    // buffer holds, the nearest ones. Returns how many were written. Allocates nothing.
    static int RaycastNonAlloc(const Ray& ray, std::span<RaycastHit> hits,
                               float maxDistance = Infinity,
                               LayerMask layerMask = LayerMask::Everything(),
                               QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Whether any collider overlaps the box (centre, half sizes, rotation; world space).
    static bool CheckBox(const Vector3& center, const Vector3& halfExtents,
                         const Quaternion& orientation = Quaternion(1, 0, 0, 0),
                         LayerMask layerMask = LayerMask::Everything(),
                         QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // The colliders overlapping the box, in creation order; returns how many were written.
    static int OverlapBoxNonAlloc(const Vector3& center, const Vector3& halfExtents,
                                  std::span<Collider*> results,
                                  const Quaternion& orientation = Quaternion(1, 0, 0, 0),
                                  LayerMask layerMask = LayerMask::Everything(),
                                  QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    // The layer collision matrix (starts from the project's ignoredLayerPairs).
    static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layer1, int layer2);

    // Picks up transform moves made by game code now rather than at the next step or query.
    static void SyncTransforms();
};

}  // namespace engine

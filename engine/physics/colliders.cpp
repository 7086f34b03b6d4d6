// The colliders: box, sphere, capsule, mesh and convex shapes, their bounds and their checks.
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/json_number.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/physics/world.h"
#include "engine/project.h"

namespace engine {

using physics_detail::FromBt;
using physics_detail::Record;
using physics_detail::ToBt;
using physics_detail::World;

// ---- colliders -------------------------------------------------------------------------------

namespace {
// Turns collider components into shape descriptions and keeps the physics world informed about
// them. Each concrete collider stores its own dimensions or mesh; Shape() packs them into a
// ColliderShape and Problem() tests them, which Awake uses to flag a shape that cannot be built.
// Setters store the value first and then notify the world, either through ShapeChanged when the
// geometry differs or directly through ColliderChanged for trigger, centre and surface values. The
// link to the world lives in _state, so a collider outside any world just keeps its new values.
std::uint32_t g_colliderSerial = 0;

// Box in the object's space, before the transform is applied. Bounds takes full sizes here, which
// is why radii are doubled.
Bounds LocalBounds(const ColliderShape& d, const Vector3& center) {
    switch (d.kind) {
    case ColliderShape::Kind::Box: return Bounds(center, d.size);
    case ColliderShape::Kind::Sphere: return Bounds(center, Vector3(2 * d.radius));
    case ColliderShape::Kind::Capsule: {
        Vector3 size(2 * d.radius);
        // The height includes both caps, so it can't be less than the diameter. Radius 0.5 and
        // height 2 along Y give (1, 2, 1); height 0.6 gives (1, 1, 1), the box of a sphere.
        size[static_cast<int>(d.direction)] = std::max(d.height, 2 * d.radius);
        return Bounds(center, size);
    }
    case ColliderShape::Kind::Mesh:
    case ColliderShape::Kind::Convex: {
        if (!d.mesh || d.mesh->vertices.empty()) return Bounds(center, Vector3(0));
        // Starts from a real vertex, because starting from zero would stretch the box to the
        // origin for a mesh that lies away from it.
        Vector3 mn = d.mesh->vertices[0], mx = mn;
        for (const Vector3& v : d.mesh->vertices) {
            mn = glm::min(mn, v);
            mx = glm::max(mx, v);
        }
        return Bounds::FromMinMax(mn + center, mx + center);
    }
    }
    return Bounds(center, Vector3(0));
}
}  // namespace

// The pre-increment makes the first serial 1. _state is created here and the other methods
// dereference it without a null check.
Collider::Collider() : _serial(++g_colliderSerial), _state(std::make_unique<physics_detail::ColliderState>()) {}

Collider::~Collider() {
    // A collider that has left the world can still have a holder for its own record, so that world
    // is told as well before the state is destroyed.
    if (World* w = _state->world ? _state->world : _state->own.holder) w->ColliderForget(*this);
}

std::string Collider::Problem() const { return {}; }

void Collider::Awake() {
    // Problem() is virtual, so this runs the concrete collider's check. A failure is logged with
    // the object's path and marks the shape as failed; Awake itself does not disable the
    // component.
    std::string problem = Problem();
    if (!problem.empty()) {
        Log::Error(Object().Path() + ": " + Type().Name() + ": " + problem);
        _state->shapeFailed = true;
    }
}

void Collider::OnEnable() {
    if (World* w = World::Current()) w->ColliderEnabled(*this);
}

void Collider::OnDisable() {
    // Leaves the world it actually joined, rather than looking up the current one as OnEnable
    // does.
    if (_state->world) _state->world->ColliderDisabled(*this);
}

void Collider::ShapeChanged() {
    _state->shapeDirty = true;
    // New parameters deserve a fresh attempt, so an earlier failure is cleared before the world is
    // notified.
    _state->shapeFailed = false;
    if (_state->world) _state->world->ColliderChanged(*this);
}

void Collider::SetIsTrigger(bool trigger) {
    if (_isTrigger == trigger) return;
    _isTrigger = trigger;
    if (_state->world) _state->world->ColliderChanged(*this);
}

void Collider::SetCenter(const Vector3& center) {
    // The centre is not part of ColliderShape, so the shape is not marked dirty here.
    _center = center;
    if (_state->world) _state->world->ColliderChanged(*this);
    if (_state->home && _state->home->kind != Record::Kind::Body) _state->home->stamp = 0;
}

void Collider::SetFriction(float friction) {
    // Negative values become 0, and there is no upper limit. With this argument order a NaN also
    // ends up as 0.
    _friction = std::max(0.0f, friction);
    if (_state->world) _state->world->ColliderChanged(*this);
}

void Collider::SetBounciness(float bounciness) {
    _bounciness = std::clamp(bounciness, 0.0f, 1.0f);
    if (_state->world) _state->world->ColliderChanged(*this);
}

RigidBody* Collider::AttachedRigidBody() const {
    // A Body record names its body directly, while other kinds carry it in attachedBody. Without a
    // record the parent chain is searched instead.
    if (const Record* h = _state->home) return h->kind == Record::Kind::Body ? h->rigidBody : h->attachedBody;
    return Object().GetComponentInParent<RigidBody>(false);
}

Bounds Collider::WorldBounds() const {
    // Only a collider whose record has been added has bounds in the world; otherwise the box is
    // worked out from the shape and the current transform.
    if (_state->home && _state->home->added && _state->world) return _state->world->BoundsOf(*this);
    Bounds local = LocalBounds(Shape(), _center);
    return local.Transformed(GetTransform().LocalToWorld());
}

SNOWBOUND_REGISTER(Collider) {
    SNOWBOUND_FIELD(_isTrigger);
    SNOWBOUND_FIELD(_center);
    SNOWBOUND_FIELD(_friction);
    SNOWBOUND_FIELD(_bounciness);
}

void BoxCollider::SetSize(const Vector3& size) {
    _size.value = size;
    ShapeChanged();
}
ColliderShape BoxCollider::Shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Box;
    s.size = _size.value;
    return s;
}
std::string BoxCollider::Problem() const {
    const Vector3& s = _size.value;
    // The negated comparison also rejects NaN, for which s.x > 0 is false. One infinite side makes
    // the sum infinite, so a single isfinite call covers all three.
    if (!(s.x > 0 && s.y > 0 && s.z > 0) || !std::isfinite(s.x + s.y + s.z))
        return "_size must be greater than 0 on every axis";
    return {};
}
// Thinner or smaller than a centimetre, a shape lets the rider and balls pass through it.
SNOWBOUND_REGISTER(BoxCollider) { SNOWBOUND_FIELD(_size, Range{0.01, 1e5}); }

void SphereCollider::SetRadius(float radius) {
    _radius.value = radius;
    ShapeChanged();
}
ColliderShape SphereCollider::Shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Sphere;
    s.radius = _radius.value;
    return s;
}
std::string SphereCollider::Problem() const {
    if (!(_radius.value > 0) || !std::isfinite(_radius.value)) return "_radius must be greater than 0";
    return {};
}
SNOWBOUND_REGISTER(SphereCollider) { SNOWBOUND_FIELD(_radius, Range{0.01, 1e5}); }

void CapsuleCollider::SetRadius(float radius) {
    _radius.value = radius;
    ShapeChanged();
}
void CapsuleCollider::SetHeight(float height) {
    _height.value = height;
    ShapeChanged();
}
void CapsuleCollider::SetDirection(CapsuleDirection direction) {
    _direction = direction;
    ShapeChanged();
}
ColliderShape CapsuleCollider::Shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Capsule;
    s.radius = _radius.value;
    s.height = _height.value;
    s.direction = _direction;
    return s;
}
std::string CapsuleCollider::Problem() const {
    if (!(_radius.value > 0) || !std::isfinite(_radius.value)) return "_radius must be greater than 0";
    if (!(_height.value > 0) || !std::isfinite(_height.value)) return "_height must be greater than 0";
    return {};
}
SNOWBOUND_REGISTER(CapsuleCollider) {
    SNOWBOUND_FIELD(_radius, Range{0.01, 1e5});
    // Unlike the radius, the height may go below 0.01: LocalBounds raises it to twice the radius
    // anyway.
    SNOWBOUND_FIELD(_height, Range{0, 1e5});
    SNOWBOUND_FIELD(_direction);
}

namespace {
std::string MeshProblem(const TriangleMesh& m, bool needTriangles) {
    if (m.vertices.empty()) return "_mesh has no vertices";
    if (needTriangles && m.indices.empty()) return "_mesh has no triangles";
    // Seven indices fail here, since the last one would start an incomplete triangle. The index
    // checks also apply to a convex mesh that carries indices. With 4 vertices the valid values
    // are 0 to 3.
    if (m.indices.size() % 3 != 0) return "_mesh indices must come three per triangle";
    for (std::int32_t i : m.indices)
        if (i < 0 || static_cast<std::size_t>(i) >= m.vertices.size())
            return "_mesh index " + std::to_string(i) + " is out of range";
    return {};
}
}  // namespace

void MeshCollider::SetTriangles(std::span<const Vector3> vertices, std::span<const std::int32_t> indices) {
    // The spans must not view this collider's own mesh, because assign overwrites the storage they
    // would be reading.
    _mesh.vertices.assign(vertices.begin(), vertices.end());
    _mesh.indices.assign(indices.begin(), indices.end());
    ShapeChanged();
}
void MeshCollider::SetMesh(TriangleMesh mesh) {
    _mesh = std::move(mesh);
    ShapeChanged();
}
ColliderShape MeshCollider::Shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Mesh;
    // Borrowed pointer: it is valid only while this collider lives, and it sees later changes to
    // the mesh.
    s.mesh = &_mesh;
    return s;
}
std::string MeshCollider::Problem() const { return MeshProblem(_mesh, true); }
SNOWBOUND_REGISTER(MeshCollider) { SNOWBOUND_FIELD(_mesh, Required); }

void ConvexCollider::SetPoints(std::span<const Vector3> points) {
    _mesh.vertices.assign(points.begin(), points.end());
    // Indices left from an earlier mesh could point past a shorter point list and make MeshProblem
    // reject it.
    _mesh.indices.clear();
    ShapeChanged();
}
ColliderShape ConvexCollider::Shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Convex;
    s.mesh = &_mesh;
    return s;
}
std::string ConvexCollider::Problem() const { return MeshProblem(_mesh, false); }
SNOWBOUND_REGISTER(ConvexCollider) { SNOWBOUND_FIELD(_mesh, Required); }

}  // namespace engine

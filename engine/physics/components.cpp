// The physics components and the static query API; the Bullet work is in world.cpp.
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

// ---- enums and codecs ------------------------------------------------------------------------

std::span<const std::string_view> EnumNames(ForceMode) {
    static constexpr std::array<std::string_view, 4> names{"Force", "Impulse", "VelocityChange", "Acceleration"};
    return names;
}
std::span<const std::string_view> EnumNames(QueryTriggerInteraction) {
    static constexpr std::array<std::string_view, 3> names{"UseGlobal", "Ignore", "Collide"};
    return names;
}
std::span<const std::string_view> EnumNames(CollisionDetectionMode) {
    static constexpr std::array<std::string_view, 2> names{"Discrete", "Continuous"};
    return names;
}
std::span<const std::string_view> EnumNames(CapsuleDirection) {
    static constexpr std::array<std::string_view, 3> names{"X", "Y", "Z"};
    return names;
}

namespace {

struct ConstraintName {
    std::string_view name;
    std::uint32_t bits;
};
constexpr std::array<ConstraintName, 10> kConstraintNames{{
    {"None", RigidbodyConstraints::None},
    {"FreezePositionX", RigidbodyConstraints::FreezePositionX},
    {"FreezePositionY", RigidbodyConstraints::FreezePositionY},
    {"FreezePositionZ", RigidbodyConstraints::FreezePositionZ},
    {"FreezeRotationX", RigidbodyConstraints::FreezeRotationX},
    {"FreezeRotationY", RigidbodyConstraints::FreezeRotationY},
    {"FreezeRotationZ", RigidbodyConstraints::FreezeRotationZ},
    {"FreezePosition", RigidbodyConstraints::FreezePosition},
    {"FreezeRotation", RigidbodyConstraints::FreezeRotation},
    {"FreezeAll", RigidbodyConstraints::FreezeAll},
}};

bool ConstraintBits(std::string_view name, std::uint32_t& out) {
    for (const ConstraintName& n : kConstraintNames)
        if (n.name == name) {
            out = n.bits;
            return true;
        }
    return false;
}

}  // namespace

void FieldCodec<RigidbodyConstraints>::Load(RigidbodyConstraints& m, const Json& v, FieldReader& r,
                                            const std::string& p) {
    if (v.is_number_integer()) {
        auto n = v.get<std::int64_t>();
        if (n < 0 || n > RigidbodyConstraints::FreezeAll) {
            r.Fail(p, "constraints must be between 0 and 63");
            return;
        }
        m.value = static_cast<std::uint32_t>(n);
        return;
    }
    auto one = [&](const Json& item, const std::string& at, std::uint32_t& bits) {
        std::uint32_t b = 0;
        if (!item.is_string() || !ConstraintBits(item.get<std::string>(), b)) {
            r.Fail(at, "unknown constraint (expected FreezePositionX/Y/Z, FreezeRotationX/Y/Z, "
                       "FreezePosition, FreezeRotation, FreezeAll or None)");
            return;
        }
        bits |= b;
    };
    std::uint32_t bits = 0;
    if (v.is_string()) {
        one(v, p, bits);
    } else if (v.is_array()) {
        for (std::size_t i = 0; i < v.size(); ++i) one(v[i], p + "/" + std::to_string(i), bits);
    } else {
        r.Fail(p, "expected a list of constraint names or a number");
        return;
    }
    m.value = bits;
}

Json FieldCodec<RigidbodyConstraints>::Dump(const RigidbodyConstraints& m) {
    Json a = Json::array();
    for (std::size_t i = 1; i <= 6; ++i)
        if (m.value & kConstraintNames[i].bits) a.push_back(std::string(kConstraintNames[i].name));
    return a;
}

void FieldCodec<PositiveFloat>::Load(PositiveFloat& m, const Json& v, FieldReader& r, const std::string& p) {
    float f = 0;
    if (!json_number::Float(v, f)) {
        r.Fail(p, json_number::FloatProblem(v));
        return;
    }
    if (!(f > 0)) {
        r.Fail(p, "must be greater than 0");
        return;
    }
    m.value = f;
}

void FieldCodec<PositiveVector3>::Load(PositiveVector3& m, const Json& v, FieldReader& r, const std::string& p) {
    if (!v.is_array() || v.size() != 3) {
        r.Fail(p, "expected [x, y, z]");
        return;
    }
    Vector3 out;
    for (int i = 0; i < 3; ++i) {
        const Json& e = v[static_cast<std::size_t>(i)];
        if (!json_number::Float(e, out[i])) {
            r.Fail(p + "/" + std::to_string(i), json_number::FloatProblem(e));
            return;
        }
        if (!(out[i] > 0)) {
            r.Fail(p + "/" + std::to_string(i), "must be greater than 0");
            return;
        }
    }
    m.value = out;
}

TriangleMesh TriangleMesh::Plane(float width, float depth) {
    float x = width * 0.5f, z = depth * 0.5f;
    TriangleMesh m;
    m.vertices = {{-x, 0, -z}, {x, 0, -z}, {x, 0, z}, {-x, 0, z}};
    m.indices = {0, 3, 2, 0, 2, 1};  // counter-clockwise seen from above
    return m;
}

TriangleMesh TriangleMesh::Grid(float width, float depth, int nx, int nz, std::span<const float> heights) {
    TriangleMesh m;
    if (nx < 1 || nz < 1) return m;
    const int row = nx + 1;
    m.vertices.reserve(static_cast<std::size_t>(row * (nz + 1)));
    for (int j = 0; j <= nz; ++j)
        for (int i = 0; i <= nx; ++i) {
            std::size_t k = static_cast<std::size_t>(j * row + i);
            float h = k < heights.size() ? heights[k] : 0.0f;
            m.vertices.emplace_back(-width * 0.5f + width * static_cast<float>(i) / static_cast<float>(nx), h,
                                    -depth * 0.5f + depth * static_cast<float>(j) / static_cast<float>(nz));
        }
    for (int j = 0; j < nz; ++j)
        for (int i = 0; i < nx; ++i) {
            std::int32_t a = j * row + i, b = a + 1, c = a + row, d = c + 1;
            m.indices.insert(m.indices.end(), {a, c, d, a, d, b});
        }
    return m;
}

namespace {

bool ReadFloats(const Json& v, FieldReader& r, const std::string& p, float* out, int n) {
    if (!v.is_array() || v.size() != static_cast<std::size_t>(n)) {
        r.Fail(p, "expected " + std::to_string(n) + " numbers");
        return false;
    }
    for (int i = 0; i < n; ++i) {
        const Json& e = v[static_cast<std::size_t>(i)];
        if (!json_number::Float(e, out[i])) {
            r.Fail(p + "/" + std::to_string(i), json_number::FloatProblem(e));
            return false;
        }
    }
    return true;
}

}  // namespace

void FieldCodec<TriangleMesh>::Load(TriangleMesh& m, const Json& v, FieldReader& r, const std::string& p) {
    if (!v.is_object()) {
        r.Fail(p, "expected {\"vertices\": [...], \"indices\": [...]}, {\"plane\": [w, d]} or {\"grid\": ...}");
        return;
    }
    if (v.contains("plane")) {
        float wd[2];
        if (!ReadFloats(v["plane"], r, p + "/plane", wd, 2)) return;
        if (!(wd[0] > 0) || !(wd[1] > 0)) {
            r.Fail(p + "/plane", "width and depth must be greater than 0");
            return;
        }
        m = TriangleMesh::Plane(wd[0], wd[1]);
        return;
    }
    if (v.contains("grid")) {
        float wd[2], cells[2];
        if (!ReadFloats(v["grid"], r, p + "/grid", wd, 2)) return;
        if (!v.contains("cells") || !ReadFloats(v["cells"], r, p + "/cells", cells, 2)) {
            if (!v.contains("cells")) r.Fail(p, "a grid needs \"cells\": [nx, nz]");
            return;
        }
        if (!(cells[0] >= 1 && cells[0] <= 1024 && cells[1] >= 1 && cells[1] <= 1024)) cells[0] = cells[1] = 0;
        int nx = static_cast<int>(cells[0]), nz = static_cast<int>(cells[1]);
        if (!(wd[0] > 0) || !(wd[1] > 0) || nx < 1 || nz < 1 || nx > 1024 || nz > 1024) {
            r.Fail(p, "a grid needs a positive size and 1 to 1024 cells each way");
            return;
        }
        std::vector<float> heights(static_cast<std::size_t>((nx + 1) * (nz + 1)), 0.0f);
        if (v.contains("heights")) {
            const Json& h = v["heights"];
            if (!h.is_array() || h.size() != heights.size()) {
                r.Fail(p + "/heights", "expected " + std::to_string(heights.size()) + " heights");
                return;
            }
            for (std::size_t i = 0; i < heights.size(); ++i) {
                if (!json_number::Float(h[i], heights[i])) {
                    r.Fail(p + "/heights/" + std::to_string(i), json_number::FloatProblem(h[i]));
                    return;
                }
            }
        }
        m = TriangleMesh::Grid(wd[0], wd[1], nx, nz, heights);
        return;
    }
    TriangleMesh out;
    if (!v.contains("vertices") || !v["vertices"].is_array() || v["vertices"].empty()) {
        r.Fail(p + "/vertices", "expected a non-empty list of [x, y, z]");
        return;
    }
    const Json& verts = v["vertices"];
    for (std::size_t i = 0; i < verts.size(); ++i) {
        float xyz[3];
        if (!ReadFloats(verts[i], r, p + "/vertices/" + std::to_string(i), xyz, 3)) return;
        out.vertices.emplace_back(xyz[0], xyz[1], xyz[2]);
    }
    if (v.contains("indices")) {
        const Json& idx = v["indices"];
        if (!idx.is_array() || idx.size() % 3 != 0) {
            r.Fail(p + "/indices", "expected a list of indices, three per triangle");
            return;
        }
        for (std::size_t i = 0; i < idx.size(); ++i) {
            if (!idx[i].is_number_integer() || idx[i].get<std::int64_t>() < 0 ||
                idx[i].get<std::int64_t>() >= static_cast<std::int64_t>(out.vertices.size())) {
                r.Fail(p + "/indices/" + std::to_string(i),
                       "must be a vertex number from 0 to " + std::to_string(out.vertices.size() - 1));
                return;
            }
            out.indices.push_back(static_cast<std::int32_t>(idx[i].get<std::int64_t>()));
        }
    }
    m = std::move(out);
}

Json FieldCodec<TriangleMesh>::Dump(const TriangleMesh& m) {
    return Json{{"vertices", m.vertices.size()}, {"triangles", m.indices.size() / 3}};
}

// ---- RigidBody -------------------------------------------------------------------------------

namespace {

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
    if (r.transform && r.stamp != r.transform->ChangeStamp())
        return ToBt(r.transform->Position(), r.transform->Rotation());
    return r.body->getWorldTransform();
}

}  // namespace

RigidBody::RigidBody() = default;

RigidBody::~RigidBody() {
    if (!_record) return;
    if (World* w = _record->world ? _record->world : _record->holder) w->BodyForget(*this);
}

Record& RigidBody::Rec() const {
    if (!_record) {
        auto r = std::make_unique<Record>();
        r->kind = Record::Kind::Body;
        r->rigidBody = const_cast<RigidBody*>(this);
        r->compound = std::make_unique<btCompoundShape>(false, 2);
        float mass = _mass > 0 ? _mass : 1.0f;
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, r->compound.get(),
                                                      btVector3(mass, mass, mass) * btScalar(0.4));
        r->body = std::make_unique<btRigidBody>(info);
        r->body->setUserPointer(r.get());
        r->body->setLinearFactor(ToBt(LinearFactor(_constraints)));
        r->body->setAngularFactor(ToBt(AngularFactor(_constraints)));
        r->body->setLinearVelocity(ToBt(_velocity * LinearFactor(_constraints)));
        r->body->setAngularVelocity(ToBt(_angularVelocity * AngularFactor(_constraints)));
        r->transform = &GetTransform();
        _record = std::move(r);
    }
    return *_record;
}

void RigidBody::Awake() {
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

Vector3 RigidBody::Velocity() const {
    return _record ? FromBt(_record->body->getLinearVelocity()) : _velocity;
}

void RigidBody::SetVelocity(const Vector3& velocity) {
    Vector3 v = velocity * LinearFactor(_constraints);
    _velocity = v;
    if (_isKinematic) return;  // a kinematic body's velocity comes from its moves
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
        if (!r.kinematicMoved) r.target.pose = CurrentPose(r);
        r.target.pose.setOrigin(ToBt(position));
        r.kinematicMoved = true;
        return;
    }
    btTransform pose = CurrentPose(r);
    pose.setOrigin(ToBt(position));
    r.body->setWorldTransform(pose);
    r.body->setInterpolationWorldTransform(pose);
    r.body->activate(true);
    r.stamp = r.transform->ChangeStamp();  // the move replaces any pending transform move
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
    r.stamp = r.transform->ChangeStamp();
    if (r.world) r.world->Bullet().updateSingleAabb(r.body.get());
}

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

// ---- colliders -------------------------------------------------------------------------------

namespace {
std::uint32_t g_colliderSerial = 0;

Bounds LocalBounds(const ColliderShape& d, const Vector3& center) {
    switch (d.kind) {
    case ColliderShape::Kind::Box: return Bounds(center, d.size);
    case ColliderShape::Kind::Sphere: return Bounds(center, Vector3(2 * d.radius));
    case ColliderShape::Kind::Capsule: {
        Vector3 size(2 * d.radius);
        size[static_cast<int>(d.direction)] = std::max(d.height, 2 * d.radius);
        return Bounds(center, size);
    }
    case ColliderShape::Kind::Mesh:
    case ColliderShape::Kind::Convex: {
        if (!d.mesh || d.mesh->vertices.empty()) return Bounds(center, Vector3(0));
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

Collider::Collider() : _serial(++g_colliderSerial), _state(std::make_unique<physics_detail::ColliderState>()) {}

Collider::~Collider() {
    if (World* w = _state->world ? _state->world : _state->own.holder) w->ColliderForget(*this);
}

std::string Collider::Problem() const { return {}; }

void Collider::Awake() {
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
    if (_state->world) _state->world->ColliderDisabled(*this);
}

void Collider::ShapeChanged() {
    _state->shapeDirty = true;
    _state->shapeFailed = false;
    if (_state->world) _state->world->ColliderChanged(*this);
}

void Collider::SetIsTrigger(bool trigger) {
    if (_isTrigger == trigger) return;
    _isTrigger = trigger;
    if (_state->world) _state->world->ColliderChanged(*this);
}

void Collider::SetCenter(const Vector3& center) {
    _center = center;
    if (_state->world) _state->world->ColliderChanged(*this);
    if (_state->home && _state->home->kind != Record::Kind::Body) _state->home->stamp = 0;
}

void Collider::SetFriction(float friction) {
    _friction = std::max(0.0f, friction);
    if (_state->world) _state->world->ColliderChanged(*this);
}

void Collider::SetBounciness(float bounciness) {
    _bounciness = std::clamp(bounciness, 0.0f, 1.0f);
    if (_state->world) _state->world->ColliderChanged(*this);
}

RigidBody* Collider::AttachedRigidBody() const {
    if (const Record* h = _state->home) return h->kind == Record::Kind::Body ? h->rigidBody : h->attachedBody;
    return Object().GetComponentInParent<RigidBody>(false);
}

Bounds Collider::WorldBounds() const {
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
    if (!(s.x > 0 && s.y > 0 && s.z > 0) || !std::isfinite(s.x + s.y + s.z))
        return "_size must be greater than 0 on every axis";
    return {};
}
SNOWBOUND_REGISTER(BoxCollider) { SNOWBOUND_FIELD(_size); }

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
SNOWBOUND_REGISTER(SphereCollider) { SNOWBOUND_FIELD(_radius); }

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
    SNOWBOUND_FIELD(_radius);
    SNOWBOUND_FIELD(_height);
    SNOWBOUND_FIELD(_direction);
}

namespace {
std::string MeshProblem(const TriangleMesh& m, bool needTriangles) {
    if (m.vertices.empty()) return "_mesh has no vertices";
    if (needTriangles && m.indices.empty()) return "_mesh has no triangles";
    if (m.indices.size() % 3 != 0) return "_mesh indices must come three per triangle";
    for (std::int32_t i : m.indices)
        if (i < 0 || static_cast<std::size_t>(i) >= m.vertices.size())
            return "_mesh index " + std::to_string(i) + " is out of range";
    return {};
}
}  // namespace

void MeshCollider::SetTriangles(std::span<const Vector3> vertices, std::span<const std::int32_t> indices) {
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
    s.mesh = &_mesh;
    return s;
}
std::string MeshCollider::Problem() const { return MeshProblem(_mesh, true); }
SNOWBOUND_REGISTER(MeshCollider) { SNOWBOUND_FIELD(_mesh, Required); }

void ConvexCollider::SetPoints(std::span<const Vector3> points) {
    _mesh.vertices.assign(points.begin(), points.end());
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

// ---- CharacterJoint --------------------------------------------------------------------------

CharacterJoint::CharacterJoint() : _state(std::make_unique<physics_detail::JointState>()) {}

CharacterJoint::~CharacterJoint() {
    if (_state->world) _state->world->JointDisabled(*this);
}

void CharacterJoint::Awake() {
    if (!_connectedBody)
        Log::Error(Object().Path() + ": CharacterJoint: _connectedBody is not set; the joint does nothing");
    else if (!GetComponent<RigidBody>())
        Log::Error(Object().Path() + ": CharacterJoint: needs a RigidBody on its own object");
    else if (_connectedBody == GetComponent<RigidBody>())
        Log::Error(Object().Path() + ": CharacterJoint: _connectedBody is its own body");
}

void CharacterJoint::OnEnable() {
    if (World* w = World::Current()) w->JointEnabled(*this);
}

void CharacterJoint::OnDisable() {
    if (_state->world) _state->world->JointDisabled(*this);
}

void CharacterJoint::SetConnectedBody(RigidBody* body) {
    physics_detail::World* w = _state->world;
    if (w) w->JointDisabled(*this);
    _connectedBody = body;
    if (w) w->JointEnabled(*this);
}

void CharacterJoint::SetLimits(float swing1, float swing2, float twist) {
    _swing1Limit = std::max(0.0f, swing1);
    _swing2Limit = std::max(0.0f, swing2);
    _twistLimit = std::max(0.0f, twist);
    if (_state->constraint)
        _state->constraint->setLimit(_swing2Limit * math::Deg2Rad, _swing1Limit * math::Deg2Rad,
                                     _twistLimit * math::Deg2Rad);
}

bool CharacterJoint::IsJoined() const { return _state->added; }

SNOWBOUND_REGISTER(CharacterJoint) {
    SNOWBOUND_FIELD(_connectedBody, Required);
    SNOWBOUND_FIELD(_anchor);
    SNOWBOUND_FIELD(_axis);
    SNOWBOUND_FIELD(_swingAxis);
    SNOWBOUND_FIELD(_swing1Limit);
    SNOWBOUND_FIELD(_swing2Limit);
    SNOWBOUND_FIELD(_twistLimit);
    SNOWBOUND_FIELD(_enableCollision);
}

// ---- Physics ---------------------------------------------------------------------------------

namespace {
bool SeesTriggers(const World& w, QueryTriggerInteraction q) {
    return q == QueryTriggerInteraction::Collide ||
           (q == QueryTriggerInteraction::UseGlobal && w.QueriesHitTriggers());
}
}  // namespace

Vector3 Physics::Gravity() {
    if (World* w = World::Current()) return w->Gravity();
    return Runtime::CurrentOrNull() ? Runtime::Current().Project().gravity : Vector3(0, -9.81f, 0);
}

void Physics::SetGravity(const Vector3& gravity) {
    if (World* w = World::Current()) w->SetGravity(gravity);
}

bool Physics::QueriesHitTriggers() {
    World* w = World::Current();
    return w ? w->QueriesHitTriggers() : true;
}

void Physics::SetQueriesHitTriggers(bool hit) {
    if (World* w = World::Current()) w->SetQueriesHitTriggers(hit);
}

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, LayerMask layerMask,
                      QueryTriggerInteraction triggers) {
    World* w = World::Current();
    return w && w->Raycast(ray, &hit, maxDistance, layerMask, SeesTriggers(*w, triggers));
}

bool Physics::Raycast(const Ray& ray, float maxDistance, LayerMask layerMask, QueryTriggerInteraction triggers) {
    World* w = World::Current();
    return w && w->Raycast(ray, nullptr, maxDistance, layerMask, SeesTriggers(*w, triggers));
}

int Physics::RaycastNonAlloc(const Ray& ray, std::span<RaycastHit> hits, float maxDistance,
                             LayerMask layerMask, QueryTriggerInteraction triggers) {
    World* w = World::Current();
    return w ? w->RaycastAll(ray, hits, maxDistance, layerMask, SeesTriggers(*w, triggers)) : 0;
}

bool Physics::CheckBox(const Vector3& center, const Vector3& halfExtents, const Quaternion& orientation,
                       LayerMask layerMask, QueryTriggerInteraction triggers) {
    World* w = World::Current();
    return w && w->OverlapBox(center, halfExtents, orientation, {}, layerMask, SeesTriggers(*w, triggers), true) > 0;
}

int Physics::OverlapBoxNonAlloc(const Vector3& center, const Vector3& halfExtents, std::span<Collider*> results,
                                const Quaternion& orientation, LayerMask layerMask,
                                QueryTriggerInteraction triggers) {
    World* w = World::Current();
    return w ? w->OverlapBox(center, halfExtents, orientation, results, layerMask, SeesTriggers(*w, triggers), false)
             : 0;
}

void Physics::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
    if (World* w = World::Current()) w->IgnoreLayerCollision(layer1, layer2, ignore);
}

bool Physics::GetIgnoreLayerCollision(int layer1, int layer2) {
    World* w = World::Current();
    return w && !w->LayersCollide(layer1, layer2);
}

void Physics::SyncTransforms() {
    if (World* w = World::Current()) w->Sync();
}

}  // namespace engine

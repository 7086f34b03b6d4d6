// The physics components' enums and field codecs, the character joint and the static query API;
// the rigid body is in rigid_body.cpp, the colliders in colliders.cpp, the Bullet work in world*.cpp.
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
    // The array is static because the returned span only points at it; a local array would leave
    // the caller with a dangling view. The parameter has no name since only its type matters: it
    // picks the overload.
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
// Row order matters: Dump walks rows 1 to 6, the single-axis flags, by index. A row added or moved
// among the first seven changes what Dump writes, while Load finds rows by name and doesn't mind
// the order.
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

// Exact, case-sensitive match. On an unknown name it returns false and leaves out as it was.
bool ConstraintBits(std::string_view name, std::uint32_t& out) {
    for (const ConstraintName& n : kConstraintNames)
        if (n.name == name) {
            out = n.bits;
            return true;
        }
    return false;
}

}  // namespace

// Accepts a bit mask as an integer, one name, or a list of names. A wrong type or an out-of-range
// number leaves m unchanged. A bad name is reported and adds no bits, but the list is read to its
// end, so one load can report several bad entries and the bits of the good names are still stored.
void FieldCodec<RigidbodyConstraints>::Load(RigidbodyConstraints& m, const Json& v, FieldReader& r,
                                            const std::string& p) {
    if (v.is_number_integer()) {
        auto n = v.get<std::int64_t>();
        // Checked in 64 bits, before the cast to 32 bits below, so a huge number is refused here
        // instead of wrapping into a valid-looking mask.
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
        // Bits are merged with OR, so the order of names and any duplicates make no difference.
        bits |= b;
    };
    // Stays 0 for an empty list, which therefore loads as no constraints at all.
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

// Writes a list of single-axis names, whichever form was loaded; None and the combined names in
// rows 7 to 9 never appear. A value of 0 gives an empty list, which Load reads back as 0.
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
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // along with zero and negatives.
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
    // Filled aside and copied to m only once all three numbers pass, so a failure never leaves a
    // half-updated vector. [1, 0, 2] fails at element 1 and m keeps its old value.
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

// A flat rectangle at y = 0, centred on the origin: width 10 and depth 4 give corners at x = -5
// and 5, z = -2 and 2. The two triangles share the diagonal from vertex 0 to vertex 2.
TriangleMesh TriangleMesh::Plane(float width, float depth) {
    float x = width * 0.5f, z = depth * 0.5f;
    TriangleMesh m;
    m.vertices = {{-x, 0, -z}, {x, 0, -z}, {x, 0, z}, {-x, 0, z}};
    m.indices = {0, 3, 2, 0, 2, 1};  // counter-clockwise seen from above
    return m;
}

// Builds nx by nz cells of two triangles each, centred on the origin. Heights belong to the cell
// corners, not the cells, and are read row by row with x running fastest. For nx = 2, nz = 1 that
// is 3 * 2 = 6 vertices and 4 triangles.
TriangleMesh TriangleMesh::Grid(float width, float depth, int nx, int nz, std::span<const float> heights) {
    TriangleMesh m;
    // Returns an empty mesh; going on with a count of 0 would divide by zero in the vertex
    // positions below.
    if (nx < 1 || nz < 1) return m;
    const int row = nx + 1;
    m.vertices.reserve(static_cast<std::size_t>(row * (nz + 1)));
    for (int j = 0; j <= nz; ++j)
        for (int i = 0; i <= nx; ++i) {
            std::size_t k = static_cast<std::size_t>(j * row + i);
            // A short or empty height list is allowed here: corners past its end lie at 0.
            float h = k < heights.size() ? heights[k] : 0.0f;
            m.vertices.emplace_back(-width * 0.5f + width * static_cast<float>(i) / static_cast<float>(nx), h,
                                    -depth * 0.5f + depth * static_cast<float>(j) / static_cast<float>(nz));
        }
    for (int j = 0; j < nz; ++j)
        for (int i = 0; i < nx; ++i) {
            // Corners of one cell: a and b on row j, c and d on the next. With nx = 2, the cell i
            // = 1, j = 0 has a = 1, b = 2, c = 4, d = 5 and gives triangles 1, 4, 5 and 1, 5, 2.
            // This is the same winding as in Plane; reordering the indices would turn the faces
            // over.
            std::int32_t a = j * row + i, b = a + 1, c = a + row, d = c + 1;
            m.indices.insert(m.indices.end(), {a, c, d, a, d, b});
        }
    return m;
}

namespace {

// A plane's or grid's width or depth: a sliver or a sheet wider than any level is a broken file.
bool SoundExtent(float w) { return w >= 0.01f && w <= 1e5f; }

// Needs exactly n numbers and room for n floats in out. It reports its own failure, so callers
// just return on false; by then out may be partly written.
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

// Long on purpose: the three forms a mesh collider's data may take (vertices and indices, a
// plane, a grid), each with its own checks and messages.
void FieldCodec<TriangleMesh>::Load(TriangleMesh& m, const Json& v, FieldReader& r, const std::string& p) {
    if (!v.is_object()) {
        r.Fail(p, "expected {\"vertices\": [...], \"indices\": [...]}, {\"plane\": [w, d]} or {\"grid\": ...}");
        return;
    }
    // The forms are tried in a fixed order: a plane wins over a grid, and a grid over vertices,
    // with the keys of the losing forms ignored. In each form m is assigned only after every check
    // has passed.
    if (v.contains("plane")) {
        float wd[2];
        if (!ReadFloats(v["plane"], r, p + "/plane", wd, 2)) return;
        if (!SoundExtent(wd[0]) || !SoundExtent(wd[1])) {
            r.Fail(p + "/plane", "width and depth must lie within 0.01 to 1e5");
            return;
        }
        m = TriangleMesh::Plane(wd[0], wd[1]);
        return;
    }
    if (v.contains("grid")) {
        float wd[2], cells[2];
        if (!ReadFloats(v["grid"], r, p + "/grid", wd, 2)) return;
        if (!v.contains("cells") || !ReadFloats(v["cells"], r, p + "/cells", cells, 2)) {
            // Only the missing key needs a message here; when the key exists, ReadFloats has
            // already reported what is wrong with it.
            if (!v.contains("cells")) r.Fail(p, "a grid needs \"cells\": [nx, nz]");
            return;
        }
        // The range is tested while the counts are still floats, because converting a float that
        // doesn't fit an int is undefined. Bad counts become 0 and so reach the shared error
        // below. A fraction within the range is cut off by the cast: 8.9 cells become 8.
        if (!(cells[0] >= 1 && cells[0] <= 1024 && cells[1] >= 1 && cells[1] <= 1024)) cells[0] = cells[1] = 0;
        int nx = static_cast<int>(cells[0]), nz = static_cast<int>(cells[1]);
        if (!SoundExtent(wd[0]) || !SoundExtent(wd[1]) || nx < 1 || nz < 1 || nx > 1024 || nz > 1024) {
            r.Fail(p, "a grid needs a size within 0.01 to 1e5 and 1 to 1024 cells each way");
            return;
        }
        // One height per cell corner, all 0 unless the file gives a list. The limit of 1024 cells
        // keeps the product at 1025 * 1025 = 1050625 or less, well within an int.
        std::vector<float> heights(static_cast<std::size_t>((nx + 1) * (nz + 1)), 0.0f);
        if (v.contains("heights")) {
            const Json& h = v["heights"];
            // Stricter than Grid, which fills a short list with zeros: a file's list must have the
            // exact count.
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
    // Indices are optional; without them the mesh keeps its vertices and an empty index list. An
    // empty list also passes, as 0 is a multiple of 3.
    if (v.contains("indices")) {
        const Json& idx = v["indices"];
        if (!idx.is_array() || idx.size() % 3 != 0) {
            r.Fail(p + "/indices", "expected a list of indices, three per triangle");
            return;
        }
        for (std::size_t i = 0; i < idx.size(); ++i) {
            // The type is tested first, since reading an integer from a string or list would
            // throw. The range is compared in 64 bits, before the value is narrowed for storage.
            // The vertex list is known to be non-empty here, so the size minus 1 in the message
            // can't wrap.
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

// Gives counts instead of the data, so Load can't read this output back.
Json FieldCodec<TriangleMesh>::Dump(const TriangleMesh& m) {
    return Json{{"vertices", m.vertices.size()}, {"triangles", m.indices.size() / 3}};
}

// ---- CharacterJoint --------------------------------------------------------------------------

CharacterJoint::CharacterJoint() : _state(std::make_unique<physics_detail::JointState>()) {}

// The world keeps plain pointers to its enabled joints, so the joint must be withdrawn before it
// goes. _state, which owns the Bullet constraint, is still alive during this call because members
// are destroyed after the destructor's body.
CharacterJoint::~CharacterJoint() {
    if (_state->world) _state->world->JointDisabled(*this);
}

// Only logs, and at most one problem: the first that applies. It neither disables the joint nor
// changes its fields.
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

// Goes to the world stored in _state, not to World::Current(), so the joint leaves the world it
// joined even if another one, or none, is current.
void CharacterJoint::OnDisable() {
    if (_state->world) _state->world->JointDisabled(*this);
}

// The joint leaves with its old body still set and joins again with the new one. The world is
// copied first so that the second call has it whatever JointDisabled does to _state. Outside a
// world only the field changes.
void CharacterJoint::SetConnectedBody(RigidBody* body) {
    physics_detail::World* w = _state->world;
    if (w) w->JointDisabled(*this);
    _connectedBody = body;
    if (w) w->JointEnabled(*this);
}

// Takes degrees. Negative limits become 0, and so does NaN, because std::max returns its first
// argument when the comparison fails. Without a live constraint only the fields are set.
void CharacterJoint::SetLimits(float swing1, float swing2, float twist) {
    _swing1Limit = std::max(0.0f, swing1);
    _swing2Limit = std::max(0.0f, swing2);
    _twistLimit = std::max(0.0f, twist);
    // The swing limits are passed in swapped order: Bullet's first swing span gets _swing2Limit.
    // Limits of 40, 20 and 30 degrees arrive as about 0.349, 0.698 and 0.524 radians.
    if (_state->constraint)
        _state->constraint->setLimit(_swing2Limit * math::Deg2Rad, _swing1Limit * math::Deg2Rad,
                                     _twistLimit * math::Deg2Rad);
}

// Being enabled isn't enough: a joint enabled while there was no world answers false.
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
// Collide and Ignore override the world's setting; only UseGlobal consults it.
bool SeesTriggers(const World& w, QueryTriggerInteraction q) {
    return q == QueryTriggerInteraction::Collide ||
           (q == QueryTriggerInteraction::UseGlobal && w.QueriesHitTriggers());
}
}  // namespace

// Falls back in steps: the world's current value, then the project's setting, then 9.81 downwards
// when there is no runtime either.
Vector3 Physics::Gravity() {
    if (World* w = World::Current()) return w->Gravity();
    return Runtime::CurrentOrNull() ? Runtime::Current().Project().gravity : Vector3(0, -9.81f, 0);
}

// Without a world the value is dropped, not kept for a later one.
void Physics::SetGravity(const Vector3& gravity) {
    if (World* w = World::Current()) w->SetGravity(gravity);
}

bool Physics::QueriesHitTriggers() {
    World* w = World::Current();
    // The fallback equals the value a new World starts with.
    return w ? w->QueriesHitTriggers() : true;
}

void Physics::SetQueriesHitTriggers(bool hit) {
    if (World* w = World::Current()) w->SetQueriesHitTriggers(hit);
}

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, LayerMask layerMask,
                      QueryTriggerInteraction triggers) {
    World* w = World::Current();
    // The test of w must come first, as SeesTriggers dereferences it. Without a world the result
    // is false and hit is left untouched.
    return w && w->Raycast(ray, &hit, maxDistance, layerMask, SeesTriggers(*w, triggers));
}

bool Physics::Raycast(const Ray& ray, float maxDistance, LayerMask layerMask, QueryTriggerInteraction triggers) {
    World* w = World::Current();
    // The null hit pointer asks for a plain yes or no.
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
    // Passes an empty result span and asks to stop at the first overlap, so this relies on
    // OverlapBox counting a collider it has no room to store.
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
    // LayersCollide answers true for layers outside 0 to 31, so such a pair is reported as not
    // ignored, as is every pair when there is no world.
    return w && !w->LayersCollide(layer1, layer2);
}

void Physics::SyncTransforms() {
    if (World* w = World::Current()) w->Sync();
}

}  // namespace engine

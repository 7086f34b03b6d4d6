/*
 * Implements the drawing components: each one joins a shared list when enabled and leaves it when
 * disabled, and the render system walks those lists every frame. Visibility is either pushed in
 * through reports or worked out when asked, depending on whether the object listens for them. Mesh
 * renderers hand out their shared mesh or a private copy deformed by blend weights, and trails
 * keep their recent path in a ring of timed points. Ground shadows search the same renderer list
 * for the surface beneath them. Lighting falls back to built-in defaults when no lighting
 * component is enabled.
 */
#include <algorithm>
#include <optional>

#include "engine/camera.h"
#include "engine/particles.h"
#include "engine/render.h"
#include "engine/render/render_lists.h"
#include "engine/render/view_volumes.h"
#include "engine/scene_memory.h"
#include "engine/time.h"

namespace engine {

// ---- lists -----------------------------------------------------------------------------------

std::vector<Camera*>& RenderLists::Cameras() {
    // Built on the first call, as are the lists below, so components in other source files can
    // register whatever order static objects are initialised in.
    static std::vector<Camera*> list;
    return list;
}
LiveList<Renderer>& RenderLists::Renderers() {
    static LiveList<Renderer> list;
    return list;
}
LiveList<ParticleSystem>& RenderLists::Particles() {
    static LiveList<ParticleSystem> list;
    return list;
}
LiveList<BlobShadow>& RenderLists::Shadows() {
    static LiveList<BlobShadow> list;
    return list;
}
std::vector<SceneLighting*>& RenderLists::Lightings() {
    static std::vector<SceneLighting*> list;
    return list;
}
// LiveList writes through these references when it moves an entry. Removing slot 2 of 5 puts the
// entry from slot 4 into slot 2 and sets that entry's index to 2.
int& RenderLists::IndexOf(Renderer* r) { return r->_listIndex; }
int& RenderLists::IndexOf(ParticleSystem* p) { return p->_listIndex; }
int& RenderLists::IndexOf(BlobShadow* s) { return s->_listIndex; }

// ---- Renderer --------------------------------------------------------------------------------

SNOWBOUND_REGISTER(Renderer) { SNOWBOUND_FIELD(_material); }

// Does nothing after an ordinary OnDisable, because Remove has already set the index to -1 and
// returns early on a negative one.
Renderer::~Renderer() { RenderLists::Renderers().Remove(_listIndex); }

void Renderer::OnEnable() {
    RenderLists::Renderers().Add(this, _listIndex, ReportsVisibility());  // see UpdateVisibility
    // A fresh key keeps UpdateVisibility from reusing an answer worked out before the renderer was
    // switched off.
    _visibilityKey = {};
    _enabledAtPass = ViewVolumes::Passes();
}

bool Renderer::IsVisible() const {
    if (ReportsVisibility()) return _isVisible;
    // Without reports there is no stored answer, so the bounds are tested now. A renderer that is
    // off, or was enabled since the pass count last changed, counts as unseen.
    return _listIndex >= 0 && _enabledAtPass != ViewVolumes::Passes() && ViewVolumes::Sees(Object().Layer(), GetBounds());
}

void Renderer::OnDisable() {
    RenderLists::Renderers().Remove(_listIndex);
    // Cleared directly, so disabling sends no invisible report; if the renderer is seen after
    // being enabled again, it reports visible anew.
    _isVisible = false;
    _visibilityKey = {};
}

void Renderer::SetVisibleFromCameras(bool visible) {
    if (visible == _isVisible) return;
    // Stored before the handlers run: one may deactivate this object, and the reset done by
    // OnDisable must then be the last write.
    _isVisible = visible;
    if (visible)
        Object().ForEachWithMoment(MomentBecameVisible, [](Component& c) { c.OnBecameVisible(); });
    else
        Object().ForEachWithMoment(MomentBecameInvisible, [](Component& c) { c.OnBecameInvisible(); });
}

// ---- MeshRenderer ----------------------------------------------------------------------------

SNOWBOUND_REGISTER(MeshRenderer) {
    SNOWBOUND_FIELD(_mesh);
    SNOWBOUND_FIELD(_color);
    SNOWBOUND_FIELD(_castShadows);
    SNOWBOUND_FIELD(_blendWeights);
}

MeshRenderer::MeshRenderer() = default;
MeshRenderer::~MeshRenderer() = default;

void MeshRenderer::SetMesh(Mesh* mesh) {
    _mesh = mesh;
    // The weights are kept across a mesh change, so the deformed copy has to be rebuilt from the
    // new mesh even if no weight is touched.
    _deformDirty = true;
}

void MeshRenderer::SetBlendShapeWeight(int index, float weight) {
    if (!_mesh || index < 0 || index >= _mesh->BlendShapeCount()) return;
    auto i = static_cast<std::size_t>(index);
    ScopedSceneMemory sceneMemory;  // set up once per renderer, on its first weight
    // Grows to the mesh's full shape count at once, so setting the other weights later does not
    // allocate again.
    if (_blendWeights.size() <= i) _blendWeights.resize(static_cast<std::size_t>(_mesh->BlendShapeCount()), 0.0f);
    // Weights are percentages: 130 is stored as 100 and -5 as 0. An unchanged result returns below
    // without forcing a rebuild.
    float w = math::Clamp(weight, 0.0f, 100.0f);
    if (_blendWeights[i] == w) return;
    _blendWeights[i] = w;
    _deformDirty = true;
}

float MeshRenderer::GetBlendShapeWeight(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= _blendWeights.size()) return 0;
    return _blendWeights[static_cast<std::size_t>(index)];
}

const Mesh* MeshRenderer::DrawnMesh() const {
    if (!_mesh) return nullptr;
    bool any = false;
    // The two counts can differ after SetMesh, so only shapes that have both a weight and data are
    // used.
    const std::size_t shapes = std::min(_blendWeights.size(), _mesh->blendShapes.size());
    for (std::size_t i = 0; i < shapes; ++i) any = any || _blendWeights[i] > 0;
    // With no weight above zero the shared mesh is drawn as it is; any deformed copy is kept for
    // later use.
    if (!any) return _mesh;
    std::optional<ScopedSceneMemory> firstUse;  // the deformed copy is set up once per renderer
    if (!_deformed) {
        firstUse.emplace();
        _deformed = std::make_unique<Mesh>();
        _deformDirty = true;
    }
    // The index count also catches a source mesh that was changed in place without going through
    // SetMesh.
    if (_deformDirty || _deformed->indices.size() != _mesh->indices.size()) {
        Mesh& d = *_deformed;
        // Starts from the source mesh on every rebuild; adding to the previous result would pile
        // the deltas up.
        d.positions = _mesh->positions;
        d.normals = _mesh->normals;
        d.colors = _mesh->colors;
        d.indices = _mesh->indices;
        for (std::size_t s = 0; s < shapes; ++s) {
            // A weight of 50 gives 0.5, so a delta of (0, 2, 0) raises its vertex by 1.
            float w = _blendWeights[s] / 100.0f;
            if (w <= 0) continue;
            const BlendShape& shape = _mesh->blendShapes[s];
            for (std::size_t v = 0; v < d.positions.size() && v < shape.deltaPositions.size(); ++v)
                d.positions[v] += shape.deltaPositions[v] * w;
            for (std::size_t v = 0; v < d.normals.size() && v < shape.deltaNormals.size(); ++v)
                d.normals[v] += shape.deltaNormals[v] * w;
        }
        d.MarkChanged();
        _deformDirty = false;
    }
    return _deformed.get();
}

Bounds MeshRenderer::GetBounds() const {
    const Matrix4& m = GetTransform().LocalToWorld();
    // Without a mesh the bounds shrink to a point at the object's position, the matrix's
    // translation column.
    if (!_mesh) return Bounds(Vector3(m[3]), Vector3(0));
    return _mesh->LocalBounds().Transformed(m);
}

// ---- TrailRenderer ---------------------------------------------------------------------------

SNOWBOUND_REGISTER(TrailRenderer) {
    SNOWBOUND_FIELD(_time);
    SNOWBOUND_FIELD(_startWidth);
    SNOWBOUND_FIELD(_endWidth);
    SNOWBOUND_FIELD(_startColor);
    SNOWBOUND_FIELD(_endColor);
    SNOWBOUND_FIELD(_minVertexDistance);
    SNOWBOUND_FIELD(_emitting);
}

TrailRenderer::TrailRenderer() = default;

namespace {
std::vector<TrailRenderer*>& EnabledTrails() {
    static std::vector<TrailRenderer*> list = [] {
        std::vector<TrailRenderer*> l;
        l.reserve(64);
        return l;
    }();
    return list;
}
}  // namespace

// The span views the list itself, so enabling or disabling a trail while holding it can invalidate
// it.
std::span<TrailRenderer* const> TrailRenderer::SwitchedOn() { return EnabledTrails(); }

void TrailRenderer::OnEnable() {
    Renderer::OnEnable();
    auto& list = EnabledTrails();
    // The search keeps a trail from being listed twice, which would step it twice a frame.
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void TrailRenderer::OnDisable() {
    Renderer::OnDisable();
    auto& list = EnabledTrails();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

Vector3 TrailRenderer::GetPosition(int i) const {
    // Index 0 is the oldest point. In a ring of 8 with the head at 6, index 3 wraps to slot 1.
    return _points[static_cast<std::size_t>((_head + i) % MaxPoints)].position;
}

float TrailRenderer::Age(int i, double now) const {
    return static_cast<float>(now - _points[static_cast<std::size_t>((_head + i) % MaxPoints)].time);
}

void TrailRenderer::Step(double now) {
    // Expiry runs before the emitting check, so a trail that stopped emitting still shortens until
    // it is empty.
    while (_count > 0 && now - _points[static_cast<std::size_t>(_head)].time > _time) {
        _head = (_head + 1) % MaxPoints;
        --_count;
    }
    if (!_emitting) return;
    Vector3 p = GetTransform().Position();
    auto slot = [&](int i) -> Point& { return _points[static_cast<std::size_t>((_head + i) % MaxPoints)]; };
    // The newest point follows the object until it is far enough from the one before it.
    if (_count >= 2 && math::Distance(p, slot(_count - 2).position) < _minVertexDistance) {
        // With a minimum distance of 0.1 and the second newest point at x = 0, an object at 0.05
        // drags the newest point along; at 0.12 a new one is added. The dragged point keeps its
        // original time.
        slot(_count - 1).position = p;
        return;
    }
    // A full ring gives up its oldest point, so memory stays fixed and the append below has a free
    // slot.
    if (_count == MaxPoints) {
        _head = (_head + 1) % MaxPoints;
        --_count;
    }
    slot(_count) = {p, now};
    ++_count;
}

Bounds TrailRenderer::GetBounds() const {
    if (_count == 0) return Bounds(GetTransform().Position(), Vector3(0));
    Vector3 mn = GetPosition(0), mx = mn;
    for (int i = 1; i < _count; ++i) {
        mn = glm::min(mn, GetPosition(i));
        mx = glm::max(mx, GetPosition(i));
    }
    // Points lie on the trail's centre line, so the box grows by half the larger width: 0.4 and
    // 0.1 add 0.2 on each side.
    float w = std::max(_startWidth, _endWidth) * 0.5f;
    return Bounds::FromMinMax(mn - Vector3(w), mx + Vector3(w));
}

// ---- BlobShadow ------------------------------------------------------------------------------

SNOWBOUND_REGISTER(BlobShadow) {
    SNOWBOUND_FIELD(_radius);
    SNOWBOUND_FIELD(_opacity);
    SNOWBOUND_FIELD(_maxDistance);
    SNOWBOUND_FIELD(_offset);
    SNOWBOUND_FIELD(_groundLayers);
}

BlobShadow::~BlobShadow() { RenderLists::Shadows().Remove(_listIndex); }
void BlobShadow::OnEnable() { RenderLists::Shadows().Add(this, _listIndex); }
void BlobShadow::OnDisable() { RenderLists::Shadows().Remove(_listIndex); }

namespace {
// Nearest hit of a downward ray with a mesh renderer's triangles, in world units.
bool RayDownMesh(const MeshRenderer& r, const Vector3& origin, float maxDistance, float& bestT,
                 Vector3& bestNormal) {
    const Mesh* mesh = r.GetMesh();
    if (!mesh) return false;
    const Matrix4& m = r.GetTransform().LocalToWorld();
    Matrix4 inv = glm::inverse(m);
    // The ray is carried into the mesh's local space once, which spares transforming every vertex.
    // Position uses w = 1 and direction w = 0, so translation affects only the position.
    Vector3 o = Vector3(inv * Vector4(origin, 1));
    Vector3 d = Vector3(inv * Vector4(0, -1, 0, 0));
    float dLen = glm::length(d);
    if (dLen < 1e-9f) return false;
    bool hit = false;
    const auto& P = mesh->positions;
    const auto& I = mesh->indices;
    for (std::size_t i = 0; i + 2 < I.size(); i += 3) {
        const Vector3 &a = P[I[i]], &b = P[I[i + 1]], &c = P[I[i + 2]];
        Vector3 e1 = b - a, e2 = c - a;
        Vector3 h = glm::cross(d, e2);
        float det = glm::dot(e1, h);
        // A determinant near zero means the ray runs parallel to the triangle. Its sign is
        // otherwise ignored, so triangles are hit from either side.
        if (std::fabs(det) < 1e-12f) continue;
        float f = 1.0f / det;
        Vector3 s = o - a;
        float u = f * glm::dot(s, h);
        if (u < 0 || u > 1) continue;
        Vector3 q = glm::cross(s, e1);
        float v = f * glm::dot(d, q);
        // u and v are barycentric coordinates; outside these limits the ray passes beside the
        // triangle.
        if (v < 0 || u + v > 1) continue;
        float tLocal = f * glm::dot(e2, q);
        if (tLocal < 0) continue;
        float tWorld = tLocal * dLen;  // d is the world unit step carried into local space
        if (tWorld > maxDistance || tWorld >= bestT) continue;
        bestT = tWorld;
        // The inverse transpose keeps the normal perpendicular to the surface under uneven scale.
        // It is then turned upwards, whatever the triangle's winding.
        Vector3 n = glm::normalize(glm::transpose(glm::inverse(glm::mat3(m))) * glm::cross(e1, e2));
        bestNormal = n.y < 0 ? -n : n;
        hit = true;
    }
    return hit;
}
}  // namespace

bool BlobShadow::Project(Vector3& center, Vector3& normal, float& alpha) const {
    Vector3 origin = GetTransform().Position() + _offset;
    float best = _maxDistance;
    bool hit = false;
    auto& list = RenderLists::Renderers();
    for (std::size_t i = 0; i < list.Size(); ++i) {
        auto* mr = Cast<MeshRenderer>(list[i]);
        if (!mr || !_groundLayers.Contains(mr->Object().Layer())) continue;
        const Transform& t = mr->GetTransform();
        // The object's own meshes and those of its children are skipped, or it would cast its
        // shadow on itself.
        if (&t == &GetTransform() || t.IsChildOf(GetTransform())) continue;
        Bounds b = mr->GetBounds();
        // A cheap rejection before the triangle loop: the origin must lie within the box's x and z
        // extent, and the box must not start above it.
        if (origin.x < b.Min().x || origin.x > b.Max().x || origin.z < b.Min().z ||
            origin.z > b.Max().z || b.Min().y > origin.y)
            continue;
        // best serves as both limit and result, so each later mesh counts only if it is nearer.
        // The call stands left of the || so that it runs even after a hit.
        hit = RayDownMesh(*mr, origin, best, best, normal) || hit;
    }
    if (!hit) return false;
    center = origin + Vector3(0, -best, 0) + normal * 0.02f;
    // Fades with height: opacity 0.5, a hit at 1 and a limit of 4 give 0.375. A hit is always
    // nearer than the limit, so the divisor is above zero here.
    alpha = _opacity * math::Clamp01(1.0f - best / _maxDistance);
    return alpha > 0.001f;
}

// ---- Spinner ---------------------------------------------------------------------------------

SNOWBOUND_REGISTER(Spinner) { SNOWBOUND_FIELD(_degreesPerSecond); }

void Spinner::Update() {
    Vector3 e = _degreesPerSecond * Time::DeltaTime();
    // Multiplying on the right turns about the object's own axes. At 90 per second, a 0.02 second
    // frame adds 1.8.
    GetTransform().SetLocalRotation(GetTransform().LocalRotation() * math::Euler(e));
}

// ---- SceneLighting ---------------------------------------------------------------------------

SNOWBOUND_REGISTER(SceneLighting) {
    SNOWBOUND_FIELD(_sunDirection);
    SNOWBOUND_FIELD(_sunColor);
    SNOWBOUND_FIELD(_skyColor);
    SNOWBOUND_FIELD(_groundColor);
    SNOWBOUND_FIELD(_rimStrength);
    SNOWBOUND_FIELD(_fogColor);
    SNOWBOUND_FIELD(_fogStart);
    SNOWBOUND_FIELD(_fogEnd);
}

const SceneLighting& SceneLighting::Current() {
    auto& list = RenderLists::Lightings();
    // The component enabled earliest wins; when it is disabled, the next in the list takes over.
    if (!list.empty()) return *list.front();
    // Never enabled, so it does not enter the list. The list was created first and therefore
    // outlives it at exit, when its destructor searches the list.
    static SceneLighting defaults;
    return defaults;
}

// The qualified call names this class's own version, since overrides in derived classes no longer
// apply during destruction. Erasing an absent entry changes nothing.
SceneLighting::~SceneLighting() { SceneLighting::OnDisable(); }

void SceneLighting::OnEnable() {
    auto& list = RenderLists::Lightings();
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void SceneLighting::OnDisable() {
    auto& list = RenderLists::Lightings();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

}  // namespace engine

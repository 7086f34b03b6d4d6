// Meshes, materials and the components that draw: mesh renderers (with blend shapes), trails,
// blob shadows, and the per-scene lighting and fog.
//
// Meshes are named assets: the procedural primitives "box", "sphere", "icosphere", "cylinder",
// "cone", "capsule", "plane", "quad", "rounded_box", "torus" (each with normals, white vertex
// colours and blend shape 0, "dent", which pushes the +z face in), or "models/NAME" for a model
// file's parts merged into one mesh. Materials are named assets too: a file
// assets/materials/NAME.json ({"shader": "lit", "color": [r, g, b, a], "floats": {...}}) or one of
// the built-in "lit", "unlit", "particles", "ui", "world_bend". A material is shared: writing a float
// on it changes every renderer that uses it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets.h"
#include "engine/bounds.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/registry.h"

namespace engine {

struct BlendShape {
    std::string name;
    std::vector<Vector3> deltaPositions;  // per vertex, at weight 100
    std::vector<Vector3> deltaNormals;
};

class Mesh : public Asset {
public:
    static constexpr std::string_view AssetKind = "mesh";
    Mesh();
    ~Mesh() override;

    std::vector<Vector3> positions;
    std::vector<Vector3> normals;
    std::vector<Color> colors;
    std::vector<std::uint32_t> indices;  // triangles, counter-clockwise seen from outside
    std::vector<BlendShape> blendShapes;

    int VertexCount() const { return static_cast<int>(positions.size()); }
    int BlendShapeCount() const { return static_cast<int>(blendShapes.size()); }
    const Bounds& LocalBounds() const { return _bounds; }
    // After editing the arrays: recomputes the bounds and tells the renderer to upload again.
    void MarkChanged();
    // Changes with every MarkChanged; no two meshes of a process share one (never 0 or 1).
    std::uint64_t Version() const { return _version; }

    // Appends `other` carried through `m`, its vertex colours multiplied by `tint`.
    void Append(const Mesh& other, const Matrix4& m, const Color& tint = {});
    // A procedural primitive by name (see the top of this file); nullptr when unknown.
    static std::unique_ptr<Mesh> Primitive(std::string_view name);
    static std::span<const std::string_view> PrimitiveNames();

    // Called with every mesh as it is destroyed (the renderer frees its GPU copy).
    using DestroyHook = void (*)(const Mesh*);
    static void SetDestroyHook(DestroyHook hook);

private:
    Bounds _bounds;
    std::uint64_t _version;
};

enum class ShaderKind : std::uint8_t { Lit, Unlit, Particles, Ui, WorldBend };
std::span<const std::string_view> EnumNames(ShaderKind);

class Material : public Asset {
public:
    static constexpr std::string_view AssetKind = "material";
    Material() = default;
    explicit Material(ShaderKind shader, Color color = {}) : _shader(shader), _color(color) {}

    ShaderKind Shader() const { return _shader; }
    void SetShader(ShaderKind s) { _shader = s; }
    const Color& GetColor() const { return _color; }
    void SetColor(const Color& c) { _color = c; }
    // Blended (alpha) instead of opaque.
    bool Transparent() const { return _transparent || _color.a < 0.999f; }
    void SetTransparent(bool t) { _transparent = t; }

    // Named floats ("_CurvatureX", ...); 0 when never set.
    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;
    bool HasFloat(std::string_view name) const;
    // Cached slots of the two world-bend floats, read by the renderer every draw.
    Vector2 Curvature() const { return _curvature; }

private:
    ShaderKind _shader = ShaderKind::Lit;
    Color _color{};
    bool _transparent = false;
    std::vector<std::pair<std::string, float>> _floats;
    Vector2 _curvature{0, 0};
};

// What every drawing component shares: the enable flag (Component::Enabled), world bounds, and
// visibility from every enabled camera's view volume. When a renderer that was seen leaves every
// view, the components of its object get OnBecameInvisible; when it comes into some view,
// OnBecameVisible. A renderer that was never seen reports nothing on leaving (an object spawned
// out of view is not "invisible" yet), and a disabled or deactivated renderer starts over as never
// seen. The visibility pass keeps the answer every frame only for renderers whose objects take
// those reports; any other renderer is tested when asked, where it is then, against the views of
// the last pass (most renderers are never asked, so most frames test few).
class Renderer : public Component {
    SNOWBOUND_COMPONENT(Renderer, Component)
public:
    ~Renderer() override;
    // World-space axis-aligned bounds.
    virtual Bounds GetBounds() const = 0;
    // In some view of the last visibility pass (false before a pass has seen it): that pass's
    // answer when ReportsVisibility(), else tested now, where the renderer is.
    bool IsVisible() const;
    // Some component of this renderer's object takes OnBecameVisible or OnBecameInvisible: the
    // pass keeps its answer every frame.
    bool ReportsVisibility() const {
        return (Object().ComponentMoments() & (MomentBecameVisible | MomentBecameInvisible)) != 0;
    }

    Material* SharedMaterial() const { return _material; }
    void SetSharedMaterial(Material* m) { _material = m; }

    void OnEnable() override;
    void OnDisable() override;

    // Engine side: the render backend's visibility pass.
    void SetVisibleFromCameras(bool visible);
    // Engine side: what the pass's last answer rested on. While the cameras, the transform, the
    // layer and the bounds' other inputs are as they were, the answer stands and is not
    // recomputed. `bounds` 0: the bounds may change without notice (recomputed every frame).
    struct VisibilityKey {
        std::uint64_t view = 0;  // the cameras' and occluders' state; 0: no answer kept
        std::uint64_t transform = 0;
        std::uint64_t bounds = 0;
        int layer = -1;
        friend bool operator==(const VisibilityKey&, const VisibilityKey&) = default;
    };
    VisibilityKey& LastVisibilityKey() { return _visibilityKey; }
    // The world bounds the last answer was taken with (kept for a view that moved while the
    // renderer did not).
    Bounds& LastBounds() { return _lastBounds; }
    // What the world bounds rest on besides the transform, as a number that changes with it;
    // 0 when it cannot be told.
    virtual std::uint64_t BoundsVersion() const { return 0; }

protected:
    Material* _material = nullptr;
    VisibilityKey _visibilityKey;
    Bounds _lastBounds;
    bool _isVisible = false;  // kept by the pass while ReportsVisibility()
    std::uint64_t _enabledAtPass = 0;  // ViewVolumes::Passes() when last enabled
    int _listIndex = -1;
    friend class RenderLists;
};

class MeshRenderer : public Renderer {
    SNOWBOUND_COMPONENT(MeshRenderer, Renderer)
public:
    MeshRenderer();
    ~MeshRenderer() override;

    Mesh* GetMesh() const { return _mesh; }
    // Replaces the mesh drawn (blend weights are kept for shapes the new mesh has).
    void SetMesh(Mesh* mesh);
    const Color& GetColor() const { return _color; }
    // Per-renderer tint multiplied with the material colour and the vertex colours.
    void SetColor(const Color& c) { _color = c; }
    bool CastShadows() const { return _castShadows; }

    // Blend shape weights, 0..100 (clamped). Index outside the mesh's shapes: ignored.
    void SetBlendShapeWeight(int index, float weight);
    float GetBlendShapeWeight(int index) const;
    // The mesh as drawn: the shared mesh, or a private copy with the blend shapes applied.
    const Mesh* DrawnMesh() const;

    Bounds GetBounds() const override;
    std::uint64_t BoundsVersion() const override { return _mesh ? _mesh->Version() : 1; }

private:
    Mesh* _mesh = nullptr;
    Color _color{};
    bool _castShadows = true;
    std::vector<float> _blendWeights;
    mutable std::unique_ptr<Mesh> _deformed;
    mutable bool _deformDirty = false;
};

// A ribbon behind a moving object: points are dropped as it moves, each fading after `_time`
// seconds; width and colour run from the newest point (start) to the oldest (end).
class TrailRenderer : public Renderer {
    SNOWBOUND_COMPONENT(TrailRenderer, Renderer)
public:
    static constexpr int MaxPoints = 256;
    TrailRenderer();

    bool Emitting() const { return _emitting; }
    void SetEmitting(bool e) { _emitting = e; }
    void Clear() { _count = 0; _head = 0; }
    float Time() const { return _time; }
    void SetTime(float t) { _time = t; }
    int PositionCount() const { return _count; }
    // i = 0 is the oldest point.
    Vector3 GetPosition(int i) const;

    Bounds GetBounds() const override;

    // Engine side: sample the object's position (once a frame, after movement).
    void Step(double now);
    // Engine side: the trails switched on, in the order they were.
    static std::span<TrailRenderer* const> SwitchedOn();
    void OnEnable() override;
    void OnDisable() override;
    float Age(int i, double now) const;
    float StartWidth() const { return _startWidth; }
    float EndWidth() const { return _endWidth; }
    const Color& StartColor() const { return _startColor; }
    const Color& EndColor() const { return _endColor; }

private:
    struct Point {
        Vector3 position;
        double time;
    };
    float _time = 0.5f;
    float _startWidth = 0.3f;
    float _endWidth = 0.0f;
    Color _startColor{1, 1, 1, 0.8f};
    Color _endColor{1, 1, 1, 0};
    float _minVertexDistance = 0.1f;
    bool _emitting = true;
    std::array<Point, MaxPoints> _points{};
    int _head = 0;   // index of the oldest
    int _count = 0;
};

// A soft dark disc laid on the ground under the object (found with a downward ray against the
// triangles of mesh renderers on `_groundLayers`), fading with height.
class BlobShadow : public Component {
    SNOWBOUND_COMPONENT(BlobShadow, Component)
public:
    ~BlobShadow() override;
    float Radius() const { return _radius; }
    void OnEnable() override;
    void OnDisable() override;

    // Engine side: the disc's place on the ground; false when no ground is within reach.
    bool Project(Vector3& center, Vector3& normal, float& alpha) const;

private:
    float _radius = 0.5f;
    float _opacity = 0.45f;
    float _maxDistance = 10.0f;
    Vector3 _offset{0, 0, 0};
    LayerMask _groundLayers = LayerMask::Everything();
    int _listIndex = -1;
    friend class RenderLists;
};

// The scene's sun, hemisphere ambient and fog (the first enabled one is used; defaults when none).
class SceneLighting : public Component {
    SNOWBOUND_COMPONENT(SceneLighting, Component)
public:
    // The way the sunlight travels (normalised when read).
    Vector3 SunDirection() const { return math::Normalize(_sunDirection); }
    void SetSunDirection(const Vector3& d) { _sunDirection = d; }
    const Color& SunColor() const { return _sunColor; }
    const Color& SkyColor() const { return _skyColor; }        // ambient from above
    const Color& GroundColor() const { return _groundColor; }  // ambient from below
    float RimStrength() const { return _rimStrength; }
    const Color& FogColor() const { return _fogColor; }
    float FogStart() const { return _fogStart; }
    float FogEnd() const { return _fogEnd; }
    void SetFog(const Color& c, float start, float end) {
        _fogColor = c;
        _fogStart = start;
        _fogEnd = end;
    }

    ~SceneLighting() override;
    static const SceneLighting& Current();
    void OnEnable() override;
    void OnDisable() override;

private:
    Vector3 _sunDirection{-0.35f, -0.8f, 0.45f};
    Color _sunColor{0.72f, 0.68f, 0.60f, 1};
    Color _skyColor{0.52f, 0.58f, 0.70f, 1};
    Color _groundColor{0.36f, 0.35f, 0.40f, 1};
    float _rimStrength = 0.25f;
    Color _fogColor{0.86f, 0.91f, 0.97f, 1};
    float _fogStart = 25;
    float _fogEnd = 90;
};

// Turns its object about its own axes at a steady rate (scenery, the demo's orbiting trail).
class Spinner : public Component {
    SNOWBOUND_COMPONENT(Spinner, Component)
public:
    void Update() override;

private:
    Vector3 _degreesPerSecond{0, 90, 0};
};

// Opaque ground that hides what lies under it: the rectangle `_size` (x by z, local units) centred
// on `_center` in the object's local space, its surface facing local +y. A renderer whose world
// bounds lie wholly under that surface, seen through it from a camera above it, is neither drawn
// nor visible to that camera (so it reports becoming invisible, like one that left the view). The
// designer marks only ground that is drawn opaque over the whole rectangle.
class GroundOccluder : public Component {
    SNOWBOUND_COMPONENT(GroundOccluder, Component)
public:
    ~GroundOccluder() override;
    void OnEnable() override;
    void OnDisable() override;

    // Engine side: true when every point of `bounds` is hidden by some enabled ground from a
    // perspective camera at `eye` looking along `forward` with near plane `nearClip`.
    static bool HidesFromCamera(const Bounds& bounds, const Vector3& eye, const Vector3& forward, float nearClip);
    // Engine side: call once a frame before HidesFromCamera (ground may have moved); true when
    // any ground changed since the last call (moved, resized, switched on or off).
    static bool PrepareFrame();

private:
    bool Hides(const Bounds& bounds, const Vector3& eye, const Vector3& forward, float nearClip) const;
    Vector3 _center{0, 0, 0};
    Vector2 _size{10, 10};
    Matrix4 _worldToLocal{1.0f};
    // What _worldToLocal and the last answer of PrepareFrame were taken from.
    std::uint64_t _preparedStamp = 0;
    Vector3 _preparedCenter{0, 0, 0};
    Vector2 _preparedSize{0, 0};
};

// The process start-up setting that keeps glibc from returning freed memory to the kernel after
// every frame (llvmpipe would fault it back in at a high cost). The executable calls it first.
void TuneMemoryForRendering();

}  // namespace engine

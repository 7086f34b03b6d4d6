// Private to the render backend: the OpenGL 3.3 core drawing of one frame. Small moving meshes
// are transformed here and drawn merged, one run of draws per run of equal shader state; the
// others are drawn per instance from their own buffers; blob shadows, trails and each particle
// system are one run each. Every indexed draw is a chunk of 16-bit indices that the software
// driver's vertex stage takes in one pass (index_chunks.h). What a camera streams (merged
// vertices, discs, trails) goes into two buffers kept for the launch, written once per camera:
// the software driver allocates for every buffer it makes or writes and for every piece of a
// draw, so neither is done more than needed. Nothing here allocates per frame after warm-up.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/camera.h"
#include "engine/particles.h"
#include "engine/render.h"
#include "engine/render/index_chunks.h"
#include "engine/render/static_batches.h"

namespace engine {

struct FrameStats {
    int drawCalls = 0;
    int instances = 0;
    int particles = 0;
    std::int64_t triangles = 0;
};

// The part of the screen (normalised device coordinates) where the view ray points above the
// horizon, as a convex polygon of at most five x, y corners in `out`; returns the corner count
// (0 when the camera sees only the ground side).
int SkyPolygon(const Matrix4& invViewProj, const Vector3& eye, float out[10]);

class GlRenderer {
public:
    GlRenderer();
    ~GlRenderer();
    // Makes the shared buffers and vertex arrays.
    void Init();
    // Compiles the shaders, once; false with `error` set on failure. Apart from Init, so that a
    // frame that only clears (a covered first frame) does not wait for the driver's compiler.
    bool BuildPrograms(std::string& error);
    bool ProgramsBuilt() const { return _programsBuilt; }
    // Draws every enabled camera's view into the current framebuffer of `width` x `height`
    // (BuildPrograms first); with `scale` below 1, into an offscreen target of that fraction of
    // the size, then scaled up into the framebuffer (what is drawn after, the UI, is at full size),
    // or, where the UI backend composes, left to it (engine/shared/scene_image.h).
    void DrawFrame(int width, int height, double now, float scale = 1.0f);
    // A frame whose whole screen something opaque covers: cleared, nothing drawn, the same state
    // left for the UI as DrawFrame leaves.
    void ClearFrame(int width, int height);
    // A scaled-down view the UI left pending (it drew nothing this frame) scaled up over the window.
    void ScaleUpPendingView();
    // Reads the current back buffer as RGBA rows from the top.
    void ReadPixels(int width, int height, std::vector<unsigned char>& rgba);
    const FrameStats& Stats() const { return _stats; }
    void ForgetMesh(const Mesh* mesh);

private:
    struct GpuMesh {
        unsigned vao = 0, vbo = 0, ebo = 0;
        int indexCount = 0;  // the mesh's
        std::vector<IndexChunk> chunks;
        std::uint64_t version = 0;
        std::size_t vertexBytes = 0, indexBytes = 0;
        float longestEdge = 0;  // of its triangles, in mesh units
        std::uint64_t edgeVersion = 0;  // the mesh version longestEdge was measured at
        bool edgeKnown = false;
    };
    struct Instance {
        float model[16];
        float color[4];
    };
    struct Item {
        std::uint64_t key;
        const Mesh* mesh;
        const Material* material;
        const MeshRenderer* renderer;          // nullptr for a static batch
        const StaticBatches::Batch* batch;     // its world-space mesh, drawn as it is
    };
    struct Program {
        unsigned id = 0;
        int viewProj = -1, cameraPos = -1, cameraForward = -1, sunDir = -1, sunColor = -1,
            skyColor = -1, groundColor = -1, rim = -1, fogColor = -1, fogRange = -1,
            materialColor = -1, curvature = -1, top = -1, bottom = -1, corners = -1;
    };
    // A run of items of one mesh and material, drawn instance by instance, and how near its
    // nearest instance is; a run of merged items instead draws the merged chunks
    // [firstChunk, firstChunk + chunkCount).
    struct Run {
        std::uint32_t begin, end;
        float depth;
        const Program* program = nullptr;
        bool merged = false;
        std::uint32_t firstChunk = 0, chunkCount = 0;
    };
    struct Disc {
        float centerSize[4];
        float color[4];
        float axisU[3];
        float axisV[3];
    };
    // One corner of a disc's quad: the disc's data repeated at each of its four corners (drawn
    // as plain triangles: an instanced draw costs the software driver one allocation a disc).
    struct DiscVertex {
        float corner[2];
        Disc disc;
    };
    // A run of discs drawn together (the shadows, or one particle system).
    struct DiscRange {
        std::uint32_t first, count;
        bool additive;
    };
    // Where this camera's data sits in the stream buffer.
    struct StreamLayout {
        std::size_t merged = 0, discs = 0, trails = 0;
    };
    struct TrailVertex {
        float pos[3];
        float color[4];
    };

    GpuMesh& Upload(const Mesh& mesh);
    bool MakeProgram(Program& p, const char* name, const std::string& vs, const std::string& fs,
                     std::string& error);
    void DrawCamera(const Camera& cam, int width, int height, double now);
    // The steps of DrawCamera, in order.
    struct CameraView {
        const Camera& cam;
        Matrix4 viewProj;
        std::array<Plane, 6> planes;
        LayerMask mask;
    };
    void ClearBackground(const Camera& cam);
    void LeavePlainState();
    void GatherMeshes(const CameraView& view);
    void DrawMeshRuns(const CameraView& view);
    void PlanMeshRuns(const CameraView& view);
    void MergeInto(const Item& item, const Instance& instance);
    void GatherShadows(const CameraView& view);
    void GatherTrails(const CameraView& view, double now);
    void GatherParticles(const CameraView& view);
    void PushDisc(const Disc& d);
    void UploadStream();
    void DrawTrails(const CameraView& view);
    void SetFrameUniforms(const Program& p, const Camera& cam, const Matrix4& viewProj);
    void DrawDiscs(const DiscRange& range);
    // One chunk of the bound vertex array's mesh vertices (10 floats each), which start at
    // `vertexBase` bytes into the bound array buffer, and of the bound index buffer.
    void DrawChunk(const IndexChunk& chunk, std::size_t vertexBase);
    void SetInstanceAttribs(const float model[16], const float color[4]);
    GpuMesh& Record(const Mesh& mesh);
    void DrawSky(const Camera& cam);
    const Program* PixelFogProgram(std::size_t shader);
    bool BindSceneTarget(int width, int height, int fullWidth, int fullHeight);
    void DrawSceneTarget(int width, int height);
    float MaxScale(std::size_t begin, std::size_t end) const;

    Program _lit, _bend, _unlit, _disc, _simple, _sky;
    std::array<Program, 3> _pixelFog;  // per-pixel fog twins of _lit, _bend, _unlit, made when needed
    std::array<bool, 3> _pixelFogFailed{};
    unsigned _streamVbo = 0, _streamIbo = 0;
    std::size_t _streamBytes = 0, _streamIndexBytes = 0;
    StreamLayout _layout;
    unsigned _mergedVao = 0;
    unsigned _discVao = 0, _discIbo = 0;  // the index buffer: the quads of one chunk of discs
    unsigned _trailVao = 0;
    unsigned _skyVao = 0;
    // The offscreen target of a scaled-down 3D view (a texture and a depth buffer), sized when the
    // scale changes, and the program that draws it over the screen.
    unsigned _sceneFbo = 0, _sceneColor = 0, _sceneDepth = 0;
    Program _upscale;
    int _sceneWidth = 0, _sceneHeight = 0;
    bool _sceneTargetFailed = false;
    std::unordered_map<const Mesh*, GpuMesh> _meshes;
    StaticBatches _static;
    std::vector<Item> _items;
    std::vector<Run> _runs;
    std::vector<Instance> _instances;
    std::vector<float> _mergedVerts;  // position, normal, colour: 10 floats a vertex, world space
    std::vector<std::uint16_t> _mergedIndices;
    std::vector<IndexChunk> _mergedChunks;
    IndexChunker _merger, _uploader;  // of the merged meshes; of a mesh uploaded
    std::vector<DiscVertex> _discVerts;
    std::vector<DiscRange> _discRanges;  // the shadows' first, then the particle systems'
    std::vector<TrailVertex> _trailVerts;
    std::vector<unsigned char> _staging;  // the camera's stream, as UploadStream writes it
    std::vector<const Camera*> _cameras;
    FrameStats _stats;
    bool _ready = false;
    bool _programsBuilt = false;
};

}  // namespace engine

#include "engine/render/gl_renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>

#include "engine/log.h"
#include "engine/shared/gl_program.h"
#include "engine/shared/scene_image.h"
#include "engine/render/render_assets.h"
#include "engine/render/render_lists.h"
#include "engine/render/shaders.h"
#include "engine/scene_memory.h"

namespace engine {

namespace {

// World-space triangle edges longer than this (metres) get their fog per pixel.
constexpr float kVertexFogEdge = 20.0f;

// Moving meshes up to this many vertices are transformed here and drawn merged: for the small
// parts characters are made of, one merged draw costs the driver less than an instance each.
constexpr std::size_t kMergedMeshVertices = 2048;

// Sections of the stream buffer start on this boundary.
constexpr std::size_t kStreamAlign = 64;

std::size_t AlignUp(std::size_t n) { return (n + kStreamAlign - 1) / kStreamAlign * kStreamAlign; }

// The capacity a stream buffer grows to when `need` bytes do not fit in `have`.
std::size_t Grown(std::size_t have, std::size_t need) { return std::max({need, have * 2, std::size_t{256} << 10}); }

}  // namespace

// The screen (in normalised device coordinates) cut to where the view ray points up: the ray's
// height, scaled by w, is linear across the screen, so the cut is a straight line and the part
// left a convex polygon of at most five corners, written to `out` as x, y pairs.
int SkyPolygon(const Matrix4& invViewProj, const Vector3& eye, float out[10]) {
    const Vector2 screen[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    // How far the ray through each corner climbs, positive when it points above the horizon.
    float up[4];
    for (int i = 0; i < 4; ++i) {
        Vector4 f = invViewProj * Vector4(screen[i].x, screen[i].y, 1, 1);
        // A negative w would turn the ray round, so the sign is undone, as kSkyVs does with
        // sign(f.w).
        up[i] = (f.y - f.w * eye.y) * (f.w < 0 ? -1.0f : 1.0f);
    }
    int n = 0;
    // Walks the edges in order, keeping each corner that points up and adding a point where an
    // edge crosses the horizon. The outline stays in order, so it can be drawn as a fan.
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        if (up[i] >= 0) {
            out[2 * n] = screen[i].x, out[2 * n + 1] = screen[i].y;
            ++n;
        }
        if ((up[i] >= 0) != (up[j] >= 0)) {
            // One end is at or above zero and the other below, so the divisor cannot be zero. With
            // heights 3 and -1, t is 0.75: the cut lies three quarters of the way to the next
            // corner.
            const float t = up[i] / (up[i] - up[j]);
            const Vector2 p = screen[i] + (screen[j] - screen[i]) * t;
            out[2 * n] = p.x, out[2 * n + 1] = p.y;
            ++n;
        }
    }
    // Three corners above plus two cuts give the full five; a view wholly below the horizon gives
    // zero and one wholly above gives four.
    return n;
}

namespace {

void SetColor3(int loc, const Color& c) {
    // The location is -1 in programs that lack the uniform.
    if (loc >= 0) glUniform3f(loc, c.r, c.g, c.b);
}

// These numbers index kMeshDefines, the program tables in DrawMeshRuns and the twins in
// PixelFogProgram, and fill two bits of the item key. A new shader kind has to be added to each of
// them, or it falls to unlit here.
std::uint64_t ShaderOf(const Material& m) {
    switch (m.Shader()) {
        case ShaderKind::Lit: return 0;
        case ShaderKind::WorldBend: return 1;
        default: return 2;
    }
}

// Sort key, most significant first: transparency in bit 63, shader in bits 61 and 62, the
// material's address from bit 28, the mesh's address below that. The addresses are cut short, so
// two meshes can share a key; code that needs to tell them apart compares the pointers.
std::uint64_t ItemKey(bool transparent, const Material& mat, const Mesh* mesh) {
    return (static_cast<std::uint64_t>(transparent) << 63) | (ShaderOf(mat) << 61) |
           ((reinterpret_cast<std::uintptr_t>(&mat) & 0xFFFFFFFull) << 28) |
           (reinterpret_cast<std::uintptr_t>(mesh) & 0xFFFFFFFull);
}

// Discs a chunk of the disc index buffer draws: two triangles a disc.
constexpr std::uint32_t kChunkDiscs = kChunkIndices / 6;

// A mesh vertex as the mesh programs read it: position, normal, colour.
constexpr GLsizei kMeshStride = sizeof(float) * 10;
}  // namespace

GlRenderer::GlRenderer() {
    _items.reserve(4096);
    _runs.reserve(4096);
    _instances.reserve(4096);
    _mergedVerts.reserve(65536 * 10);
    _mergedIndices.reserve(65536 * 3);
    _mergedChunks.reserve(1024);
    _discVerts.reserve(4096 * 4);
    _discRanges.reserve(64);
    _trailVerts.reserve(TrailRenderer::MaxPoints * 6 * 8);
    _staging.reserve(std::size_t{1} << 20);
    _cameras.reserve(16);
}

GlRenderer::~GlRenderer() {
    if (!_ready) return;
    for (auto& [mesh, g] : _meshes) {
        glDeleteVertexArrays(1, &g.vao);
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ebo);
    }
    unsigned bufs[] = {_streamVbo, _streamIbo, _discIbo};
    glDeleteBuffers(3, bufs);
    unsigned vaos[] = {_mergedVao, _discVao, _trailVao, _skyVao};
    glDeleteVertexArrays(4, vaos);
    for (Program* p : {&_lit, &_bend, &_unlit, &_disc, &_simple, &_sky}) glDeleteProgram(p->id);
    for (Program& p : _pixelFog) glDeleteProgram(p.id);
    if (_sceneFbo) glDeleteFramebuffers(1, &_sceneFbo);
    if (_sceneColor) glDeleteTextures(1, &_sceneColor);
    if (_sceneDepth) glDeleteRenderbuffers(1, &_sceneDepth);
    glDeleteProgram(_upscale.id);
}

// Builds one program and looks up the same list of uniforms for each. Those a program does not use
// get -1, which the setters test or GL ignores. On failure `error` names the shader and carries
// the build log.
bool GlRenderer::MakeProgram(Program& p, const char* name, const std::string& vs,
                             const std::string& fs, std::string& error) {
    std::string log;
    p.id = gl::BuildProgram(vs.c_str(), fs.c_str(), log);
    if (!p.id) {
        error = std::string("shader \"") + name + "\": " + log;
        return false;
    }
    auto u = [&](const char* n) { return glGetUniformLocation(p.id, n); };
    p.viewProj = u("uViewProj");
    p.cameraPos = u("uCameraPos");
    p.cameraForward = u("uCameraForward");
    p.sunDir = u("uSunDir");
    p.sunColor = u("uSunColor");
    p.skyColor = u("uSkyColor");
    p.groundColor = u("uGroundColor");
    p.rim = u("uRim");
    p.fogColor = u("uFogColor");
    p.fogRange = u("uFogRange");
    p.materialColor = u("uMaterialColor");
    p.curvature = u("uCurvature");
    p.top = u("uTop");
    p.bottom = u("uBottom");
    p.corners = u("uCorners");
    return true;
}

bool GlRenderer::BuildPrograms(std::string& error) {
    if (_programsBuilt) return true;
    using namespace shaders;
    const std::string head = kVersionLine;
    auto mesh = [&](Program& p, const char* name, int variant) {
        const std::string defines = head + kMeshDefines[variant];
        return MakeProgram(p, name, defines + kMeshVs, defines + kMeshFs, error);
    };
    if (!mesh(_lit, "lit", 0) || !mesh(_bend, "world_bend", 1) || !mesh(_unlit, "unlit", 2) ||
        !MakeProgram(_disc, "particles", head + kDiscVs, head + kDiscFs, error) ||
        !MakeProgram(_simple, "trail", head + kSimpleVs, head + kSimpleFs, error) ||
        !MakeProgram(_sky, "sky", head + kSkyVs, head + kSkyFs, error))
        return false;
    _programsBuilt = true;
    return true;
}

void GlRenderer::Init() {
    // The stream buffers; the vertex arrays' pointers into them are set where each camera's
    // data lands (UploadStream, DrawDiscs). An index buffer is bound to nothing else (WebGL's rule).
    glGenBuffers(1, &_streamVbo);
    glGenBuffers(1, &_streamIbo);
    glGenVertexArrays(1, &_mergedVao);
    glBindVertexArray(_mergedVao);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _streamIbo);
    for (GLuint i = 0; i < 3; ++i) glEnableVertexAttribArray(i);

    glGenVertexArrays(1, &_discVao);
    glBindVertexArray(_discVao);
    glGenBuffers(1, &_discIbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _discIbo);
    for (GLuint i = 0; i < 5; ++i) glEnableVertexAttribArray(i);
    // The same for every chunk of discs: 0 1 2, 0 2 3 per quad.
    std::vector<std::uint16_t> quads(std::size_t{kChunkDiscs} * 6);
    for (std::uint32_t q = 0; q < kChunkDiscs; ++q) {
        const auto v = static_cast<std::uint16_t>(q * 4);
        const std::uint16_t quad[6] = {v, static_cast<std::uint16_t>(v + 1), static_cast<std::uint16_t>(v + 2),
                                       v, static_cast<std::uint16_t>(v + 2), static_cast<std::uint16_t>(v + 3)};
        std::copy(quad, quad + 6, quads.begin() + static_cast<std::ptrdiff_t>(q * 6));
    }
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads.size() * sizeof(std::uint16_t)), quads.data(),
                 GL_STATIC_DRAW);

    glGenVertexArrays(1, &_trailVao);
    glBindVertexArray(_trailVao);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);

    glGenVertexArrays(1, &_skyVao);
    glBindVertexArray(0);
    _ready = true;
}

// The table is keyed by address. If a mesh were freed without this, a new one at the same address
// with the same version would be drawn from the old buffers. A mesh that was not uploaded is
// ignored.
void GlRenderer::ForgetMesh(const Mesh* mesh) {
    auto it = _meshes.find(mesh);
    if (it == _meshes.end()) return;
    glDeleteVertexArrays(1, &it->second.vao);
    glDeleteBuffers(1, &it->second.vbo);
    glDeleteBuffers(1, &it->second.ebo);
    _meshes.erase(it);
}

GlRenderer::GpuMesh& GlRenderer::Upload(const Mesh& mesh) {
    auto found = _meshes.find(&mesh);
    if (found != _meshes.end() && found->second.vao && found->second.version == mesh.Version())
        return found->second;
    // A mesh drawn for the first time (a new copy's deformed mesh, say): its record and GL objects
    // are set up in scene memory.
    std::optional<ScopedSceneMemory> newMesh;
    if (found == _meshes.end() || !found->second.vao) newMesh.emplace();
    GpuMesh& g = found != _meshes.end() ? found->second : _meshes[&mesh];
    if (!g.vao) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ebo);
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
        // The pointers are set per chunk (DrawChunk); the instance data are current values.
        for (GLuint i = 0; i < 3; ++i) glEnableVertexAttribArray(i);
    } else {
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    }
    // Interleaved and chunked into scratch buffers kept for the launch.
    static std::vector<float> scratch;
    static std::vector<std::uint16_t> indexScratch;
    scratch.clear();
    _uploader.Start(indexScratch, g.chunks);
    const std::size_t n = mesh.positions.size();
    const std::size_t usable = mesh.indices.empty() ? 0 : n;
    _uploader.Append(mesh.indices, usable, [&](std::size_t i) {
        const Vector3& p = mesh.positions[i];
        const Vector3 nr = i < mesh.normals.size() ? mesh.normals[i] : Vector3(0, 1, 0);
        const Color c = i < mesh.colors.size() ? mesh.colors[i] : Color{};
        const float v[10] = {p.x, p.y, p.z, nr.x, nr.y, nr.z, c.r, c.g, c.b, c.a};
        scratch.insert(scratch.end(), v, v + 10);
    });
    const std::size_t vbytes = scratch.size() * sizeof(float);
    const std::size_t ibytes = indexScratch.size() * sizeof(std::uint16_t);
    if (vbytes > g.vertexBytes) {
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vbytes), scratch.data(), GL_DYNAMIC_DRAW);
        g.vertexBytes = vbytes;
    } else if (vbytes) {
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vbytes), scratch.data());
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
    if (ibytes > g.indexBytes) {
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(ibytes), indexScratch.data(), GL_DYNAMIC_DRAW);
        g.indexBytes = ibytes;
    } else if (ibytes) {
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(ibytes), indexScratch.data());
    }
    g.indexCount = static_cast<int>(mesh.indices.size());
    g.version = mesh.Version();
    return g;
}

// The mesh's record with its longest edge measured for its current version (no GL work: a
// merged mesh never needs a buffer of its own).
GlRenderer::GpuMesh& GlRenderer::Record(const Mesh& mesh) {
    auto found = _meshes.find(&mesh);
    if (found == _meshes.end()) {
        ScopedSceneMemory newMesh;
        found = _meshes.emplace(&mesh, GpuMesh{}).first;
    }
    GpuMesh& g = found->second;
    if (g.edgeKnown && g.edgeVersion == mesh.Version()) return g;
    float longest = 0;
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const Vector3 &a = mesh.positions[mesh.indices[t]], &b = mesh.positions[mesh.indices[t + 1]],
                      &c = mesh.positions[mesh.indices[t + 2]];
        longest = std::max({longest, math::Dot(b - a, b - a), math::Dot(c - b, c - b), math::Dot(a - c, a - c)});
    }
    g.longestEdge = std::sqrt(longest);
    g.edgeVersion = mesh.Version();
    g.edgeKnown = true;
    return g;
}

namespace {
// An orthographic view taller than designed (a phone held upright) sees the world this many times
// further from its lower edge to its top; 1 for every other view. The world's bend grows with
// the square of the distance ahead and would drop the far track out of sight, so it is eased by
// the square of the stretch, and the fog is pushed back by the stretch: the view's top edge bends
// and fades as the designed one's does.
float TallViewStretch(const Camera& cam) {
    if (!cam.Orthographic()) return 1;
    const float designed = cam.OrthographicSize(), shown = cam.EffectiveOrthographicSize();
    if (!(shown > designed) || !(designed > 0)) return 1;
    return shown / designed;
}
}  // namespace

void GlRenderer::SetFrameUniforms(const Program& p, const Camera& cam, const Matrix4& viewProj) {
    glUseProgram(p.id);
    glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, &viewProj[0][0]);
    const SceneLighting& L = SceneLighting::Current();
    Vector3 camPos = cam.GetTransform().Position(), fwd = cam.GetTransform().Forward();
    if (p.cameraPos >= 0) glUniform3f(p.cameraPos, camPos.x, camPos.y, camPos.z);
    if (p.cameraForward >= 0) glUniform3f(p.cameraForward, fwd.x, fwd.y, fwd.z);
    Vector3 sun = L.SunDirection();
    if (p.sunDir >= 0) glUniform3f(p.sunDir, sun.x, sun.y, sun.z);
    SetColor3(p.sunColor, L.SunColor());
    SetColor3(p.skyColor, L.SkyColor());
    SetColor3(p.groundColor, L.GroundColor());
    if (p.rim >= 0) glUniform1f(p.rim, L.RimStrength());
    SetColor3(p.fogColor, L.FogColor());
    if (p.fogRange >= 0) {
        const float stretch = TallViewStretch(cam);
        glUniform2f(p.fogRange, L.FogStart() * stretch, std::max(L.FogEnd(), L.FogStart() + 1e-3f) * stretch);
    }
}

void GlRenderer::DrawFrame(int width, int height, double now, float scale) {
    _stats = {};
    // Cameras in increasing depth, equal depths in list order. Inserted in place: std::stable_sort
    // would take a heap buffer every frame.
    _cameras.clear();
    auto shallower = [](const Camera* a, const Camera* b) { return a->Depth() < b->Depth(); };
    for (Camera* c : RenderLists::Cameras())
        if (c->IsActiveAndEnabled())
            _cameras.insert(std::upper_bound(_cameras.begin(), _cameras.end(), c, shallower), c);
    int w = width, h = height;
    bool scaled = false;
    if (scale < 0.999f && !_cameras.empty()) {
        const int sw = std::max(1, static_cast<int>(std::lround(static_cast<float>(width) * scale)));
        const int sh = std::max(1, static_cast<int>(std::lround(static_cast<float>(height) * scale)));
        scaled = BindSceneTarget(sw, sh, width, height);
        if (scaled) w = sw, h = sh;
    }
    glViewport(0, 0, w, h);
    glDepthMask(GL_TRUE);
    if (_cameras.empty()) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    if (!_cameras.empty())
        _static.Update(_cameras.front()->GetTransform().Position(), _cameras.front()->GetTransform().Forward());
    for (const Camera* c : _cameras) DrawCamera(*c, w, h, now);
    scene_image::View& view = scene_image::Current();
    view = {};
    if (scaled && scene_image::HasComposer()) {
        // The UI lays it over the window with itself (engine/shared/scene_image.h).
        view = {true, _sceneColor, width, height};
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, width, height);
    } else if (scaled) {
        DrawSceneTarget(width, height);
    }
    LeavePlainState();
}

void GlRenderer::ScaleUpPendingView() {
    scene_image::View& view = scene_image::Current();
    if (!view.pending) return;
    view.pending = false;
    DrawSceneTarget(view.width, view.height);
    LeavePlainState();
}

// The scaled-down 3D view over the window's framebuffer (filtered, or at exactly half size doubled
// pixel for pixel); its depth stays behind (the UI drawn next does not test it).
void GlRenderer::DrawSceneTarget(int width, int height) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glUseProgram(_upscale.id);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, _sceneColor);
    glBindVertexArray(_skyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindTexture(GL_TEXTURE_2D, 0);
    ++_stats.drawCalls;
}

// The offscreen colour and depth of a scaled 3D view bound for drawing, (re)sized to `width` x
// `height` (of a screen of `fullWidth` x `fullHeight`); false (and full size from then on) where
// the driver cannot make it.
bool GlRenderer::BindSceneTarget(int width, int height, int fullWidth, int fullHeight) {
    if (_sceneTargetFailed) return false;
    auto fail = [this](const std::string& why) {
        Log::Warning("render: no offscreen target for a scaled 3D view (" + why + "); drawing it at full size");
        _sceneTargetFailed = true;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return false;
    };
    if (!_sceneFbo) {
        std::string error;
        if (!MakeProgram(_upscale, "upscale", std::string(shaders::kVersionLine) + shaders::kUpscaleVs,
                         std::string(shaders::kVersionLine) + shaders::kUpscaleFs, error))
            return fail(error);
        glUseProgram(_upscale.id);
        glUniform1i(glGetUniformLocation(_upscale.id, "uImage"), 0);
        glGenFramebuffers(1, &_sceneFbo);
        glGenTextures(1, &_sceneColor);
        glGenRenderbuffers(1, &_sceneDepth);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, _sceneFbo);
    if (width != _sceneWidth || height != _sceneHeight) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, _sceneColor);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // Exactly half the size is doubled pixel for pixel: sharp, and the software driver's
        // cheapest upscale (half the cost of a filtered one); any other size is filtered.
        const GLint filter = width * 2 == fullWidth && height * 2 == fullHeight ? GL_NEAREST : GL_LINEAR;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindRenderbuffer(GL_RENDERBUFFER, _sceneDepth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _sceneColor, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _sceneDepth);
        _sceneWidth = width, _sceneHeight = height;
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return fail("incomplete");
    }
    return true;
}

void GlRenderer::ClearFrame(int width, int height) {
    _stats = {};
    scene_image::Current() = {};
    glViewport(0, 0, width, height);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    LeavePlainState();
}

// Leaves a plain state for the UI drawn after the 3D scene.
void GlRenderer::LeavePlainState() {
    glBindVertexArray(0);
    glUseProgram(0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void GlRenderer::DrawDiscs(const DiscRange& range) {
    if (range.count == 0) return;
    glBlendFunc(GL_SRC_ALPHA, range.additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(_discVao);
    glBindBuffer(GL_ARRAY_BUFFER, _streamVbo);
    const GLsizei stride = sizeof(DiscVertex);
    const int sizes[] = {2, 4, 4, 3, 3};
    const std::size_t offs[] = {offsetof(DiscVertex, corner), offsetof(DiscVertex, disc.centerSize),
                                offsetof(DiscVertex, disc.color), offsetof(DiscVertex, disc.axisU),
                                offsetof(DiscVertex, disc.axisV)};
    // In chunks of discs, each read by the same indices from its own first vertex.
    for (std::uint32_t done = 0; done < range.count; done += kChunkDiscs) {
        const std::uint32_t discs = std::min(kChunkDiscs, range.count - done);
        const std::size_t base = _layout.discs + std::size_t{range.first + done} * 4 * sizeof(DiscVertex);
        for (GLuint i = 0; i < 5; ++i)
            glVertexAttribPointer(i, sizes[i], GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(base + offs[i]));
        glDrawRangeElements(GL_TRIANGLES, 0, discs * 4 - 1, static_cast<GLsizei>(discs * 6), GL_UNSIGNED_SHORT, nullptr);
        ++_stats.drawCalls;
    }
}

void GlRenderer::DrawChunk(const IndexChunk& chunk, std::size_t vertexBase) {
    const std::size_t at = vertexBase + std::size_t{chunk.firstVertex} * kMeshStride;
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kMeshStride, reinterpret_cast<const void*>(at));
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, kMeshStride, reinterpret_cast<const void*>(at + sizeof(float) * 3));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, kMeshStride, reinterpret_cast<const void*>(at + sizeof(float) * 6));
    glDrawRangeElements(GL_TRIANGLES, 0, chunk.vertexCount - 1, static_cast<GLsizei>(chunk.indexCount),
                        GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(std::size_t{chunk.firstIndex} * 2));
    ++_stats.drawCalls;
}

// An instance's model matrix (by columns) and colour, as the mesh programs' per-instance
// attributes: current values, not arrays (an array read per instance would cost the driver its
// one-pass draws).
void GlRenderer::SetInstanceAttribs(const float model[16], const float color[4]) {
    for (GLuint c = 0; c < 4; ++c) glVertexAttrib4fv(3 + c, model + 4 * c);
    glVertexAttrib4fv(7, color);
}

// The quad of a disc, as the two triangles its instanced draw had: corners in the same order.
void GlRenderer::PushDisc(const Disc& d) {
    const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    for (const auto& c : corners) _discVerts.push_back({{c[0], c[1]}, d});
}

// Writes this camera's streamed data into the stream buffers: one write of the vertices and one
// of the indices, in buffers that grow during warm-up and are then reused.
void GlRenderer::UploadStream() {
    const std::size_t mergedBytes = _mergedVerts.size() * sizeof(float);
    const std::size_t discBytes = _discVerts.size() * sizeof(DiscVertex);
    const std::size_t trailBytes = _trailVerts.size() * sizeof(TrailVertex);
    _layout.merged = 0;
    _layout.discs = _layout.merged + AlignUp(mergedBytes);
    _layout.trails = _layout.discs + AlignUp(discBytes);
    const std::size_t total = _layout.trails + trailBytes;
    glBindBuffer(GL_ARRAY_BUFFER, _streamVbo);
    if (total > _streamBytes) {
        _streamBytes = Grown(_streamBytes, total);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_streamBytes), nullptr, GL_STREAM_DRAW);
    }
    // Gathered into one write: the driver allocates for every write, whatever its size.
    if (_staging.size() < total) _staging.resize(total);
    auto put = [this](std::size_t at, std::size_t bytes, const void* data) {
        if (bytes) std::memcpy(_staging.data() + at, data, bytes);
    };
    put(_layout.merged, mergedBytes, _mergedVerts.data());
    put(_layout.discs, discBytes, _discVerts.data());
    put(_layout.trails, trailBytes, _trailVerts.data());
    if (total) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(total), _staging.data());

    if (!_mergedIndices.empty()) {
        glBindVertexArray(_mergedVao);
        const std::size_t indexBytes = _mergedIndices.size() * sizeof(std::uint16_t);
        if (indexBytes > _streamIndexBytes) {
            _streamIndexBytes = Grown(_streamIndexBytes, indexBytes);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(_streamIndexBytes), nullptr, GL_STREAM_DRAW);
        }
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(indexBytes), _mergedIndices.data());
    }
    if (trailBytes) {
        glBindVertexArray(_trailVao);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(TrailVertex), reinterpret_cast<const void*>(_layout.trails));
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(TrailVertex),
                              reinterpret_cast<const void*>(_layout.trails + offsetof(TrailVertex, color)));
    }
}

void GlRenderer::DrawSky(const Camera& cam) {
    glEnable(GL_DEPTH_TEST);
    // The sky's vertices have z equal to w, exactly the cleared far depth. Less-or-equal lets them
    // through there, where a strict less would reject the whole sky.
    glDepthFunc(GL_LEQUAL);
    // The sky only fills in colour; the depth stays as the meshes left it.
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glUseProgram(_sky.id);
    const Color &t = cam.SkyTopColor(), &h = cam.SkyHorizonColor();
    glUniform4f(_sky.top, t.r, t.g, t.b, 1);
    glUniform4f(_sky.bottom, h.r, h.g, h.b, 1);
    // The same inverse serves SkyPolygon here and kSkyVs below, so both find the horizon in the
    // same place.
    Matrix4 inv = glm::inverse(cam.ViewProjectionMatrix());
    Vector3 cp = cam.GetTransform().Position();
    float corners[10];
    const int n = SkyPolygon(inv, cp, corners);
    if (n < 3) return;  // looking wholly below the horizon
    glUniformMatrix4fv(_sky.viewProj, 1, GL_FALSE, &inv[0][0]);
    glUniform3f(_sky.cameraPos, cp.x, cp.y, cp.z);
    // Uploads only the n corners in use; the fan below reads no others.
    glUniform2fv(_sky.corners, n, corners);
    glBindVertexArray(_skyVao);
    glDrawArrays(GL_TRIANGLE_FAN, 0, n);
    ++_stats.drawCalls;
}

void GlRenderer::DrawCamera(const Camera& cam, int width, int height, double now) {
    (void)width;
    (void)height;
    ClearBackground(cam);
    CameraView view{cam, cam.ViewProjectionMatrix(), {}, cam.CullingMask()};
    cam.CalculateFrustumPlanes(view.planes);
    GatherMeshes(view);
    PlanMeshRuns(view);
    _discVerts.clear();
    _discRanges.clear();
    GatherShadows(view);
    GatherTrails(view, now);
    GatherParticles(view);
    UploadStream();

    DrawMeshRuns(view);
    if (cam.ClearFlags() == CameraClearFlags::Gradient) DrawSky(cam);

    // Transparent extras: shadows on the ground, trails, particles. Depth-tested, not written.
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glUseProgram(_disc.id);
    glUniformMatrix4fv(_disc.viewProj, 1, GL_FALSE, &view.viewProj[0][0]);

    // The shadows' range comes first; they sit on the ground, drawn a little nearer than it.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1, -1);
    DrawDiscs(_discRanges.front());
    glDisable(GL_POLYGON_OFFSET_FILL);
    DrawTrails(view);
    glUseProgram(_disc.id);
    for (std::size_t i = 1; i < _discRanges.size(); ++i) {
        DrawDiscs(_discRanges[i]);
        _stats.particles += static_cast<int>(_discRanges[i].count);
    }
    glDepthMask(GL_TRUE);
}

void GlRenderer::ClearBackground(const Camera& cam) {
    // Background.
    switch (cam.ClearFlags()) {
        case CameraClearFlags::SolidColor: {
            const Color& b = cam.BackgroundColor();
            glClearColor(b.r, b.g, b.b, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            break;
        }
        case CameraClearFlags::Gradient: {
            // The sky is drawn after the opaque meshes, only where they left the far depth and
            // only above the horizon; below it the gradient is the horizon colour cleared here.
            const Color& h = cam.SkyHorizonColor();
            glClearColor(h.r, h.g, h.b, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            break;
        }
        case CameraClearFlags::Depth:
            // The colours of earlier cameras stay, and with the depth gone this camera's meshes
            // draw over them.
            glClear(GL_DEPTH_BUFFER_BIT);
            break;
        // Keeps the depth as well, so what earlier cameras drew can still hide this camera's
        // meshes.
        case CameraClearFlags::Nothing:
            break;
    }
}

// What this camera sees, sorted by shader, material and mesh, with each item's instance data.
void GlRenderer::GatherMeshes(const CameraView& view) {
    const Camera& cam = view.cam;
    const std::array<Plane, 6>& planes = view.planes;
    const LayerMask mask = view.mask;
    const Vector3 camEye = cam.GetTransform().Position(), camForward = cam.GetTransform().Forward();
    const bool groundTest = !cam.Orthographic();

    _items.clear();
    auto& renderers = RenderLists::Renderers();
    for (std::size_t i = 0; i < renderers.Size(); ++i) {
        auto* mr = Cast<MeshRenderer>(renderers[i]);
        if (!mr || !mr->GetMesh() || !mask.Contains(mr->Object().Layer())) continue;
        const Bounds bounds = mr->GetBounds();
        if (!Camera::TestPlanesAABB(planes, bounds)) continue;
        // Wholly under opaque ground: hidden (the visibility pass says the same).
        if (groundTest && GroundOccluder::HidesFromCamera(bounds, camEye, camForward, cam.NearClipPlane())) continue;
        if (_static.Batched(mr)) continue;  // drawn with its batch below
        const Material* mat = mr->SharedMaterial() ? mr->SharedMaterial() : &DefaultMaterial();
        bool transparent = mat->Transparent() || mr->GetColor().a < 0.999f;
        _items.push_back({ItemKey(transparent, *mat, mr->DrawnMesh()), mr->DrawnMesh(), mat, mr, nullptr});
    }
    for (const StaticBatches::Batch& b : _static.Batches()) {
        if (!b.valid || !mask.Contains(b.layer) || !Camera::TestPlanesAABB(planes, b.bounds)) continue;
        if (groundTest && GroundOccluder::HidesFromCamera(b.bounds, camEye, camForward, cam.NearClipPlane())) continue;
        _items.push_back({ItemKey(false, *b.material, b.mesh.get()), b.mesh.get(), b.material, nullptr, &b});
    }
    std::sort(_items.begin(), _items.end(), [](const Item& a, const Item& b) {
        if (a.key != b.key) return a.key < b.key;
        if (a.material != b.material) return a.material < b.material;
        return a.mesh < b.mesh;
    });
    _instances.resize(_items.size());
    for (std::size_t i = 0; i < _items.size(); ++i) {
        static const Matrix4 identity(1.0f);
        static const Color white{};
        const MeshRenderer* r = _items[i].renderer;
        const Matrix4& m = r ? r->GetTransform().LocalToWorld() : identity;
        std::memcpy(_instances[i].model, &m[0][0], sizeof(float) * 16);
        const Color& c = r ? r->GetColor() : white;
        _instances[i].color[0] = c.r, _instances[i].color[1] = c.g, _instances[i].color[2] = c.b,
        _instances[i].color[3] = c.a;
    }
}

// The per-pixel fog twin of a mesh program, made the first time a mesh needs it; the per-vertex
// program when it cannot be made (the difference is slight).
const GlRenderer::Program* GlRenderer::PixelFogProgram(std::size_t shader) {
    static const char* const names[3] = {"lit (pixel fog)", "world_bend (pixel fog)", "unlit (pixel fog)"};
    Program& p = _pixelFog[shader];
    if (!p.id && !_pixelFogFailed[shader]) {
        const std::string head =
            std::string(shaders::kVersionLine) + "#define PIXEL_FOG\n" + shaders::kMeshDefines[shader];
        std::string error;
        if (!MakeProgram(p, names[shader], head + shaders::kMeshVs, head + shaders::kMeshFs, error)) {
            Log::Warning("render: " + error);
            _pixelFogFailed[shader] = true;
        }
    }
    const Program* fallback[3] = {&_lit, &_bend, &_unlit};
    return p.id ? &p : fallback[shader];
}

// The runs of this camera's items: opaque ones sorted nearest first, so llvmpipe's early depth
// test skips the shading of what they hide (the ground under the characters), transparent ones
// last in their order. Small moving meshes are transformed into the merged vertices, and
// neighbouring merged runs of the same program, curvature and blending become one run.
void GlRenderer::PlanMeshRuns(const CameraView& view) {
    const Camera& cam = view.cam;
    const Vector3 eye = cam.GetTransform().Position(), ahead = cam.GetTransform().Forward();
    _runs.clear();
    _mergedVerts.clear();
    _merger.Start(_mergedIndices, _mergedChunks);
    std::size_t opaqueRuns = 0;
    for (std::size_t i = 0; i < _items.size();) {
        std::size_t j = i + 1;
        while (j < _items.size() && _items[j].material == _items[i].material && _items[j].mesh == _items[i].mesh &&
               (_items[j].key >> 63) == (_items[i].key >> 63))
            ++j;
        float depth = 0;
        if ((_items[i].key >> 63) == 0) {
            depth = std::numeric_limits<float>::max();
            for (std::size_t k = i; k < j; ++k) {
                const Item& item = _items[k];
                const Bounds b = item.renderer ? item.renderer->GetBounds() : item.batch->bounds;
                depth = std::min(depth, math::Dot(b.center - eye, ahead));
            }
            ++opaqueRuns;
        }
        Run run;
        run.begin = static_cast<std::uint32_t>(i);
        run.end = static_cast<std::uint32_t>(j);
        run.depth = depth;
        _runs.push_back(run);
        i = j;
    }
    std::sort(_runs.begin(), _runs.begin() + static_cast<std::ptrdiff_t>(opaqueRuns),
              [](const Run& a, const Run& b) { return a.depth < b.depth; });

    const Program* programs[3] = {&_lit, &_bend, &_unlit};
    std::size_t kept = 0;
    for (std::size_t r = 0; r < _runs.size(); ++r) {
        Run run = _runs[r];
        const Item& it = _items[run.begin];
        const std::size_t shader = (it.key >> 61) & 3;
        const Program* p = programs[shader];
        if (Record(*it.mesh).longestEdge * MaxScale(run.begin, run.end) > kVertexFogEdge) p = PixelFogProgram(shader);
        run.program = p;
        run.merged = it.renderer && it.mesh->positions.size() <= kMergedMeshVertices;
        bool sameState = false;
        if (kept > 0) {
            const Run& last = _runs[kept - 1];
            const Item& prev = _items[last.begin];
            sameState = last.merged && run.merged && last.program == run.program && (prev.key >> 63) == (it.key >> 63) &&
                        (p->curvature < 0 || prev.material->Curvature() == it.material->Curvature());
        }
        if (run.merged) {
            if (!sameState) _merger.Break();  // its chunks are drawn with this run's state
            run.firstChunk = static_cast<std::uint32_t>(_mergedChunks.size());
            for (std::uint32_t k = run.begin; k < run.end; ++k) MergeInto(_items[k], _instances[k]);
        }
        if (sameState) {
            Run& last = _runs[kept - 1];
            last.chunkCount = static_cast<std::uint32_t>(_mergedChunks.size()) - last.firstChunk;
            _stats.instances += static_cast<int>(run.end - run.begin);
            continue;
        }
        run.chunkCount = static_cast<std::uint32_t>(_mergedChunks.size()) - run.firstChunk;
        _runs[kept++] = run;
        _stats.instances += static_cast<int>(run.end - run.begin);
    }
    _runs.resize(kept);
}

// The item's mesh in world space, appended to the merged vertices as the mesh program would
// have placed and coloured it (the program then sees identity instance data).
void GlRenderer::MergeInto(const Item& item, const Instance& instance) {
    const Mesh& mesh = *item.mesh;
    const float* m = instance.model;
    const float* ic = instance.color;
    const Color& mc = item.material->GetColor();
    _merger.Append(mesh.indices, mesh.positions.size(), [&](std::size_t i) {
        const Vector3& p = mesh.positions[i];
        const Vector3 nr = i < mesh.normals.size() ? mesh.normals[i] : Vector3(0, 1, 0);
        const Color c = i < mesh.colors.size() ? mesh.colors[i] : Color{};
        float v[10];
        for (int r = 0; r < 3; ++r) {
            v[r] = m[r] * p.x + m[4 + r] * p.y + m[8 + r] * p.z + m[12 + r];
            v[3 + r] = m[r] * nr.x + m[4 + r] * nr.y + m[8 + r] * nr.z;
        }
        v[6] = c.r * ic[0] * mc.r, v[7] = c.g * ic[1] * mc.g, v[8] = c.b * ic[2] * mc.b, v[9] = c.a * ic[3] * mc.a;
        _mergedVerts.insert(_mergedVerts.end(), v, v + 10);
    });
    _stats.triangles += static_cast<std::int64_t>(mesh.indices.size() / 3);
}

// Long on purpose: the GL state of one pass over the runs, set once and in drawing order.
void GlRenderer::DrawMeshRuns(const CameraView& view) {
    const Camera& cam = view.cam;
    const Matrix4& viewProj = view.viewProj;
    const float stretch = TallViewStretch(cam), bendScale = 1 / (stretch * stretch);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    // The view mirrors z (the camera looks along +z with +x on the right), so outward faces
    // arrive clockwise on screen.
    glFrontFace(GL_CW);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    // Merged runs' vertices are in world space already: they see the identity instance.
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    static const float white[4] = {1, 1, 1, 1};
    SetInstanceAttribs(identity, white);
    bool identitySet = true;

    const Program* current = nullptr;
    bool blending = false;
    for (const Run& run : _runs) {
        const Item& it = _items[run.begin];
        bool transparent = (it.key >> 63) != 0;
        if (transparent && !blending) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
            blending = true;
        }
        const Program* p = run.program;
        if (p != current) {
            SetFrameUniforms(*p, cam, viewProj);
            current = p;
        }
        if (p->curvature >= 0) {
            Vector2 cv = it.material->Curvature();
            glUniform2f(p->curvature, cv.x * bendScale, cv.y * bendScale);
        }
        if (run.merged) {
            glUniform4f(p->materialColor, 1, 1, 1, 1);
            if (!identitySet) SetInstanceAttribs(identity, white);
            identitySet = true;
            glBindVertexArray(_mergedVao);
            glBindBuffer(GL_ARRAY_BUFFER, _streamVbo);
            for (std::uint32_t c = run.firstChunk; c < run.firstChunk + run.chunkCount; ++c)
                DrawChunk(_mergedChunks[c], _layout.merged);
            continue;
        }
        GpuMesh& g = Upload(*it.mesh);
        const Color& mc = it.material->GetColor();
        glUniform4f(p->materialColor, mc.r, mc.g, mc.b, mc.a);
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        for (std::uint32_t k = run.begin; k < run.end; ++k) {
            SetInstanceAttribs(_instances[k].model, _instances[k].color);
            for (const IndexChunk& chunk : g.chunks) DrawChunk(chunk, 0);
        }
        identitySet = false;
        const std::size_t count = run.end - run.begin;
        _stats.triangles += static_cast<std::int64_t>(g.indexCount / 3) * static_cast<std::int64_t>(count);
    }
}

// The largest axis scale among the instances [begin, end) (their model matrices' columns).
float GlRenderer::MaxScale(std::size_t begin, std::size_t end) const {
    // Works on squared column lengths and takes one root at the end: columns of length 2, 3 and 1
    // give 9, then 3. The range indexes _instances, so GatherMeshes has to have filled it for this
    // camera.
    float most = 0;
    for (std::size_t k = begin; k < end; ++k) {
        const float* m = _instances[k].model;
        for (int c = 0; c < 3; ++c)
            most = std::max(most, m[4 * c] * m[4 * c] + m[4 * c + 1] * m[4 * c + 1] + m[4 * c + 2] * m[4 * c + 2]);
    }
    return std::sqrt(most);
}

// Blob shadows on the ground: the first disc range, drawn in one call.
void GlRenderer::GatherShadows(const CameraView& view) {
    const LayerMask mask = view.mask;
    const auto first = static_cast<std::uint32_t>(_discVerts.size() / 4);
    auto& shadows = RenderLists::Shadows();
    for (std::size_t i = 0; i < shadows.Size(); ++i) {
        BlobShadow* s = shadows[i];
        if (!s || !mask.Contains(s->Object().Layer())) continue;
        Vector3 c, n;
        float alpha;
        if (!s->Project(c, n, alpha)) continue;
        Vector3 u = math::Normalize(math::Cross(n, std::fabs(n.z) < 0.9f ? Vector3(0, 0, 1) : Vector3(1, 0, 0)));
        Vector3 v = math::Cross(n, u);
        PushDisc({{c.x, c.y, c.z, s->Radius() * 2}, {0, 0, 0, alpha}, {u.x, u.y, u.z}, {v.x, v.y, v.z}});
    }
    _discRanges.push_back({first, static_cast<std::uint32_t>(_discVerts.size() / 4) - first, false});
}

// Trails: camera-facing ribbons, all in one draw.
void GlRenderer::GatherTrails(const CameraView& view, double now) {
    const Camera& cam = view.cam;
    const std::array<Plane, 6>& planes = view.planes;
    const LayerMask mask = view.mask;
    auto& renderers = RenderLists::Renderers();
    _trailVerts.clear();
    Vector3 camPos = cam.GetTransform().Position();
    for (std::size_t i = 0; i < renderers.Size(); ++i) {
        auto* tr = Cast<TrailRenderer>(renderers[i]);
        if (!tr || tr->PositionCount() < 2 || !mask.Contains(tr->Object().Layer())) continue;
        if (!Camera::TestPlanesAABB(planes, tr->GetBounds())) continue;
        const int n = tr->PositionCount();
        Vector3 prevL(0), prevR(0);
        Color prevC;
        for (int k = n - 1; k >= 0; --k) {  // newest first: start width and colour
            float f = tr->Time() > 0 ? math::Clamp01(tr->Age(k, now) / tr->Time()) : 1.0f;
            float w = math::LerpUnclamped(tr->StartWidth(), tr->EndWidth(), f) * 0.5f;
            Color c = Color::Lerp(tr->StartColor(), tr->EndColor(), f);
            Vector3 p = tr->GetPosition(k);
            Vector3 along = k > 0 ? p - tr->GetPosition(k - 1) : tr->GetPosition(k + 1) - p;
            if (k == n - 1 && n >= 2) along = p - tr->GetPosition(k - 1);
            Vector3 side = math::Normalize(math::Cross(along, camPos - p)) * w;
            Vector3 L = p - side, R = p + side;
            if (k != n - 1) {
                const TrailVertex q[6] = {{{prevL.x, prevL.y, prevL.z}, {prevC.r, prevC.g, prevC.b, prevC.a}},
                                          {{prevR.x, prevR.y, prevR.z}, {prevC.r, prevC.g, prevC.b, prevC.a}},
                                          {{R.x, R.y, R.z}, {c.r, c.g, c.b, c.a}},
                                          {{prevL.x, prevL.y, prevL.z}, {prevC.r, prevC.g, prevC.b, prevC.a}},
                                          {{R.x, R.y, R.z}, {c.r, c.g, c.b, c.a}},
                                          {{L.x, L.y, L.z}, {c.r, c.g, c.b, c.a}}};
                _trailVerts.insert(_trailVerts.end(), q, q + 6);
            }
            prevL = L, prevR = R, prevC = c;
        }
    }
}

void GlRenderer::DrawTrails(const CameraView& view) {
    if (_trailVerts.empty()) return;
    glUseProgram(_simple.id);
    glUniformMatrix4fv(_simple.viewProj, 1, GL_FALSE, &view.viewProj[0][0]);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(_trailVao);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(_trailVerts.size()));
    ++_stats.drawCalls;
}

// Particles: a disc range per system, facing the camera.
void GlRenderer::GatherParticles(const CameraView& view) {
    const Camera& cam = view.cam;
    const std::array<Plane, 6>& planes = view.planes;
    const LayerMask mask = view.mask;
    Vector3 right = cam.GetTransform().Right(), up = cam.GetTransform().Up();
    auto& systems = RenderLists::Particles();
    for (std::size_t i = 0; i < systems.Size(); ++i) {
        ParticleSystem* ps = systems[i];
        if (!ps || ps->ParticleCount() == 0 || !mask.Contains(ps->Object().Layer())) continue;
        if (!Camera::TestPlanesAABB(planes, ps->GetBounds())) continue;
        const auto first = static_cast<std::uint32_t>(_discVerts.size() / 4);
        const Matrix4& toWorld = ps->EmitterToWorld();
        for (const auto& p : ps->Particles()) {
            Vector3 w = ps->WorldSpace() ? p.position : Vector3(toWorld * Vector4(p.position, 1));
            Color c = ps->ColorOf(p);
            PushDisc({{w.x, w.y, w.z, ps->SizeOf(p)}, {c.r, c.g, c.b, c.a}, {right.x, right.y, right.z},
                      {up.x, up.y, up.z}});
        }
        _discRanges.push_back({first, static_cast<std::uint32_t>(_discVerts.size() / 4) - first, ps->Additive()});
    }
}

// Copies the current framebuffer into `rgba` as opaque RGBA, top row first, resizing it to width *
// height * 4 bytes.
void GlRenderer::ReadPixels(int width, int height, std::vector<unsigned char>& rgba) {
    rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    // Packs the rows with no padding, as the flip below assumes. With an alignment of 8, an odd
    // width would add four bytes to each row.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // GL rows start at the bottom; images start at the top.
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    static std::vector<unsigned char> tmp;
    tmp.resize(row);
    // Swaps rows from the outside in, in place. Five rows swap 0 with 4 and 1 with 3, and the
    // middle one stays.
    for (int y = 0; y < height / 2; ++y) {
        unsigned char* a = rgba.data() + static_cast<std::size_t>(y) * row;
        unsigned char* b = rgba.data() + static_cast<std::size_t>(height - 1 - y) * row;
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
    // Blending also changes the framebuffer's alpha, which would show up as see-through patches in
    // a saved image.
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
}

}  // namespace engine

// The render backend: visibility (also headless), particle and trail simulation, drawing every
// camera's view, and screenshots before the frame is shown.
#include <malloc.h>
#include <stb_image_write.h>

#include <array>
#include <cstdio>
#include <memory>

#include "engine/camera.h"
#include "engine/frame_counters.h"
#include "engine/load_timing.h"
#include "engine/log.h"
#include "engine/particles.h"
#include "engine/render.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/render_assets.h"
#include "engine/render/render_lists.h"
#include "engine/runtime.h"
#include "engine/window.h"

namespace engine {

void TuneMemoryForRendering() {
#ifndef __EMSCRIPTEN__  // glibc's knobs; the browser's memory only grows
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 64 << 20);
#endif
}

namespace {

GlRenderer* g_gl = nullptr;

void ForgetMeshOnDestroy(const Mesh* mesh) {
    if (g_gl) g_gl->ForgetMesh(mesh);
}

void WritePng(void* context, void* data, int size) {
    std::fwrite(data, 1, static_cast<std::size_t>(size), static_cast<std::FILE*>(context));
}

class RenderSystem final : public Subsystem {
public:
    explicit RenderSystem(Runtime& runtime) : _runtime(runtime) {
        RegisterRenderAssets();
        _planes.reserve(16);
        _lastPlanes.reserve(16);
        _shots.reserve(runtime.Options().screenshots.size());
        for (const auto& [path, seconds] : runtime.Options().screenshots) _shots.push_back({path, seconds, false});
    }

    ~RenderSystem() override {
        if (g_gl == _gl.get()) g_gl = nullptr;
        Mesh::SetDestroyHook(nullptr);
    }

    const char* SubsystemName() const override { return "render"; }

    // Stage 6 (after animation): particles and trails follow what moved this frame.
    void Animate() override {
        const TimeState& t = _runtime.GetTime();
        auto& systems = RenderLists::Particles();
        PassScope<ParticleSystem> pass(systems);
        for (std::size_t i = 0; i < systems.Size(); ++i)
            if (ParticleSystem* ps = systems[i]) ps->Simulate(t.deltaTime);
        const auto trails = TrailRenderer::SwitchedOn();
        for (std::size_t i = 0; i < trails.size(); ++i) trails[i]->Step(t.gameTime);
    }

    void UpdateVisibility() override {
        _planes.clear();
        for (Camera* c : RenderLists::Cameras()) {
            if (!c->IsActiveAndEnabled()) continue;
            CameraPlanes cp;
            cp.mask = c->CullingMask();
            cp.eye = c->GetTransform().Position();
            cp.forward = c->GetTransform().Forward();
            cp.nearClip = c->Orthographic() ? -1.0f : c->NearClipPlane();
            c->CalculateFrustumPlanes(cp.planes);
            for (std::size_t i = 0; i < cp.planes.size(); ++i) cp.absNormals[i] = glm::abs(cp.planes[i].normal);
            _planes.push_back(cp);
        }
        // Most renderers stand still under still cameras: their answers stand until the view,
        // the ground, their transform, layer or mesh change.
        const bool groundChanged = GroundOccluder::PrepareFrame();
        if (groundChanged || _planes != _lastPlanes) {
            ++_viewEpoch;
            _lastPlanes = _planes;
        }
        auto& list = RenderLists::Renderers();
        PassScope<Renderer> pass(list);
        for (std::size_t i = 0; i < list.Size(); ++i) {
            Renderer* r = list[i];
            if (!r) continue;
            const int layer = r->Object().Layer();
            const Renderer::VisibilityKey key{_viewEpoch, r->GetTransform().ChangeStamp(), r->BoundsVersion(), layer};
            Renderer::VisibilityKey& last = r->LastVisibilityKey();
            const bool boundsKnown = key.bounds != 0 && last.view != 0 && last.transform == key.transform &&
                                     last.bounds == key.bounds;
            if (boundsKnown && last == key) continue;
            if (!boundsKnown) r->LastBounds() = r->GetBounds();
            last = key;  // a renderer switched off by the report below forgets it
            const Bounds b = r->LastBounds();
            bool visible = false;
            for (const CameraPlanes& cp : _planes)
                if (cp.mask.Contains(layer) && InsidePlanes(cp, b) &&
                    !(cp.nearClip >= 0 && GroundOccluder::HidesFromCamera(b, cp.eye, cp.forward, cp.nearClip))) {
                    visible = true;
                    break;
                }
            r->SetVisibleFromCameras(visible);
        }
    }

    void Draw() override {
        if (!EnsureGl()) return;
        const int w = _window->DrawableWidth(), h = _window->DrawableHeight();
        if (_runtime.ScreenCovered() || _runtime.SceneUnderUi()) _gl->ClearFrame(w, h);
        else if (EnsurePrograms()) _gl->DrawFrame(w, h, _runtime.GetTime().gameTime);
        if (_runtime.GetTime().frameCount == 1) LoadTiming::Mark("first frame: 3D drawn");
        FrameCounters& fc = FrameCounters::Get();
        fc.draws = _gl->Stats().drawCalls;
        fc.triangles = _gl->Stats().triangles;
    }

    // Every scene load, windowed: what the old scene freed goes back to the system. The C library
    // keeps freed memory mapped (TuneMemoryForRendering: the driver would fault it in again every
    // frame), and across a long session's loads the heap's holes add up; given back once a load,
    // the resident memory follows what is in use instead of the session's high-water mark.
    void SceneUnloaded() override {
#ifndef __EMSCRIPTEN__
        if (!_runtime.Headless()) malloc_trim(0);
#endif
    }

    void Present() override {
        if (!_gl) return;
        TakeScreenshots();
        if (_runtime.GetTime().frameCount == 1) LoadTiming::Mark("first frame: swap");
        _window->SwapBuffers();
    }

    void Dump(nlohmann::json& root) override {
        if (!_gl) return;
        const FrameStats& s = _gl->Stats();
        root["render"] = {{"drawCalls", s.drawCalls}, {"instances", s.instances}, {"particles", s.particles}};
    }

private:
    struct CameraPlanes {
        std::array<Plane, 6> planes;
        LayerMask mask;
        Vector3 eye, forward;
        float nearClip;  // < 0: orthographic, no ground test
        std::array<Vector3, 6> absNormals;  // per plane, for the boxes' reach along its normal
        friend bool operator==(const CameraPlanes& x, const CameraPlanes& y) {
            for (std::size_t i = 0; i < x.planes.size(); ++i)
                if (x.planes[i].normal != y.planes[i].normal || x.planes[i].distance != y.planes[i].distance)
                    return false;
            return x.mask == y.mask && x.eye == y.eye && x.forward == y.forward && x.nearClip == y.nearClip;
        }
    };
    // Camera::TestPlanesAABB, with the planes' absolute normals taken once a frame.
    static bool InsidePlanes(const CameraPlanes& cp, const Bounds& b) {
        for (std::size_t i = 0; i < cp.planes.size(); ++i) {
            const Vector3& a = cp.absNormals[i];
            float r = b.extents.x * a.x + b.extents.y * a.y + b.extents.z * a.z;
            if (cp.planes[i].GetDistanceToPoint(b.center) + r < 0) return false;
        }
        return true;
    }
    struct Shot {
        std::string path;
        float seconds;
        bool taken;
    };

    bool EnsureGl() {
        if (_gl) return true;
        if (_glFailed || _runtime.Headless()) return false;
        _window = _runtime.Find<WindowBackend>();
        if (!_window || !_window->HasGL()) {
            _glFailed = true;
            return false;
        }
        _gl = std::make_unique<GlRenderer>();
        _gl->Init();
        g_gl = _gl.get();
        Mesh::SetDestroyHook(ForgetMeshOnDestroy);
        return true;
    }

    // The shaders, compiled before the first frame that draws the scene.
    bool EnsurePrograms() {
        if (_programsFailed) return false;
        if (_gl->ProgramsBuilt()) return true;
        std::string error;
        if (!_gl->BuildPrograms(error)) {
            Log::Error("render: " + error);
            _programsFailed = true;
            _runtime.RequestQuit(1);
            return false;
        }
        LoadTiming::Mark("3D renderer ready");
        return true;
    }

    void TakeScreenshots() {
        if (_shots.empty()) return;
        const double now = _runtime.GetTime().realTime;
        bool all = true;
        for (Shot& s : _shots) {
            if (!s.taken && now + 1e-6 >= s.seconds) {
                s.taken = true;
                const int w = _window->DrawableWidth(), h = _window->DrawableHeight();
                _gl->ReadPixels(w, h, _pixels);
                std::FILE* f = std::fopen(s.path.c_str(), "wb");
                if (!f) {
                    Log::Error("screenshot: " + s.path + ": cannot open for writing");
                } else {
                    int ok = stbi_write_png_to_func(WritePng, f, w, h, 4, _pixels.data(), w * 4);
                    std::fclose(f);
                    if (!ok) Log::Error("screenshot: " + s.path + ": PNG encoding failed");
                    else Log::Info("screenshot: " + s.path);
                }
            }
            all = all && s.taken;
        }
        // Without a display nobody is watching: the run was for its pictures.
        if (all && _window->Offscreen()) _runtime.RequestQuit(_runtime.ExitCode());
    }

    Runtime& _runtime;
    WindowBackend* _window = nullptr;
    std::unique_ptr<GlRenderer> _gl;
    bool _glFailed = false;
    bool _programsFailed = false;
    std::vector<CameraPlanes> _planes;
    std::vector<CameraPlanes> _lastPlanes;  // the view the epoch stands for
    std::uint64_t _viewEpoch = 1;
    std::vector<Shot> _shots;
    std::vector<unsigned char> _pixels;
};

}  // namespace

SNOWBOUND_BACKEND(Render, BackendOrder::Render,
                  [](Runtime& r) -> std::unique_ptr<Subsystem> { return std::make_unique<RenderSystem>(r); });

}  // namespace engine

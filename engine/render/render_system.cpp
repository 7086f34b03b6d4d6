// The render backend: visibility (also headless), particle and trail simulation, drawing every
// camera's view, and screenshots before the frame is shown.
#include <malloc.h>
#include <stb_image_write.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "engine/frame_counters.h"
#include "engine/load_timing.h"
#include "engine/log.h"
#include "engine/particles.h"
#include "engine/render.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/render_assets.h"
#include "engine/render/render_lists.h"
#include "engine/render/resolution_scaler.h"
#include "engine/render/view_volumes.h"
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

// A second pointer to the system's renderer, not an owner. The mesh destroy hook is a plain
// function with no context argument, so it needs this to reach the renderer.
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
        _shots.reserve(runtime.Options().screenshots.size());
        for (const auto& [path, seconds] : runtime.Options().screenshots) _shots.push_back({path, seconds, false});
        // Frames stepped by a fixed time are for comparing pictures, which must not depend on
        // how fast the machine was; the browser's frame times say nothing of its GPU's work.
        const RuntimeOptions& o = runtime.Options();
#ifndef __EMSCRIPTEN__
        _autoScale = o.renderScale <= 0 && !o.fixedFrameTime;
#endif
        if (o.renderScale > 0) _scale = o.renderScale;
    }

    ~RenderSystem() override {
        // This body runs before _gl is destroyed, so a mesh that dies later cannot reach a dead
        // renderer through the hook.
        if (g_gl == _gl.get()) g_gl = nullptr;
        Mesh::SetDestroyHook(nullptr);
    }

    const char* SubsystemName() const override { return "render"; }

    // Stage 6 (after animation): particles and trails follow what moved this frame.
    void Animate() override {
        const TimeState& t = _runtime.GetTime();
        if (!(_runtime.Headless() && _runtime.Options().skipParticles)) {
            auto& systems = RenderLists::Particles();
            PassScope<ParticleSystem> pass(systems);
            for (std::size_t i = 0; i < systems.Size(); ++i)
                if (ParticleSystem* ps = systems[i]) ps->Simulate(t.deltaTime);
        }
        const auto trails = TrailRenderer::SwitchedOn();
        for (std::size_t i = 0; i < trails.size(); ++i) trails[i]->Step(t.gameTime);
    }

    // Only renderers whose objects listen for the reports are kept up to date here; any other
    // renderer answers IsVisible() when asked, against the views captured here.
    void UpdateVisibility() override {
        ViewVolumes::Capture();
        const std::uint64_t view = ViewVolumes::Epoch();
        auto& list = RenderLists::Renderers();
        PassScope<Renderer> pass(list);
        for (std::size_t i = 0; i < list.Size(); ++i) {
            // The list marks the renderers that report, so the others' objects are not read. A
            // listener added since (a report's handler may add one) marks its renderers anew.
            if (_momentsSeen != SceneObject::MomentsVersion()) MarkReporters(list);
            if (!list.Mark(i)) continue;
            Renderer* r = list[i];
            // Most renderers stand still under still cameras: their answers stand until the view,
            // the ground, their transform, layer or mesh change.
            const int layer = r->Object().Layer();
            const Renderer::VisibilityKey key{view, r->GetTransform().ChangeStamp(), r->BoundsVersion(), layer};
            Renderer::VisibilityKey& last = r->LastVisibilityKey();
            const bool boundsKnown = key.bounds != 0 && last.view != 0 && last.transform == key.transform &&
                                     last.bounds == key.bounds;
            if (boundsKnown && last == key) continue;
            if (!boundsKnown) r->LastBounds() = r->GetBounds();
            last = key;  // a renderer switched off by the report below forgets it
            r->SetVisibleFromCameras(ViewVolumes::Sees(layer, r->LastBounds()));
        }
    }

    void Draw() override {
        if (!EnsureGl()) return;
        const int w = _window->DrawableWidth(), h = _window->DrawableHeight();
        if (_autoScale && !_scaleStarted) {
            _scaler.StartFor(w, h);
            _scale = _scaler.Scale();
            _scaleStarted = true;
        }
        _viewDrawn = false;
        if (_runtime.ScreenCovered() || _runtime.SceneUnderUi()) _gl->ClearFrame(w, h);
        else if (EnsurePrograms()) {
            _gl->DrawFrame(w, h, _runtime.GetTime().gameTime, _scale);
            _viewDrawn = true;
            if (_scale < 0.999f) NoteTargetScale(_scale);
        }
        if (_runtime.GetTime().frameCount == 1) LoadTiming::Mark("first frame: 3D drawn");
        FrameCounters& fc = FrameCounters::Get();
        fc.renderScale = _scale;
        fc.draws = _gl->Stats().drawCalls;
        fc.triangles = _gl->Stats().triangles;
    }

    // A smaller scaled-down target frees the larger one's storage inside the heap, which the C
    // library keeps (TuneMemoryForRendering): given back a frame later (the driver lets go of
    // the old storage once the frame that drew it is done), the resident memory follows the 3D
    // view's size down again instead of keeping the largest it ever had.
    void NoteTargetScale(float scale) {
#ifndef __EMSCRIPTEN__
        if (_trimAfterShrink && !_runtime.Headless()) malloc_trim(0);
#endif
        _trimAfterShrink = scale < _targetScale;
        _targetScale = scale;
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
        _gl->ScaleUpPendingView();
        TakeScreenshots();
        if (_runtime.GetTime().frameCount == 1) LoadTiming::Mark("first frame: swap");
        FrameCounters& fc = FrameCounters::Get();
        const double sleptBefore = fc.limiterSleepSeconds;
        _window->SwapBuffers();
        if (_autoScale) NoteFrameTime(fc.limiterSleepSeconds - sleptBefore);
    }

    void Dump(nlohmann::json& root) override {
        if (!_gl) return;
        const FrameStats& s = _gl->Stats();
        root["render"] = {{"drawCalls", s.drawCalls}, {"instances", s.instances}, {"particles", s.particles}};
    }

private:
    void MarkReporters(LiveList<Renderer>& list) {
        for (std::size_t i = 0; i < list.Size(); ++i)
            if (Renderer* r = list[i]) list.SetMark(i, r->ReportsVisibility());
        _momentsSeen = SceneObject::MomentsVersion();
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

    // The work of the frame just shown, from the end of the last one's swap to the end of this
    // one's, without the limiter's sleep (`slept`, in seconds) after it: the scaler's input.
    void NoteFrameTime(double slept) {
        const auto now = std::chrono::steady_clock::now();
        if (_lastSwap != std::chrono::steady_clock::time_point{}) {
            const double ms = std::chrono::duration<double, std::milli>(now - _lastSwap).count() - slept * 1000.0;
            _scaler.SetBudgetMs(_window->FrameBudgetMs());
            // The first frames compile shaders and load: nothing to judge the view's size by.
            if (_runtime.GetTime().frameCount > 30 && _scaler.Note(ms, _viewDrawn)) {
                _scale = _scaler.Scale();
                char line[64];
                std::snprintf(line, sizeof line, "render: the 3D view is drawn at %.2f of the window", _scale);
                Log::Debug(line);
            }
        }
        _lastSwap = now;
    }

    void TakeScreenshots() {
        if (_shots.empty()) return;
        const double now = _runtime.GetTime().realTime;
        bool all = true;
        for (Shot& s : _shots) {
            // The small tolerance absorbs rounding: 0.1 stored as a float is about 1.5e-9 above
            // the double 0.1, and without it a clock reading exactly 0.1 would miss its shot until
            // the next frame.
            if (!s.taken && now + 1e-6 >= s.seconds) {
                // Marked before the attempt, so a path that cannot be written is reported once and
                // still counts as done for the exit check below.
                s.taken = true;
                const int w = _window->DrawableWidth(), h = _window->DrawableHeight();
                _gl->ReadPixels(w, h, _pixels);
                std::FILE* f = std::fopen(s.path.c_str(), "wb");
                if (!f) {
                    Log::Error("screenshot: " + s.path + ": cannot open for writing");
                } else {
                    // Four bytes per pixel and no row padding: a width of 1280 gives a stride of
                    // 5120 bytes.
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
    std::vector<Shot> _shots;
    std::vector<unsigned char> _pixels;
    ResolutionScaler _scaler;
    bool _autoScale = false;
    bool _scaleStarted = false;
    bool _viewDrawn = false;  // this frame drew the 3D view (not covered by an opaque screen)
    float _scale = 1.0f;
    float _targetScale = 1.0f;  // the size of the scaled-down target, as a fraction of the window's
    bool _trimAfterShrink = false;
    std::chrono::steady_clock::time_point _lastSwap{};
    std::uint64_t _momentsSeen = 0;  // SceneObject::MomentsVersion() when the list was last marked
};

}  // namespace

SNOWBOUND_BACKEND(Render, BackendOrder::Render,
                  [](Runtime& r) -> std::unique_ptr<Subsystem> { return std::make_unique<RenderSystem>(r); });

}  // namespace engine

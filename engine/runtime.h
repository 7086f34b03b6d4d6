// The runtime: owns the scene, time, input state, the schedulers and the backends (physics,
// rendering, audio, ...) and runs one frame in the fixed order below. Game code does not use this
// header; backends, the executable and the test harness do.
//
// Order of one frame (Runtime::Frame):
//   1. Input: backends read platform input, then queued events become this frame's state.
//   2. Physics: the scaled frame time (capped) goes into an accumulator; for each fixed step:
//      physics-step moments, routines waiting for the step, the physics backend's step with its
//      contact and trigger reports.
//   3. Before-first-frame for components that have not had it.
//   4. Frame moment of every active, enabled component.
//   5. Delayed calls that are due; routines waiting on time or the next frame.
//   6. Animation.
//   7. Visibility against every enabled camera; became-invisible reports.
//   8. UI layout and drawing (skipped headless); end of frame: deletions, then a pending scene load.
//
// Two rules game code relies on (engine/README.md has them in full; both are tested):
//   Contacts found during a physics step are delivered after it, in a fixed order: the side whose
//   collider was made first hears OnCollisionEnter first (scene objects in file order, then copies
//   in the order they were made). Both sides hear a contact of the step even when the first
//   handler deactivated an object; only a side the first handler destroyed is skipped
//   (tests/physics/contact_order_test.cpp, contacts_test.cpp).
//   A pool (game::ObjectPool) reuses the longest-parked copy of a template as it was parked (no
//   field reset, no second Awake): it is activated and sent "Start", which runs before Create
//   returns (tests/core/pool_test.cpp).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/component.h"
#include "engine/input.h"
#include "engine/project.h"

namespace engine {

class Runtime;
class Departing;

// A backend's part in the frame. Every hook is optional.
class Subsystem {
public:
    virtual ~Subsystem() = default;
    virtual const char* SubsystemName() const = 0;
    virtual void ReadInput(InputState&) {}
    virtual void PhysicsStep(float /*fixedDeltaTime*/) {}
    virtual void Animate() {}
    virtual void UpdateVisibility() {}
    virtual void Draw() {}
    // After the old scene's objects are gone, before the new scene is built.
    virtual void SceneUnloaded() {}
    // Draw hooks have run: show the frame (swap buffers, take screenshots).
    virtual void Present() {}
    // Adds this backend's part to the --dump output (e.g. "settings").
    virtual void Dump(nlohmann::json& /*root*/) {}
};

// Backends register a factory in their own .cpp (kept by whole-archive linking); the host
// installs them all, in `order`, when it makes a runtime:
//     SNOWBOUND_BACKEND(Physics, engine::BackendOrder::Physics,
//                       [](engine::Runtime& r) { return std::make_unique<PhysicsWorld>(r); });
namespace BackendOrder {
inline constexpr int InstanceLock = 50;  // one launch per data folder, before anything opens
inline constexpr int Platform = 100;  // window, SDL input, device services
inline constexpr int Bots = 110;      // the --autoplay bots: after the input, like a player
inline constexpr int Settings = 150;
inline constexpr int Physics = 200;
inline constexpr int Animation = 300;
inline constexpr int Audio = 400;
inline constexpr int Render = 500;  // visibility and the 3D scene
inline constexpr int Ui = 600;      // canvas layout and drawing
inline constexpr int Adverts = 700; // the advert card, drawn over everything
}  // namespace BackendOrder

class Backends {
public:
    using Factory = std::function<std::unique_ptr<Subsystem>(Runtime&)>;
    static bool Register(const char* name, int order, Factory factory);
    // Adds every registered backend to the runtime, in order (name breaks ties).
    static void InstallAll(Runtime& runtime);
    static std::vector<std::string> Names();
};

// Scene-file keys beyond the built-in ones, handled by a backend: e.g. "model": "elf" builds the
// named parts of a model as children of the object. The handler runs while the file is being
// built, before references are resolved and before anything runs.
class LoaderExtensions {
public:
    using Handler = std::function<void(SceneObject& object, const nlohmann::json& value,
                                       FieldReader& reader, const std::string& pointer)>;
    static void Register(std::string key, Handler handler);
    static const Handler* Find(std::string_view key);
};

// --check-assets: a backend's own checks of what the files build. Each check sees the roots of
// every template and scene file while they exist (file names the file), then once more with no
// file and no roots, for what belongs to no file; it adds one line per problem.
class AssetChecks {
public:
    using Check = std::function<void(std::string_view file, const std::vector<SceneObject*>& roots,
                                     std::vector<std::string>& problems)>;
    static void Register(Check check);
    static void Run(std::string_view file, const std::vector<SceneObject*>& roots, std::vector<std::string>& problems);
};

struct TimeState {
    double gameTime = 0;
    double realTime = 0;
    double fixedTime = 0;
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    float fixedDeltaTime = 0.02f;
    float timeScale = 1;
    float maximumDeltaTime = 1.0f / 3.0f;
    float accumulator = 0;
    double flowTime = 0;  // real time that stands still while paused
    bool paused = false;
    std::int64_t frameCount = 0;
    std::int64_t physicsStepCount = 0;
    bool inPhysicsStep = false;
};

// The objects of the loaded scenes (and the templates kept beside them), the lists of components
// per moment, and the delayed-call and routine schedulers.
class Scene {
public:
    explicit Scene(Runtime& runtime);
    ~Scene();
    Runtime& Owner() const { return _runtime; }

    // A new object; `active` is its own flag. It joins the scene (and its components are created)
    // when Attach is called, so loaders can build a whole hierarchy first.
    SceneObject& NewObject(std::string_view name, bool isTemplate = false);
    // Puts a built hierarchy into play: creation moments in hierarchy order for active objects.
    void Attach(SceneObject& root);
    SceneObject& Clone(const SceneObject& original);
    // A copy that is built but not in play yet (loaders attach it, or keep it as a template).
    SceneObject& CloneDetached(const SceneObject& original, bool asTemplate);
    void Destroy(SceneObject& object);
    void DestroyImmediate(SceneObject& object);
    void KeepAcrossLoads(SceneObject& object);
    // Deletes every object not kept across loads and clears what the kept ones referred to
    // among them.
    void DestroyAllButKept();
    void FlushDestroyed();

    // The live object (scene or template) with this instance id, or nullptr once it is deleted:
    // a safe way to hold on to an object that may go away.
    SceneObject* FindById(std::int32_t instanceId) const;

    SceneObject* FindTemplate(std::string_view name) const;
    SceneObject& AddTemplate(std::string_view name, SceneObject& root);

    // Every live object of the scene (not templates), in creation order.
    const std::vector<SceneObject*>& Objects() const { return _objects; }
    // Roots in creation order.
    void Roots(std::vector<SceneObject*>& out) const;

    // Lifecycle, driven by Runtime::Frame.
    void RunStarts();
    void RunUpdates();
    void RunFixedUpdates();
    void RunDueInvokes(double gameTime);
    void ResumeRoutines(WaitKind kind, double gameTime, double realTime);

    // Delayed calls.
    void Invoke(Component& c, const MethodInfo& method, double due);
    void CancelInvoke(Component& c, std::string_view method);
    bool IsInvoking(const Component& c, std::string_view method) const;
    std::size_t PendingInvokes() const;
    // Routines.
    RoutineId StartRoutine(Component& c, Routine routine);
    void StopRoutine(Component& c, RoutineId id);
    void StopRoutines(Component& c);
    std::size_t RunningRoutines() const;

    // Engine internals used by SceneObject and Component.
    void OnActiveChanged(SceneObject& object);
    // Scratch lists for (possibly nested) activation changes, reused so activation allocates
    // nothing after warm-up.
    std::vector<SceneObject*>& BeginActivation();
    void EndActivation();
    void OnComponentAdded(SceneObject& object, Component& c);
    void OnEnabledChanged(Component& c);
    void SendStart(Component& c);

private:
    struct InvokeEntry {
        double due;
        std::uint64_t order;
        Component* target;
        const MethodInfo* method;
    };
    struct RoutineEntry {
        RoutineId id;
        Component* owner;
        Routine::Handle handle;
    };
    void AwakeHierarchy(SceneObject& root);
    void AwakeComponent(Component& c);
    void UpdateLiveEnabled(Component& c);
    void ForgetComponent(Component& c);
    void DestroyNow(SceneObject& object);
    void ForgetDeparting(const Departing& departing);
    void CompactLists();
    void Register(Component& c);

    Runtime& _runtime;
    std::int32_t _nextInstanceId = 1;
    std::vector<std::unique_ptr<SceneObject>> _storage;
    std::unordered_map<std::int32_t, SceneObject*> _byId;
    std::vector<SceneObject*> _objects;
    std::vector<std::pair<std::string, SceneObject*>> _templates;
    std::vector<Component*> _startQueue;
    std::vector<Component*> _updates;
    std::vector<Component*> _fixedUpdates;
    std::vector<SceneObject*> _destroyQueue;
    std::vector<InvokeEntry> _invokes;
    std::vector<InvokeEntry> _dueScratch;
    std::vector<RoutineEntry> _routines;
    std::deque<std::vector<SceneObject*>> _activationScratch;  // stable while nested calls add levels
    std::size_t _activationDepth = 0;
    std::uint64_t _invokeOrder = 0;
    std::uint64_t _nextRoutineId = 1;
    bool _listsDirty = false;
};

// Everything a launch was asked for on the command line; backends read their part.
struct RuntimeOptions {
    std::string assetsRoot;  // empty: the built-in assets folder
    std::string dataDir;     // empty: the per-user data directory
    std::uint64_t seed = 0;
    bool headless = true;    // no window, no GL, no audio device
    bool offscreen = false;  // GL without a display (EGL surfaceless), e.g. for screenshots
    bool fullscreen = false;
    int screenWidth = 1280;
    int screenHeight = 720;
    bool windowSizeGiven = false;  // --window: the player fixed the window; the game keeps it
    float frameTime = 1.0f / 60.0f;  // headless fixed frame time
    bool fixedFrameTime = false;     // windowed too: step frameTime a frame instead of the clock
    std::vector<std::pair<std::string, float>> screenshots;  // PATH, seconds
    std::string advertsMode = "simulated";  // simulated | off | fail | never-ready
    bool offline = false;
    bool autoplay = false;
    // One launch per data folder: a second one stops at once, touching nothing (the executable
    // sets it; tests that run several runtimes on one folder do not).
    bool singleInstance = false;
    bool noFrameLimit = false;  // --no-frame-limit: frames are not paced to the target rate
    // --render-scale: the 3D view's size as a fraction of the window's (0.5 to 1); 0 lets the
    // frame time choose it (windowed frames stepped by the clock only).
    float renderScale = 0;
    // Headless: sounds are timed by their clips as the silent device would play them, without
    // mixing (same playing states and times, none of the cost).
    bool timedAudio = false;
    // Headless: particle systems are not stepped. Only the drawing reads their particles, and
    // they draw from their own random streams, so the game plays out the same without them.
    bool skipParticles = false;
};

class Runtime {
public:
    explicit Runtime(const RuntimeOptions& options);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    static Runtime& Current();
    static Runtime* CurrentOrNull();

    Scene& GetScene() { return *_scene; }
    InputState& GetInput() { return _input; }
    TimeState& GetTime() { return _time; }
    const ProjectSettings& Project() const { return _project; }
    const RuntimeOptions& Options() const { return _options; }
    bool Headless() const { return _options.headless; }
    int ScreenWidth() const { return _screenWidth; }
    int ScreenHeight() const { return _screenHeight; }
    void SetScreenSize(int width, int height);
    // Set before drawing when an opaque layer (the advert card) will cover the whole screen this
    // frame: the 3D scene and the UI under it are not drawn, only cleared.
    void CoverScreen(bool covered) { _screenCovered = covered; }
    bool ScreenCovered() const { return _screenCovered; }
    // Set in the visibility stage when an opaque UI image covers the whole screen and the frame
    // draws only what shows: the 3D scene is then cleared, not drawn.
    void PutSceneUnderUi(bool hidden) { _sceneUnderUi = hidden; }
    bool SceneUnderUi() const { return _sceneUnderUi; }

    // Backends, called in the order they were added at each hook.
    Subsystem& AddSubsystem(std::unique_ptr<Subsystem> subsystem);
    template <class T>
    T* Find() const {
        for (auto& s : _subsystems)
            if (auto* t = dynamic_cast<T*>(s.get())) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Subsystem>>& Subsystems() const { return _subsystems; }

    // One frame, in the order written at the top of this file. `frameTime` is the real length
    // of the frame; game time takes it capped and scaled.
    void Frame(float frameTime);

    // Scenes: build index or name, at the end of the frame (or at once between frames with
    // LoadSceneNow).
    void RequestLoad(int buildIndex);
    bool LoadSceneNow(int buildIndex);
    // Builds the scene from a file's JSON text (tests, snippets); throws AssetError.
    void LoadSceneFromJson(std::string_view fileLabel, std::string_view jsonText);
    int ActiveSceneIndex() const { return _activeIndex; }
    const std::string& ActiveSceneName() const { return _activeName; }
    bool LoadPending() const { return _pendingLoad >= 0; }
    // When the last scene load was asked for (LoadTiming's clock, ms since the process started),
    // how long the last scene took to build, and how many scenes this runtime has built: what
    // --frame-stats times scene changes with.
    double LoadRequestedMs() const { return _loadRequestedMs; }
    double LastBuildMs() const { return _lastBuildMs; }
    int ScenesBuilt() const { return _scenesBuilt; }
    int BuildIndexOf(std::string_view name) const;

    void RequestQuit(int exitCode = 0);
    bool QuitRequested() const { return _quit; }
    int ExitCode() const { return _exitCode; }

    // The --dump document.
    nlohmann::json Dump();
    // Loads every scene and template of the assets folder; every problem found, one a line.
    std::vector<std::string> CheckAssets();

    // Hooks other engine parts can join (e.g. the stage-order test).
    std::function<void(const char* stage)> onStage;

private:
    void Stage(const char* name) {
        if (onStage) onStage(name);
    }
    void ApplyPendingLoad();
    void BuildScene(int index, const std::string& name, std::string_view label,
                    std::string_view text);

    RuntimeOptions _options;
    ProjectSettings _project;
    TimeState _time;
    InputState _input;
    std::unique_ptr<Scene> _scene;
    std::vector<std::unique_ptr<Subsystem>> _subsystems;
    Runtime* _previous = nullptr;
    int _activeIndex = -1;
    std::string _activeName;
    int _pendingLoad = -1;
    double _loadRequestedMs = 0, _lastBuildMs = 0;
    int _scenesBuilt = 0;
    bool _quit = false;
    int _exitCode = 0;
    int _screenWidth = 1280;
    int _screenHeight = 720;
    bool _screenCovered = false;
    bool _sceneUnderUi = false;
};

}  // namespace engine

#define SNOWBOUND_BACKEND_CONCAT2(a, b) a##b
#define SNOWBOUND_BACKEND_CONCAT(a, b) SNOWBOUND_BACKEND_CONCAT2(a, b)
#define SNOWBOUND_BACKEND(Name, Order, ...)                                                \
    namespace {                                                                            \
    [[maybe_unused]] const bool SNOWBOUND_BACKEND_CONCAT(snowbound_backend_, Name) =       \
        ::engine::Backends::Register(#Name, Order, __VA_ARGS__);                           \
    }

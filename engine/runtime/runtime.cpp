/*
 * Drives a running game: it sets up a runtime from the project settings, advances time, runs each
 * frame's stages in a fixed order and replaces the scene between frames. Registered factories wait
 * in a list until InstallAll turns them into the subsystems that Frame calls stage by stage. A
 * load asked for during a frame is only a stored index until the frame's end, when
 * ApplyPendingLoad takes it through LoadSceneNow to BuildScene. Frame, BuildScene, CheckAssets and
 * the destructor make their own runtime current while they work and then restore the pointer, so
 * that runtimes can nest.
 */
#include "engine/runtime.h"

#include <algorithm>
#include <map>

#include "engine/assets.h"
#include "engine/load_timing.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/registry.h"
#include "engine/scene_memory.h"
#include "scene_loader.h"

namespace engine {
namespace {
Runtime* g_current = nullptr;

struct BackendEntry {
    std::string name;
    int order;
    Backends::Factory factory;
};
// The list is built on the first call, so a Register that runs during static initialisation of
// another source file still finds it alive.
std::vector<BackendEntry>& BackendList() {
    static std::vector<BackendEntry> list;
    return list;
}
// The transparent std::less<> lets Find search with a string_view without building a std::string.
std::map<std::string, LoaderExtensions::Handler, std::less<>>& Extensions() {
    static std::map<std::string, LoaderExtensions::Handler, std::less<>> map;
    return map;
}
}  // namespace

// ---- registries ----------------------------------------------------------------------------

bool Backends::Register(const char* name, int order, Factory factory) {
    BackendList().push_back({name, order, std::move(factory)});
    return true;
}

void Backends::InstallAll(Runtime& runtime) {
    // Works on a copy, so a factory that registers another backend meanwhile cannot invalidate the
    // loop; such a late entry is not installed by this call.
    std::vector<BackendEntry> list = BackendList();
    // The name breaks ties, so the result does not depend on which source file registered first.
    // Entries (10, b), (5, z), (10, a) are started as z, a, b.
    std::stable_sort(list.begin(), list.end(), [](const BackendEntry& a, const BackendEntry& b) {
        return a.order != b.order ? a.order < b.order : a.name < b.name;
    });
    for (BackendEntry& e : list) {
        // A factory may return null to add nothing. The order of installation is also the order in
        // which Frame calls the subsystems within a stage.
        if (auto s = e.factory(runtime)) runtime.AddSubsystem(std::move(s));
        if (Log::Level() == LogLevel::Debug) LoadTiming::Mark("backend " + e.name);
        // A backend that refused the launch: the others are not started.
        if (runtime.QuitRequested() && runtime.ExitCode() != 0) return;
    }
}

std::vector<std::string> Backends::Names() {
    std::vector<std::string> names;
    for (auto& e : BackendList()) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
}

void LoaderExtensions::Register(std::string key, Handler handler) {
    // Registering a key again replaces its earlier handler.
    Extensions()[std::move(key)] = std::move(handler);
}

// Returns null for an unknown key. The pointer leads into a map node, so it stays valid when other
// keys are registered later.
const LoaderExtensions::Handler* LoaderExtensions::Find(std::string_view key) {
    auto& m = Extensions();
    auto it = m.find(key);
    return it == m.end() ? nullptr : &it->second;
}

namespace {
std::vector<AssetChecks::Check>& Checks() {
    static std::vector<AssetChecks::Check> checks;
    return checks;
}
}  // namespace

void AssetChecks::Register(Check check) { Checks().push_back(std::move(check)); }

void AssetChecks::Run(std::string_view file, const std::vector<SceneObject*>& roots, std::vector<std::string>& problems) {
    for (const Check& c : Checks()) c(file, roots, problems);
}

// ---- runtime -------------------------------------------------------------------------------

Runtime::Runtime(const RuntimeOptions& options) : _options(options) {
    // These checks come before g_current is changed, so a throw here leaves the previous runtime
    // current.
    if (!Registry::Problems().empty()) throw AssetError(Registry::Problems().front());
    std::string root = options.assetsRoot.empty() ? Assets::BuiltInRoot() : options.assetsRoot;
    if (root.empty()) throw AssetError(Assets::NoBuiltInRootMessage());
    _options.assetsRoot = root;
    _project = ProjectSettings::Load(root);
    Assets::SetRoot(root);
    Random::Seed(options.seed);
    Log::Debug("random seed: " + std::to_string(options.seed) + " (--seed replays this launch)");
    _time.fixedDeltaTime = _project.fixedTimeStep;
    _time.maximumDeltaTime = _project.maximumDeltaTime;
    _screenWidth = options.screenWidth;
    _screenHeight = options.screenHeight;
    _previous = g_current;
    g_current = this;
    _scene = std::make_unique<Scene>(*this);
}

Runtime::~Runtime() {
    // Tearing down the scene runs OnDisable and OnDestroy, which may ask for Runtime::Current(),
    // so this runtime is made current first. The scene goes while the subsystems still exist, and
    // they then go from last added to first.
    Runtime* saved = g_current;
    g_current = this;
    _scene.reset();
    Assets::Clear();
    while (!_subsystems.empty()) _subsystems.pop_back();
    // If this runtime was the current one, the one it displaced comes back; otherwise the current
    // one stays.
    g_current = saved == this ? _previous : saved;
}

// Needs a live runtime, as the pointer is not checked; code that may run without one uses
// CurrentOrNull.
Runtime& Runtime::Current() { return *g_current; }
Runtime* Runtime::CurrentOrNull() { return g_current; }

void Runtime::SetScreenSize(int width, int height) {
    _screenWidth = std::max(1, width);
    _screenHeight = std::max(1, height);
}

Subsystem& Runtime::AddSubsystem(std::unique_ptr<Subsystem> subsystem) {
    _subsystems.push_back(std::move(subsystem));
    return *_subsystems.back();
}

void Runtime::Frame(float frameTime) {
    Runtime* saved = g_current;
    g_current = this;
    TimeState& t = _time;
    t.frameCount++;
    // The cap keeps a long hitch from turning into a burst of physics steps. With a maximum of
    // 0.1, a frame of 0.5 s moves game time by 0.1 s at time scale 1, while realTime moves by the
    // full 0.5 s.
    float capped = std::min(std::max(frameTime, 0.0f), t.maximumDeltaTime);
    t.unscaledDeltaTime = frameTime;
    t.realTime += frameTime;
    // flowTime stops during a pause but ignores the cap and the time scale; it is the clock that
    // real-seconds waits of routines are measured against.
    if (!t.paused) t.flowTime += frameTime;
    t.deltaTime = t.paused ? 0.0f : capped * t.timeScale;
    t.gameTime += t.deltaTime;

    // 1. Input.
    Stage("input");
    for (auto& s : _subsystems) s->ReadInput(_input);
    _input.BeginFrame();

    // 2. Physics, in fixed steps.
    Stage("physics");
    // What does not fill a step is carried over: with steps of 0.02, a deltaTime of 0.05 gives two
    // steps and leaves 0.01 for the next frame. A step length of zero would never drain the
    // accumulator, hence the second condition.
    t.accumulator += t.deltaTime;
    while (t.accumulator >= t.fixedDeltaTime && t.fixedDeltaTime > 0) {
        t.inPhysicsStep = true;
        t.physicsStepCount++;
        _scene->RunFixedUpdates();
        _scene->ResumeRoutines(WaitKind::NextPhysicsStep, t.gameTime, t.flowTime);
        for (auto& s : _subsystems) s->PhysicsStep(t.fixedDeltaTime);
        t.inPhysicsStep = false;
        t.accumulator -= t.fixedDeltaTime;
        t.fixedTime += t.fixedDeltaTime;
    }

    // 3. Before-first-frame.
    Stage("start");
    // Comes after physics, so a component awoken in the last frame gets its first FixedUpdate only
    // in a frame after its Start.
    _scene->RunStarts();
    // 4. Frame moments.
    Stage("update");
    _scene->RunUpdates();
    // 5. Delayed calls and routines.
    Stage("scheduled");
    _scene->RunDueInvokes(t.gameTime);
    _scene->ResumeRoutines(WaitKind::NextFrame, t.gameTime, t.flowTime);
    // 6. Animation.
    Stage("animation");
    for (auto& s : _subsystems) s->Animate();
    // 7. Visibility.
    Stage("visibility");
    for (auto& s : _subsystems) s->UpdateVisibility();
    // 8. UI and drawing, then the end of the frame.
    Stage("draw");
    for (auto& s : _subsystems) s->Draw();
    // A separate loop, so that every subsystem has drawn before the first one presents.
    for (auto& s : _subsystems) s->Present();
    Stage("end");
    // Queued deletions are carried out before a pending load, so the load does not meet objects
    // that are already due to go.
    _scene->FlushDestroyed();
    ApplyPendingLoad();
    g_current = saved;
}

int Runtime::BuildIndexOf(std::string_view name) const {
    const auto& order = _project.buildOrder;
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i] == name) return static_cast<int>(i);
    return -1;
}

// Only records the wish: a later request in the same frame replaces an earlier one, and an index
// out of range leaves the earlier one standing.
void Runtime::RequestLoad(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= static_cast<int>(_project.buildOrder.size())) {
        Log::Error("LoadScene: build index " + std::to_string(buildIndex) + " is out of range");
        return;
    }
    _pendingLoad = buildIndex;
    _loadRequestedMs = LoadTiming::MsSinceStart();
}

namespace {
// While a scene loads, scene memory maps what it needs instead of refusing.
struct SceneLoading {
    // Keeps the earlier setting, so when BuildScene's guard ends inside that of ApplyPendingLoad,
    // loading stays switched on.
    bool was = scene_memory::SetLoading(true);
    ~SceneLoading() { scene_memory::SetLoading(was); }
};
}  // namespace

void Runtime::ApplyPendingLoad() {
    if (_pendingLoad < 0) return;
    int index = _pendingLoad;
    // Cleared before the load, so a broken file is not tried again every frame, and a request made
    // by the new scene's creation moments survives until the next frame.
    _pendingLoad = -1;
    // Reading the file too: the load's text and the built scene come from scene memory.
    ScopedSceneMemory sceneMemory;
    SceneLoading loading;
    try {
        LoadSceneNow(index);
    } catch (const AssetError& e) {
        // The old scene stays: a broken file never leaves a half-built scene behind.
        Log::Error(e.what());
    }
}

bool Runtime::LoadSceneNow(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= static_cast<int>(_project.buildOrder.size()))
        throw AssetError("project.json: /buildOrder: no scene at build index " + std::to_string(buildIndex));
    const std::string& name = _project.buildOrder[static_cast<std::size_t>(buildIndex)];
    std::string label = "scenes/" + name + ".json";
    BuildScene(buildIndex, name, label, Assets::ReadText(label));
    return true;
}

// The scene's name is the label without folders and extension: "scenes/intro.json" gives "intro".
// A name outside the build order gets index -1.
void Runtime::LoadSceneFromJson(std::string_view fileLabel, std::string_view jsonText) {
    std::string name(fileLabel);
    if (auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
    if (auto dot = name.rfind('.'); dot != std::string::npos) name = name.substr(0, dot);
    BuildScene(BuildIndexOf(name), name, fileLabel, jsonText);
}

void Runtime::BuildScene(int index, const std::string& name, std::string_view label,
                         std::string_view text) {
    Runtime* saved = g_current;
    g_current = this;
    // Restoring in a destructor also covers the case where the loader throws.
    struct Restore {
        Runtime*& current;
        Runtime* saved;
        ~Restore() { current = saved; }
    } restore{g_current, saved};
    // The scene and its templates are built in scene memory, which maps what it needs while the
    // scene loads; the old scene's blocks go back on the free lists for the new one.
    ScopedSceneMemory sceneMemory;
    SceneLoading loading;
    const double began = LoadTiming::MsSinceStart();
    // Build first (nothing runs), so a broken file leaves the current scene untouched.
    std::vector<SceneObject*> roots = SceneLoader::BuildScene(*_scene, label, text);
    _scene->DestroyAllButKept();
    _time.paused = false;  // nothing of the old scene is left to wait for a resume
    for (auto& s : _subsystems) s->SceneUnloaded();
    // Set before Attach, so the Awake and OnEnable calls it sets off already see the new scene as
    // the active one.
    _activeIndex = index;
    _activeName = name;
    for (SceneObject* r : roots) _scene->Attach(*r);
    // What the scene will copy during play (its pools' copies with their bodies and joints) is
    // reserved now: as much again as the built scene and its templates hold.
    scene_memory::Reserve(scene_memory::GetUsage().inUse);
    ++_scenesBuilt;
    _lastBuildMs = LoadTiming::MsSinceStart() - began;
    if (Log::Level() == LogLevel::Debug) LoadTiming::Mark("scene " + name + " built");
}

void Runtime::RequestQuit(int exitCode) {
    _quit = true;
    _exitCode = exitCode;
}

}  // namespace engine

namespace engine {
std::vector<std::string> Runtime::CheckAssets() {
    Runtime* saved = g_current;
    g_current = this;
    std::vector<std::string> problems = SceneLoader::CheckAll();
    g_current = saved;
    return problems;
}
}  // namespace engine

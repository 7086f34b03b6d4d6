// The headless harness: a runtime with every linked backend, a scene from the assets folder or
// an inline JSON snippet, fixed-length frames, injected touches, clicks and keys.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/host.h"
#include "engine/runtime.h"
#include "engine/scene.h"

namespace testing_support {

struct HarnessOptions {
    float frameTime = 1.0f / 60.0f;
    std::uint64_t seed = 0;
    std::string assetsRoot;      // empty: the built-in assets
    std::string dataDir;         // empty: a fresh temporary folder per harness
    bool installBackends = true;  // every backend linked into the test executable
    int screenWidth = 1280;
    int screenHeight = 720;
    std::string advertsMode = "simulated";
    bool offline = false;
    bool timedAudio = false;  // headless sounds timed, not mixed (see RuntimeOptions)
};

// The options of a windowed runtime drawing offscreen (no display needed), `width` x `height`.
engine::RuntimeOptions OffscreenWindow(const std::string& dataDir, int width, int height);

// A temporary folder removed when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return _path; }
    std::string File(std::string_view name) const { return _path + "/" + std::string(name); }

private:
    std::string _path;
};

// A throw-away assets folder: starts with the built-in project.json; tests add scenes,
// templates and other files.
class TempAssets {
public:
    TempAssets();
    const std::string& Path() const { return _dir.Path(); }
    // Writes Path()/relative, creating folders.
    void Write(std::string_view relative, std::string_view text);

private:
    TempDir _dir;
};

class Harness {
public:
    explicit Harness(HarnessOptions options = {});
    ~Harness();

    engine::Runtime& Runtime() { return *_runtime; }
    engine::Scene& Scene() { return _runtime->GetScene(); }
    const std::string& DataDir() const { return _dataDir; }

    // A scene of the assets folder, by name (build order or scenes/NAME.json).
    void LoadScene(std::string_view name);
    // A scene given inline: {"objects": [...]} or just the array of object entries.
    void LoadSnippet(std::string_view json, std::string_view label = "snippet.json");

    void Step(int frames = 1);
    void StepSeconds(double seconds);
    // Steps until the predicate holds (true) or the time runs out (false).
    template <class Pred>
    bool StepUntil(Pred pred, double maxSeconds) {
        double end = _runtime->GetTime().realTime + maxSeconds;
        while (_runtime->GetTime().realTime < end) {
            if (pred()) return true;
            Step();
        }
        return pred();
    }

    // Input for the next frame, pixels from the bottom-left corner.
    void Tap(float x, float y, int finger = 0);
    void TouchDown(int finger, float x, float y);
    void TouchMove(int finger, float x, float y);
    void TouchUp(int finger, float x, float y);
    void Click(float x, float y);
    void MouseMove(float x, float y);
    void PressKey(engine::Key key);

    engine::SceneObject* Find(std::string_view path) { return engine::Objects::Find(path); }
    engine::SceneObject& Get(std::string_view path);
    template <class T>
    T& Get(std::string_view path) {
        T* c = Get(path).GetComponent<T>();
        if (!c) Fail(std::string("no such component on ") + std::string(path));
        return *c;
    }

private:
    [[noreturn]] static void Fail(const std::string& why);
    HarnessOptions _options;
    std::unique_ptr<TempDir> _tempData;
    std::string _dataDir;
    std::unique_ptr<engine::Runtime> _runtime;
};

// The built executable (for end-to-end runs), from SNOWBOUND_BUILD_DIR set by CTest.
std::string SnowboundExecutable();
// Runs a command, returns its exit code; stdout+stderr go to `output`.
int RunCommand(const std::string& command, std::string* output = nullptr);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, std::string_view text);

}  // namespace testing_support

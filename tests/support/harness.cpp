/*
 * Gives tests one engine::Runtime per Harness, built in the constructor, and passes every load,
 * input event and frame through it. The input calls run no frame themselves, so a test loads a
 * scene, injects events, then calls Step or StepSeconds before checking the result. Lookups throw
 * when nothing is found, which ends the test instead of handing back null. Beside this stand
 * self-removing temporary folders, whole-file reads and writes, and a way to run a command and
 * capture what it prints.
 */
#include "harness.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace testing_support {

engine::RuntimeOptions OffscreenWindow(const std::string& dataDir, int width, int height) {
    engine::RuntimeOptions o;
    o.headless = false;
    o.offscreen = true;
    o.dataDir = dataDir;
    o.screenWidth = width;
    o.screenHeight = height;
    return o;
}


TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "snowbound-test-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs a writable buffer ending in a NUL; it also
    // creates the folder.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    _path = buf.data();
}

TempDir::~TempDir() {
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(_path, ec);
}

TempAssets::TempAssets() {
    Write("project.json", ReadFile(std::string(SNOWBOUND_SOURCE_ASSETS) + "/project.json"));
}

void TempAssets::Write(std::string_view relative, std::string_view text) {
    std::filesystem::path p = std::filesystem::path(_dir.Path()) / relative;
    // An ofstream creates no folders, so "scenes/a.json" needs "scenes" made first.
    std::filesystem::create_directories(p.parent_path());
    WriteFile(p.string(), text);
}

Harness::Harness(HarnessOptions options) : _options(std::move(options)) {
    if (_options.dataDir.empty()) {
        _tempData = std::make_unique<TempDir>();
        _dataDir = _tempData->Path();
    } else {
        _dataDir = _options.dataDir;
    }
    engine::RuntimeOptions ro;
    ro.assetsRoot = _options.assetsRoot;
    ro.dataDir = _dataDir;
    ro.seed = _options.seed;
    ro.headless = true;
    ro.frameTime = _options.frameTime;
    ro.screenWidth = _options.screenWidth;
    ro.screenHeight = _options.screenHeight;
    ro.advertsMode = _options.advertsMode;
    ro.offline = _options.offline;
    ro.timedAudio = _options.timedAudio;
    _runtime = std::make_unique<engine::Runtime>(ro);
    if (_options.installBackends) engine::Backends::InstallAll(*_runtime);
}

// Members go in reverse order of declaration: the runtime is destroyed before _tempData removes
// the folder it was given.
Harness::~Harness() = default;

void Harness::LoadScene(std::string_view name) {
    int index = _runtime->BuildIndexOf(name);
    if (index >= 0) {
        _runtime->LoadSceneNow(index);
        return;
    }
    // A scene outside the build order is read by file name: "sled" becomes "scenes/sled.json".
    std::string label = "scenes/" + std::string(name) + ".json";
    _runtime->LoadSceneFromJson(label, engine::Assets::ReadText(label));
}

void Harness::LoadSnippet(std::string_view json, std::string_view label) {
    std::string text(json);
    std::size_t first = text.find_first_not_of(" \t\r\n");
    // A bare array such as [{"name": "A"}] becomes {"objects": [{"name": "A"}]}; blank text passes
    // through unchanged.
    if (first != std::string::npos && text[first] == '[') text = "{\"objects\": " + text + "}";
    _runtime->LoadSceneFromJson(label, text);
}

void Harness::Step(int frames) {
    for (int i = 0; i < frames; ++i) _runtime->Frame(_options.frameTime);
}

void Harness::StepSeconds(double seconds) {
    // Whole frames only, so the time is rounded up: 0.31 s at 60 frames a second takes 19. The
    // small slack keeps a clock that rounding leaves just short of the end from costing one more
    // frame.
    double end = _runtime->GetTime().realTime + seconds - 1e-9;
    while (_runtime->GetTime().realTime < end) Step();
}

void Harness::Tap(float x, float y, int finger) {
    _runtime->GetInput().TouchDown(finger, {x, y});
    _runtime->GetInput().TouchUp(finger, {x, y});
}
void Harness::TouchDown(int f, float x, float y) { _runtime->GetInput().TouchDown(f, {x, y}); }
void Harness::TouchMove(int f, float x, float y) { _runtime->GetInput().TouchMove(f, {x, y}); }
void Harness::TouchUp(int f, float x, float y) { _runtime->GetInput().TouchUp(f, {x, y}); }
void Harness::Click(float x, float y) {
    auto& in = _runtime->GetInput();
    in.MouseMove({x, y});
    in.MouseDown(0, {x, y});
    in.MouseUp(0, {x, y});
}
void Harness::MouseMove(float x, float y) { _runtime->GetInput().MouseMove({x, y}); }
void Harness::PressKey(engine::Key key) {
    _runtime->GetInput().KeyDown(key);
    _runtime->GetInput().KeyUp(key);
}

engine::SceneObject& Harness::Get(std::string_view path) {
    engine::SceneObject* o = engine::Objects::Find(path);
    if (!o) Fail("no object at " + std::string(path));
    return *o;
}

// A gtest ASSERT would only return from the current function, and only a void one; throwing also
// unwinds the test that called Get.
void Harness::Fail(const std::string& why) { throw std::runtime_error(why); }

std::string SnowboundExecutable() {
    // The environment variable, read at run time, wins over the path compiled in.
    const char* dir = std::getenv("SNOWBOUND_BUILD_DIR");
    return std::string(dir ? dir : SNOWBOUND_BUILD_DIR) + "/snowbound";
}

// The pipe is drained to its end before pclose waits, since a child blocked on a full pipe would
// never exit. Returns -1 when the pipe cannot be opened, leaving `output` untouched, or when there
// was no normal exit.
int RunCommand(const std::string& command, std::string* output) {
    std::string full = command + " 2>&1";
    FILE* p = popen(full.c_str(), "r");
    if (!p) return -1;
    std::array<char, 4096> buf;
    std::string out;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    int status = pclose(p);
    if (output) *output = out;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Bytes come back unconverted; a file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace testing_support

// A launch of the game: makes the runtime with every linked backend, replays recorded input,
// loads the first scene, runs the main loop and writes the dump. The executable and the
// end-to-end tests use it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/runtime.h"

namespace engine {

class FrameStatsRecorder;

// One recorded input event, in seconds from the start of the launch.
struct RecordedInput {
    double t = 0;
    enum class Kind {
        Tap, TouchDown, TouchMove, TouchUp, Click, MouseDown, MouseUp, MouseMove, Key, KeyDown, KeyUp,
        FocusLost, FocusGained, PadButton, PadAxis, PadAdded, PadRemoved
    } kind;
    int finger = 0;
    Vector2 position{0, 0};
    Key key = Key::Escape;
    int pad = 0;
    PadButton button = PadButton::A;
    enum class State { Press, Down, Up } state = State::Press;  // keys' and pad buttons'
    PadAxis axis = PadAxis::LeftX;
    float value = 0;
};
// Parses an --input file's text; on error returns false with a one-line message.
bool ParseRecordedInput(std::string_view text, std::vector<RecordedInput>& out, std::string& error);

struct LaunchOptions : RuntimeOptions {
    std::string scene;       // empty: build index 0
    double seconds = -1;     // stop after this much real time (< 0: run until quit)
    std::vector<RecordedInput> input;  // --input, read and parsed by the command line
    std::string dumpFile;    // --dump
    std::string frameStatsFile;  // --frame-stats
    bool checkAssets = false;
    LogLevel logLevel = LogLevel::Warning;
};

// Feeds recorded input into the frame's input state, as a backend would feed SDL's events.
class InputReplay final : public Subsystem {
public:
    explicit InputReplay(Runtime& runtime, std::vector<RecordedInput> events);
    const char* SubsystemName() const override { return "InputReplay"; }
    void ReadInput(InputState& input) override;
    void Add(const RecordedInput& e);

private:
    Runtime& _runtime;
    std::vector<RecordedInput> _events;
    std::size_t _next = 0;
};

class Host {
public:
    explicit Host(LaunchOptions options);
    ~Host();
    // Runs the launch to its end; returns the process exit code.
    int Run();
    // Set-up without running (tests step the runtime themselves); false with a message on error.
    bool Start(std::string& error);
    Runtime& GetRuntime() { return *_runtime; }
    InputReplay* Replay() { return _replay; }

private:
    bool LoadFirstScene(std::string& error);
    void WriteDump();
    void WriteFrameStats();

    LaunchOptions _options;
    std::unique_ptr<Runtime> _runtime;
    InputReplay* _replay = nullptr;
    std::unique_ptr<FrameStatsRecorder> _frameStats;
};

}  // namespace engine

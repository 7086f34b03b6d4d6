// The SDL window, its GL 3.3 core context and the event loop: SDL events become the frame's
// input state (touches, mouse, keys), the window follows the device settings (full screen, frame
// rate limit, screen saver) and closing it quits cleanly. Without a display, a launch that asks
// for screenshots renders offscreen (SDL's EGL offscreen driver) instead of failing.
#include <SDL.h>
#include <fcntl.h>
#include <stb_image.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/assets.h"
#include "engine/device.h"
#include "engine/frame_counters.h"
#include "engine/load_timing.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/window.h"
#include "server_window_size.h"

namespace engine {

namespace {

constexpr const char* kHowToRun = "run with --headless, or under xvfb-run";

// The GL driver keeps compiled shaders in the user's cache folder and maps its files: on a full
// disk the mapping faults inside the driver (SIGBUS) at the window's first shaders. A cache folder
// that cannot take a megabyte starts the driver with its disk cache off, for this process.
void DriverCacheOffUnlessWritable() {
    if (std::getenv("MESA_SHADER_CACHE_DISABLE")) return;  // set by the user: it stands
    std::string folder;
    if (const char* own = std::getenv("MESA_SHADER_CACHE_DIR"); own && *own) folder = own;
    else if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) folder = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) folder = std::string(home) + "/.cache";
    if (folder.empty()) return;
    std::string problem;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::string probe = folder + "/.snowbound-probe-XXXXXX";
    const int fd = ec ? -1 : mkstemp(probe.data());
    if (ec) problem = ec.message();
    else if (fd < 0) problem = std::strerror(errno);
    if (fd >= 0) {
        if (const int err = posix_fallocate(fd, 0, 1 << 20); err != 0) problem = std::strerror(err);
        close(fd);
        unlink(probe.c_str());
    }
    if (problem.empty()) return;
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    Log::Warning("the cache folder " + folder + " cannot take a write (" + problem +
                 "): the graphics driver starts with its shader cache off");
}

// By SDL's own name for the key, the name bindings are stored under; the keypad's Enter is Return.
bool MapKey(SDL_Keycode code, Key& out) {
    if (code == SDLK_KP_ENTER) code = SDLK_RETURN;
    if (code == SDLK_UNKNOWN) return false;
    return KeyFromName(SDL_GetKeyName(code), out);
}

// SDL's game controller buttons and axes come in the order of PadButton and PadAxis.
static_assert(SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1 == static_cast<int>(PadButton::Count));
static_assert(SDL_CONTROLLER_AXIS_TRIGGERRIGHT + 1 == static_cast<int>(PadAxis::Count));

int MapButton(Uint8 b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        default: return -1;
    }
}

// An environment variable set, when it was not, until the end of the scope: what SDL reads from
// the environment while the window opens, never passed on to programs the game starts later.
struct ScopedVariable {
    ScopedVariable(const char* name, const char* value)
        : _name(name), _set(!std::getenv(name) && setenv(name, value, 1) == 0) {}
    ~ScopedVariable() {
        if (_set) unsetenv(_name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* _name;
    bool _set;
};

class SdlWindow final : public WindowBackend {
public:
    explicit SdlWindow(Runtime& runtime) : _runtime(runtime) { Open(); }

    ~SdlWindow() override {
        for (SDL_GameController* c : _pads)
            if (c) SDL_GameControllerClose(c);
        if (_padsStarted) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        if (_context) SDL_GL_DeleteContext(_context);
        if (_window) SDL_DestroyWindow(_window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    const char* SubsystemName() const override { return "window"; }
    bool HasGL() const override { return _context != nullptr; }
    int DrawableWidth() const override { return _drawW; }
    int DrawableHeight() const override { return _drawH; }
    bool Offscreen() const override { return _offscreen; }
    double FrameBudgetMs() const override {
        const int fps = Device::TargetFrameRate();
        return 1000.0 / (fps > 0 ? fps : 60);
    }

    void ReadInput(InputState& input) override {
        ApplyDeviceSettings();
        SDL_Event e;
        while (SDL_PollEvent(&e)) Handle(e, input);
        // A window manager grants a full-screen or window request some frames later, and SDL
        // may not report it: look again for a while after each request.
        if (_sizeChecksLeft > 0) {
            --_sizeChecksLeft;
            UpdateSize();
        }
    }

    void SwapBuffers() override {
        SDL_GL_SwapWindow(_window);
        LimitFrameRate();
    }

private:
    using Clock = std::chrono::steady_clock;

    void Open() {
        const RuntimeOptions& o = _runtime.Options();
        const char* driver = std::getenv("SDL_VIDEODRIVER");
#ifdef __EMSCRIPTEN__
        const bool display = true;  // the page's canvas
#else
        const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
#endif
        if (driver && *driver) {
            _offscreen = std::strcmp(driver, "offscreen") == 0;
        } else if (!display) {
            if (!o.offscreen && o.screenshots.empty())
                throw std::runtime_error(std::string("no display to open a window on: ") + kHowToRun +
                                         " (--screenshot works without a display)");
            // SDL would try X11 first and print an error line before falling back.
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            _offscreen = true;
        }
        if (o.offscreen && !_offscreen && !display) _offscreen = true;

        // A click also counts as a touch (touch-only controls work with a mouse), and a touch
        // also moves the mouse (mouse-only controls work on a touch screen).
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "1");
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
        SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
        DriverCacheOffUnlessWritable();
        LoadTiming::Mark("window: video system starts");
        // The game reads keys, never text: on X11 the input method SDL opens would parse the
        // locale's whole compose table (about 12 ms of every start under a UTF-8 locale) for
        // sequences nothing here uses. Only for that call: programs the game starts (a browser for
        // a link) get the environment as it was.
        const bool composeSkipped = !std::getenv("XCOMPOSEFILE") && setenv("XCOMPOSEFILE", "/dev/null", 0) == 0;
        // The window's class is the launcher entry's id, so desktops show the entry's name and icon
        // for the running window. SDL reads it from the environment only (a class set there wins),
        // when the video system starts (X11) and when the window is made (Wayland).
        const ScopedVariable x11Class("SDL_VIDEO_X11_WMCLASS", SNOWBOUND_APP_ID);
        const ScopedVariable waylandClass("SDL_VIDEO_WAYLAND_WMCLASS", SNOWBOUND_APP_ID);
        const int videoStarted = SDL_InitSubSystem(SDL_INIT_VIDEO);
        if (composeSkipped) unsetenv("XCOMPOSEFILE");
        if (videoStarted != 0)
            throw std::runtime_error(std::string("cannot open the video system (") + SDL_GetError() + "): " + kHowToRun);
        // With DISPLAY (or WAYLAND_DISPLAY) set to a display that cannot be opened, SDL falls back
        // to its offscreen driver: no window would appear and the game would run unseen.
        if (const char* used = SDL_GetCurrentVideoDriver(); !_offscreen && used &&
            (std::strcmp(used, "offscreen") == 0 || std::strcmp(used, "dummy") == 0)) {
            if (o.screenshots.empty() && !o.offscreen) {
                const char* x = std::getenv("DISPLAY");
                const char* w = std::getenv("WAYLAND_DISPLAY");
                std::string which = x && *x ? std::string("DISPLAY=") + x : std::string("WAYLAND_DISPLAY=") + (w ? w : "");
                SDL_QuitSubSystem(SDL_INIT_VIDEO);
                throw std::runtime_error("cannot open the display (" + which + "): " + kHowToRun);
            }
            _offscreen = true;  // only screenshots were asked for: render them offscreen
        }

        LoadTiming::Mark("window: video system started");
#ifdef __EMSCRIPTEN__
        // WebGL 2: OpenGL ES 3.0.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
#else
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
#endif
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
#ifdef __EMSCRIPTEN__
        _fullScreen = false;  // a page starts in its tab (see FollowThePage)
#else
        _fullScreen = Device::FullScreen();
#endif
        if (_fullScreen && !_offscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        _window = SDL_CreateWindow(_runtime.Project().name.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   o.screenWidth, o.screenHeight, flags);
        if (!_window)
            throw std::runtime_error(std::string("cannot open a window (") + SDL_GetError() + "): " + kHowToRun);
        LoadTiming::Mark("window: created");
        if (!_offscreen) SetIcon();
        _context = SDL_GL_CreateContext(_window);
        LoadTiming::Mark("window: GL context created");
        if (!_context)
            throw std::runtime_error(std::string("cannot create an OpenGL 3.3 core context (") + SDL_GetError() +
                                     "): " + kHowToRun);
        SDL_GL_MakeCurrent(_window, _context);
        // Our own limiter paces frames (vsync is not available everywhere, e.g. Xvfb).
        SDL_GL_SetSwapInterval(0);
        UpdateSize();
        _sizeChecksLeft = 120;
        // Pads plugged in before the start arrive as "added" events with the first poll.
        _padsStarted = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
        if (!_padsStarted) Log::Warning(std::string("gamepads are not available: ") + SDL_GetError());
        _sleepTimeout = Device::SleepTimeout();
        ApplySleep();
        _nextFrame = Clock::now();
    }

    // The game's icon (rendered from its own models into assets/icons/) on the window; a missing
    // file only costs the icon.
    void SetIcon() {
        const std::string path = Assets::PathOf("icons/icon_128.png");
        int w = 0, h = 0, channels = 0;
        unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &channels, 4);
        if (!pixels) {
            Log::Warning("window icon: " + path + ": " + stbi_failure_reason());
            return;
        }
        if (SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32)) {
            SDL_SetWindowIcon(_window, icon);
            SDL_FreeSurface(icon);
        }
        stbi_image_free(pixels);
    }

    void UpdateSize() {
        SDL_GetWindowSize(_window, &_winW, &_winH);
        SDL_GL_GetDrawableSize(_window, &_drawW, &_drawH);
        if (_drawW <= 0 || _drawH <= 0) _drawW = _winW, _drawH = _winH;
        ServerSize();
        if (_drawW != _runtime.ScreenWidth() || _drawH != _runtime.ScreenHeight()) _runtime.SetScreenSize(_drawW, _drawH);
    }

    // SDL takes a full-screen request as granted and reports the screen's size, even where
    // nothing grants it (an X server without a window manager keeps the window as it was).
    void ServerSize() {
        int w = 0, h = 0;
        if (_offscreen || !ServerWindowSize(_window, w, h)) return;
        _winW = _drawW = w;
        _winH = _drawH = h;
    }

    void ApplySleep() {
        if (_sleepTimeout == Device::NeverSleep) SDL_DisableScreenSaver();
        else SDL_EnableScreenSaver();
    }

    void ApplyDeviceSettings() {
#ifdef __EMSCRIPTEN__
        FollowThePage();
#endif
        bool fs = Device::FullScreen();
        // On a phone the game's full-screen request hides the system bars; on a desktop it would
        // take over the display, so a window size chosen on the command line wins until the
        // player presses F11.
        if (_runtime.Options().windowSizeGiven && !_playerToggledFullScreen && !Device::FullScreenChosen())
            fs = _fullScreen;
        if (fs != _fullScreen) {
            _fullScreen = fs;
            if (!_offscreen) SDL_SetWindowFullscreen(_window, fs ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
            UpdateSize();
            _sizeChecksLeft = 120;
        }
        int sleep = Device::SleepTimeout();
        if (sleep != _sleepTimeout) {
            _sleepTimeout = sleep;
            ApplySleep();
        }
    }

#ifdef __EMSCRIPTEN__
    // In the browser the page decides: full screen only when the player asks in the settings
    // (the browser allows it only after a gesture), and the player may leave it with the
    // browser's own key. The device setting follows what the page shows, so the settings panel
    // shows it and one press of its button changes it.
    void FollowThePage() {
        const bool shown = (SDL_GetWindowFlags(_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        if (_fullScreen && !shown) {
            _fullScreen = false;  // left with the browser's key
            Device::SetFullScreen(false);
            UpdateSize();
        }
        if (!_playerToggledFullScreen && !Device::FullScreenChosen() && Device::FullScreen() != _fullScreen)
            Device::SetFullScreen(_fullScreen);
    }
#endif

    void LimitFrameRate() {
#ifdef __EMSCRIPTEN__
        return;  // the browser calls each frame when the page is painted; sleeping would stall it
#endif
        const int fps = Device::TargetFrameRate();
        if (fps <= 0 || _runtime.Options().noFrameLimit) return;
        const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
        _nextFrame += period;
        auto now = Clock::now();
        if (_nextFrame > now) {
            std::this_thread::sleep_until(_nextFrame);
            FrameCounters::Get().limiterSleepSeconds += std::chrono::duration<double>(Clock::now() - now).count();
        } else if (now - _nextFrame > period) {
            _nextFrame = now;  // fell behind: do not rush to catch up
        }
    }

    // Window points (top-left origin) to screen pixels from the bottom-left corner.
    Vector2 FromWindow(float x, float y) const {
        float sx = _winW > 0 ? static_cast<float>(_drawW) / static_cast<float>(_winW) : 1.0f;
        float sy = _winH > 0 ? static_cast<float>(_drawH) / static_cast<float>(_winH) : 1.0f;
        return {x * sx, static_cast<float>(_drawH) - y * sy};
    }
    // SDL touch positions are 0..1 of the window, top-left origin.
    Vector2 FromTouch(float x, float y) const {
        return {x * static_cast<float>(_drawW), (1.0f - y) * static_cast<float>(_drawH)};
    }

    int FingerSlot(SDL_TouchID touch, SDL_FingerID finger, bool create) {
        for (std::size_t i = 0; i < _fingers.size(); ++i)
            if (_fingers[i].used && _fingers[i].touch == touch && _fingers[i].finger == finger)
                return static_cast<int>(i);
        if (!create) return -1;
        for (std::size_t i = 0; i < _fingers.size(); ++i)
            if (!_fingers[i].used) {
                _fingers[i] = {touch, finger, true};
                return static_cast<int>(i);
            }
        return -1;
    }

    void Handle(const SDL_Event& e, InputState& input) {
        switch (e.type) {
            case SDL_QUIT:
                _runtime.RequestQuit(0);
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)
                    UpdateSize();
                // Recorded input's focus-lost / focus-gained take this same path.
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_MINIMIZED)
                    input.FocusLost();
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_RESTORED)
                    input.FocusGained();
#ifdef __EMSCRIPTEN__
                // The tab hidden or shown again (the page's visibility).
                if (e.window.event == SDL_WINDOWEVENT_HIDDEN) input.FocusLost();
                if (e.window.event == SDL_WINDOWEVENT_SHOWN) input.FocusGained();
#endif
                break;
            case SDL_APP_WILLENTERBACKGROUND:
                input.FocusLost();
                break;
            case SDL_APP_DIDENTERFOREGROUND:
                input.FocusGained();
                break;
            case SDL_KEYDOWN: {
                if (e.key.repeat) break;
                Key k;
                if (!MapKey(e.key.keysym.sym, k)) break;
                input.KeyDown(k);
                if (k == Key::F11) {
                    _playerToggledFullScreen = true;
                    Device::SetFullScreen(!_fullScreen);
                }
                break;
            }
            case SDL_KEYUP: {
                Key k;
                if (MapKey(e.key.keysym.sym, k)) input.KeyUp(k);
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                int b = MapButton(e.button.button);
                if (b < 0) break;
                Vector2 p = FromWindow(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
                if (e.type == SDL_MOUSEBUTTONDOWN) input.MouseDown(b, p);
                else input.MouseUp(b, p);
                break;
            }
            case SDL_MOUSEMOTION:
                input.MouseMove(FromWindow(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
                break;
            case SDL_FINGERDOWN: {
                int slot = FingerSlot(e.tfinger.touchId, e.tfinger.fingerId, true);
                if (slot >= 0) input.TouchDown(slot, FromTouch(e.tfinger.x, e.tfinger.y));
                break;
            }
            case SDL_FINGERMOTION: {
                int slot = FingerSlot(e.tfinger.touchId, e.tfinger.fingerId, false);
                if (slot >= 0) input.TouchMove(slot, FromTouch(e.tfinger.x, e.tfinger.y));
                break;
            }
            case SDL_FINGERUP: {
                int slot = FingerSlot(e.tfinger.touchId, e.tfinger.fingerId, false);
                if (slot < 0) break;
                input.TouchUp(slot, FromTouch(e.tfinger.x, e.tfinger.y));
                _fingers[static_cast<std::size_t>(slot)].used = false;
                break;
            }
            case SDL_CONTROLLERDEVICEADDED: {
                SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which);
                if (!c) break;
                const int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
                if (!KeepPad(id, c)) {
                    SDL_GameControllerClose(c);
                    break;
                }
                input.PadAdded(id);
                break;
            }
            case SDL_CONTROLLERDEVICEREMOVED:
                for (std::size_t i = 0; i < _pads.size(); ++i)
                    if (_pads[i] && _padIds[i] == e.cdevice.which) {
                        SDL_GameControllerClose(_pads[i]);
                        _pads[i] = nullptr;
                        input.PadRemoved(e.cdevice.which);
                    }
                break;
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP:
                if (e.cbutton.button >= static_cast<int>(PadButton::Count)) break;
                if (e.type == SDL_CONTROLLERBUTTONDOWN) input.PadButtonDown(e.cbutton.which, static_cast<PadButton>(e.cbutton.button));
                else input.PadButtonUp(e.cbutton.which, static_cast<PadButton>(e.cbutton.button));
                break;
            case SDL_CONTROLLERAXISMOTION:
                if (e.caxis.axis >= static_cast<int>(PadAxis::Count)) break;
                input.PadAxisMoved(e.caxis.which, static_cast<PadAxis>(e.caxis.axis),
                                   static_cast<float>(e.caxis.value) / 32767.0f);
                break;
            default:
                break;
        }
    }

    // One slot per open pad; the same pad announced twice keeps its first.
    bool KeepPad(int id, SDL_GameController* c) {
        for (std::size_t i = 0; i < _pads.size(); ++i)
            if (_pads[i] && _padIds[i] == id) return false;
        for (std::size_t i = 0; i < _pads.size(); ++i)
            if (!_pads[i]) {
                _pads[i] = c;
                _padIds[i] = id;
                return true;
            }
        return false;
    }

    struct FingerSlotEntry {
        SDL_TouchID touch = 0;
        SDL_FingerID finger = 0;
        bool used = false;
    };

    Runtime& _runtime;
    SDL_Window* _window = nullptr;
    SDL_GLContext _context = nullptr;
    int _winW = 0, _winH = 0, _drawW = 1, _drawH = 1;
    int _sizeChecksLeft = 0;  // frames that still look at the window's size (see ReadInput)
    bool _offscreen = false;
    bool _fullScreen = false;
    bool _playerToggledFullScreen = false;
    int _sleepTimeout = Device::SystemSetting;
    Clock::time_point _nextFrame;
    std::array<FingerSlotEntry, 10> _fingers{};
    bool _padsStarted = false;
    std::array<SDL_GameController*, InputState::MaxPads> _pads{};
    std::array<int, InputState::MaxPads> _padIds{};
};

}  // namespace

SNOWBOUND_BACKEND(Window, BackendOrder::Platform, [](Runtime& r) -> std::unique_ptr<Subsystem> {
    if (r.Headless()) return nullptr;  // no window, no GL; the render backend still runs visibility
    return std::make_unique<SdlWindow>(r);
});

}  // namespace engine

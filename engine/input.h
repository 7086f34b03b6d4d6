// Per-frame input: touches, the primary mouse button and position, keys and the back key.
// SDL events and recorded input (--input) feed the same state, so a replay takes exactly the path
// a player's fingers take. Positions are pixels from the bottom-left corner.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/math.h"

namespace engine {

enum class TouchPhase : std::uint8_t { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position{0, 0};
    Vector2 deltaPosition{0, 0};
    TouchPhase phase = TouchPhase::Began;
};

// Every key the game knows, each with SDL's name for it ("A", "Space", "Left Shift"): the names
// the stored key bindings and the controls panel use. Keys outside this list are not seen.
#define SNOWBOUND_KEYS(X)                                                                          \
    X(Escape, "Escape") X(Back, "AC Back") X(Space, "Space") X(Return, "Return") X(M, "M")         \
    X(F11, "F11") X(Left, "Left") X(Right, "Right") X(Up, "Up") X(Down, "Down") X(A, "A")          \
    X(D, "D") X(P, "P") X(B, "B") X(C, "C") X(E, "E") X(F, "F") X(G, "G") X(H, "H") X(I, "I")       \
    X(J, "J") X(K, "K") X(L, "L") X(N, "N") X(O, "O") X(Q, "Q") X(R, "R") X(S, "S") X(T, "T")       \
    X(U, "U") X(V, "V") X(W, "W") X(X, "X") X(Y, "Y") X(Z, "Z") X(Num0, "0") X(Num1, "1")           \
    X(Num2, "2") X(Num3, "3") X(Num4, "4") X(Num5, "5") X(Num6, "6") X(Num7, "7") X(Num8, "8")      \
    X(Num9, "9") X(F1, "F1") X(F2, "F2") X(F3, "F3") X(F4, "F4") X(F5, "F5") X(F6, "F6")            \
    X(F7, "F7") X(F8, "F8") X(F9, "F9") X(F10, "F10") X(F12, "F12") X(Tab, "Tab")                   \
    X(Backspace, "Backspace") X(Delete, "Delete") X(Insert, "Insert") X(Home, "Home")               \
    X(End, "End") X(PageUp, "PageUp") X(PageDown, "PageDown") X(LeftShift, "Left Shift")            \
    X(RightShift, "Right Shift") X(LeftCtrl, "Left Ctrl") X(RightCtrl, "Right Ctrl")                \
    X(LeftAlt, "Left Alt") X(RightAlt, "Right Alt") X(Keypad0, "Keypad 0") X(Keypad1, "Keypad 1")   \
    X(Keypad2, "Keypad 2") X(Keypad3, "Keypad 3") X(Keypad4, "Keypad 4") X(Keypad5, "Keypad 5")     \
    X(Keypad6, "Keypad 6") X(Keypad7, "Keypad 7") X(Keypad8, "Keypad 8") X(Keypad9, "Keypad 9")     \
    X(KeypadPlus, "Keypad +") X(KeypadMinus, "Keypad -") X(Comma, ",") X(Period, ".")              \
    X(Slash, "/") X(Semicolon, ";") X(Minus, "-") X(Equals, "=") X(LeftBracket, "[")                \
    X(RightBracket, "]") X(Backslash, "\\") X(Quote, "'") X(Backquote, "`")

enum class Key : std::uint8_t {
#define SNOWBOUND_KEY_ENUM(id, name) id,
    SNOWBOUND_KEYS(SNOWBOUND_KEY_ENUM)
#undef SNOWBOUND_KEY_ENUM
    Count
};
// SDL's key name in any case ("escape", "Space", "left shift"); "back" also names AC Back.
// False when unknown.
bool KeyFromName(std::string_view name, Key& out);
// SDL's name ("Escape", "Left Shift").
std::string_view KeyName(Key key);

// What the game asks of keys and pads, whatever the device: the directions (menus' focus, the
// aim mark, the sled's steering), confirm (press, throw, tap), back, pause and mute. Each action
// has one key the player may change (Bindings) and fixed extras: WASD beside the arrows, Return
// and the keypad's Enter beside confirm, AC Back beside back (an extra yields to a key the player
// bound to another action); on a pad the D-pad and the left stick, A, B, Start and Back.
enum class Action : std::uint8_t { Left, Right, Up, Down, Confirm, Back, Pause, Mute, Count };
// "left", "right", "up", "down", "confirm", "back", "pause", "mute".
std::string_view ActionName(Action action);

// Pad buttons and axes by SDL's game controller names ("a", "dpleft", "start"; "leftx", "lefty").
enum class PadButton : std::uint8_t {
    A, B, X, Y, Back, Guide, Start, LeftStick, RightStick, LeftShoulder, RightShoulder,
    DpadUp, DpadDown, DpadLeft, DpadRight, Count
};
enum class PadAxis : std::uint8_t { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };
bool PadButtonFromName(std::string_view name, PadButton& out);
bool PadAxisFromName(std::string_view name, PadAxis& out);

// The kind of device the player used last: it decides the wording of hints and whether the
// focus ring and the aim mark show. Touch and mouse are one kind (the game's own "tap").
enum class InputDevice : std::uint8_t { Pointer, Keyboard, Gamepad };

// The key of each action. The defaults are Left, Right, Up, Down, Space, Escape, P and M. The
// table is the launch's; the settings backend loads the stored one at start.
class Bindings {
public:
    static Key Get(Action action);
    static Key Default(Action action);
    // The action `key` is bound to; false when none.
    static bool ActionOf(Key key, Action& out);
    // Binds `key` to `action`; an action that had the key gets `action`'s old key (a swap).
    // Stored at once (one row per action, "snowbound.controls.ACTION.KEYNAME").
    static void Rebind(Action action, Key key);
    static void ResetDefaults();
    // Reads the stored bindings (settings backend, at start): an unknown or damaged row keeps the
    // default, with one warning.
    static void Load();
    // For tests and the loader: sets the table without storing.
    static void SetAll(const std::array<Key, static_cast<std::size_t>(Action::Count)>& keys);
};

class Input {
public:
    static int TouchCount();
    static Touch GetTouch(int index);
    // Mouse buttons: 0 primary, 1 secondary, 2 middle.
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButton(int button);
    static bool GetMouseButtonUp(int button);
    static Vector3 MousePosition();
    // Where the player last pointed: the position of the latest touch or mouse event, kept after
    // the finger or button is lifted.
    static Vector3 PointerPosition();
    static bool GetKeyDown(Key key);
    static bool GetKey(Key key);
    // Escape or the platform back button went down this frame.
    static bool BackKeyDown();
    // The window lost its focus this frame (another window took it, it was minimised, the app
    // went to the background) or got it back. Seen even while input is held.
    static bool FocusLost();
    static bool FocusGained();
    static bool HasFocus();

    // Actions from keys and every connected pad: went down this frame, held.
    static bool ActionDown(Action action);
    static bool ActionHeld(Action action);
    // Movement from held direction keys, the D-pads and the left sticks (dead zone taken out),
    // x right, y up, no longer than 1.
    static Vector2 Move();
    static InputDevice LastDevice();
    // The controls panel's wait: the next key that goes down is the caller's alone (no action,
    // no key state sees it). CapturedKey gives it once, in the frame after it came.
    static void CaptureNextKey();
    static void CancelCapture();
    static bool CapturedKey(Key& key);
    static int PadCount();
    // A pad was unplugged this frame (the play scenes pause).
    static bool PadRemoved();
};

// The state behind Input. Events queue up between frames and are applied at the start of the
// next one. While held (an advert card is up), the game sees no input; the holder reads Raw().
class InputState {
public:
    void TouchDown(int finger, Vector2 position);
    void TouchMove(int finger, Vector2 position);
    void TouchUp(int finger, Vector2 position);
    void MouseDown(int button, Vector2 position);
    void MouseUp(int button, Vector2 position);
    void MouseMove(Vector2 position);
    void KeyDown(Key key);
    void KeyUp(Key key);
    void FocusLost();
    void FocusGained();
    // Pads by SDL's instance id. Axis values run from -1 to 1 as SDL reports them (y grows down).
    void PadAdded(int pad);
    void PadRemoved(int pad);
    void PadButtonDown(int pad, PadButton button);
    void PadButtonUp(int pad, PadButton button);
    void PadAxisMoved(int pad, PadAxis axis, float value);

    // Applies queued events: this frame's phases and edges.
    void BeginFrame();
    void SetHeld(bool held) { _held = held; }
    bool Held() const { return _held; }

    int TouchCount() const { return static_cast<int>(_touches.size()); }
    const Touch& GetTouch(int index) const { return _touches[static_cast<std::size_t>(index)]; }
    bool MouseButtonDown(int b) const { return Valid(b) && _mouseDown[static_cast<std::size_t>(b)]; }
    bool MouseButton(int b) const { return Valid(b) && _mouseHeld[static_cast<std::size_t>(b)]; }
    bool MouseButtonUp(int b) const { return Valid(b) && _mouseUp[static_cast<std::size_t>(b)]; }
    Vector2 MousePosition() const { return _mousePosition; }
    Vector2 PointerPosition() const { return _pointerPosition; }
    bool KeyDownThisFrame(Key k) const { return _keyDown[static_cast<std::size_t>(k)]; }
    bool KeyHeld(Key k) const { return _keyHeld[static_cast<std::size_t>(k)]; }
    bool FocusLostThisFrame() const { return _focusLost; }
    bool FocusGainedThisFrame() const { return _focusGained; }
    bool HasFocus() const { return _hasFocus; }
    bool ActionDown(Action a) const { return _actionDown[static_cast<std::size_t>(a)]; }
    bool ActionHeld(Action a) const { return _actionHeld[static_cast<std::size_t>(a)]; }
    Vector2 Move() const { return _move; }
    InputDevice LastDevice() const { return _lastDevice; }
    void CaptureNextKey() { _capturing = true, _captured = -1; }
    void CancelCapture() { _capturing = false, _captured = -1; }
    bool TakeCaptured(Key& key);
    int PadCount() const;
    bool PadRemovedThisFrame() const { return _padRemoved; }

    // Pads connected at once, at most.
    static constexpr std::size_t MaxPads = 8;
    // Stick travel below this counts as rest; a direction is pushed beyond Press, let go below Release.
    static constexpr float DeadZone = 0.25f, Press = 0.5f, Release = 0.35f;

    InputState();

private:
    static bool Valid(int b) { return b >= 0 && b < 3; }
    enum class EventKind : std::uint8_t {
        TouchDown, TouchMove, TouchUp, MouseDown, MouseUp, MouseMove, KeyDown, KeyUp, FocusLost, FocusGained,
        PadAdded, PadRemoved, PadButtonDown, PadButtonUp, PadAxis
    };
    struct Event {
        EventKind kind;
        int code;
        Vector2 position;  // pads: x the button or axis, y the axis value
    };
    struct Pad {
        int id = -1;  // -1: free slot
        std::array<bool, static_cast<std::size_t>(PadButton::Count)> held{}, down{};
        std::array<float, static_cast<std::size_t>(PadAxis::Count)> axis{};
        std::array<bool, 4> stickPushed{};  // left, right, up, down, with hysteresis
    };
    // The steps of BeginFrame: last frame's edges and ended touches go, then each event applies.
    void ForgetLastFrame();
    Touch* FindTouch(int finger);
    void ApplyTouch(const Event& e);
    void ApplyMouse(const Event& e);
    void ApplyKeyOrFocus(const Event& e);
    void ApplyPad(const Event& e);
    Pad* FindPad(int id);
    // After the events: each action's state from keys, buttons and sticks.
    void UpdateActions();

    std::vector<Event> _queue;
    std::vector<Event> _deferred;
    std::vector<Touch> _touches;
    std::array<bool, 3> _mouseDown{}, _mouseHeld{}, _mouseUp{};
    std::array<bool, static_cast<std::size_t>(Key::Count)> _keyDown{}, _keyHeld{};
    Vector2 _mousePosition{0, 0};
    Vector2 _pointerPosition{0, 0};
    bool _held = false;
    bool _focusLost = false, _focusGained = false, _hasFocus = true;
    std::array<Pad, MaxPads> _pads{};
    std::array<bool, static_cast<std::size_t>(Action::Count)> _actionDown{}, _actionHeld{};
    Vector2 _move{0, 0};
    InputDevice _lastDevice = InputDevice::Pointer;
    bool _padRemoved = false;
    bool _capturing = false;
    int _captured = -1;
};

}  // namespace engine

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

enum class Key : std::uint8_t {
    Escape, Back, Space, Return, M, F11, Left, Right, Up, Down, A, D, P, Count
};
// "escape", "back", "space", "return", "m", "f11", "left", ... ; false when unknown.
bool KeyFromName(std::string_view name, Key& out);
std::string_view KeyName(Key key);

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

    InputState();

private:
    static bool Valid(int b) { return b >= 0 && b < 3; }
    enum class EventKind : std::uint8_t { TouchDown, TouchMove, TouchUp, MouseDown, MouseUp, MouseMove, KeyDown, KeyUp, FocusLost, FocusGained };
    struct Event {
        EventKind kind;
        int code;
        Vector2 position;
    };
    // The steps of BeginFrame: last frame's edges and ended touches go, then each event applies.
    void ForgetLastFrame();
    Touch* FindTouch(int finger);
    void ApplyTouch(const Event& e);
    void ApplyMouse(const Event& e);
    void ApplyKeyOrFocus(const Event& e);

    std::vector<Event> _queue;
    std::vector<Event> _deferred;
    std::vector<Touch> _touches;
    std::array<bool, 3> _mouseDown{}, _mouseHeld{}, _mouseUp{};
    std::array<bool, static_cast<std::size_t>(Key::Count)> _keyDown{}, _keyHeld{};
    Vector2 _mousePosition{0, 0};
    Vector2 _pointerPosition{0, 0};
    bool _held = false;
    bool _focusLost = false, _focusGained = false, _hasFocus = true;
};

}  // namespace engine

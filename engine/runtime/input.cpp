/*
 * Queues input events as they arrive and turns them, once per frame, into a snapshot that game
 * code polls. The calls from TouchDown to FocusGained just append to _queue; BeginFrame clears
 * last frame's one-frame state, then replays the queue in order through ApplyTouch, ApplyMouse and
 * ApplyKeyOrFocus. A touch or mouse up that lands in the same frame as its down waits in _deferred
 * and is replayed first in the next frame. The static Input functions read the current Runtime's
 * InputState; touch, button and key queries go through Visible(), which hides them while the state
 * is held.
 */
#include "engine/input.h"

#include <algorithm>

#include "engine/runtime.h"

namespace engine {
namespace {
// Indexed by the numeric value of Key, so the order must match the enum. The assert below checks
// the count, not the order.
constexpr std::string_view KeyNames[] = {"escape", "back", "space", "return", "m",    "f11", "left",
                                         "right",  "up",   "down",  "a",      "d",    "p"};
static_assert(std::size(KeyNames) == static_cast<std::size_t>(Key::Count));
}  // namespace

// Matches the exact lower-case name and leaves out untouched when nothing matches.
bool KeyFromName(std::string_view name, Key& out) {
    for (std::size_t i = 0; i < std::size(KeyNames); ++i)
        if (KeyNames[i] == name) {
            out = static_cast<Key>(i);
            return true;
        }
    return false;
}

// key indexes the table directly, so it must be below Key::Count.
std::string_view KeyName(Key key) { return KeyNames[static_cast<std::size_t>(key)]; }

InputState::InputState() {
    // Starting capacities, not limits: they spare reallocations in ordinary frames.
    _queue.reserve(64);
    _deferred.reserve(16);
    _touches.reserve(10);
}

// The middle value is a finger id, a mouse button or a key, depending on the kind. The polled
// state does not change until BeginFrame replays the event.
void InputState::TouchDown(int f, Vector2 p) { _queue.push_back({EventKind::TouchDown, f, p}); }
void InputState::TouchMove(int f, Vector2 p) { _queue.push_back({EventKind::TouchMove, f, p}); }
void InputState::TouchUp(int f, Vector2 p) { _queue.push_back({EventKind::TouchUp, f, p}); }
void InputState::MouseDown(int b, Vector2 p) { _queue.push_back({EventKind::MouseDown, b, p}); }
void InputState::MouseUp(int b, Vector2 p) { _queue.push_back({EventKind::MouseUp, b, p}); }
void InputState::MouseMove(Vector2 p) { _queue.push_back({EventKind::MouseMove, 0, p}); }
void InputState::KeyDown(Key k) { _queue.push_back({EventKind::KeyDown, static_cast<int>(k), {}}); }
void InputState::KeyUp(Key k) { _queue.push_back({EventKind::KeyUp, static_cast<int>(k), {}}); }
void InputState::FocusLost() { _queue.push_back({EventKind::FocusLost, 0, {}}); }
void InputState::FocusGained() { _queue.push_back({EventKind::FocusGained, 0, {}}); }

void InputState::BeginFrame() {
    // Must run before the replay, or it would wipe the Began phases and down flags this frame is
    // about to set.
    ForgetLastFrame();
    // Events deferred from last frame (an up that came in the frame of its down) go first.
    _deferred.swap(_queue);
    // After the swap _queue holds the old ups and _deferred the new events. With one waiting up
    // and one new move, the replay order is up, move.
    _queue.insert(_queue.end(), _deferred.begin(), _deferred.end());
    // Emptied before the loop because ApplyTouch and ApplyMouse push next frame's ups into it.
    _deferred.clear();
    for (const Event& e : _queue) {
        if (e.kind != EventKind::KeyDown && e.kind != EventKind::KeyUp) _pointerPosition = e.position;
        switch (e.kind) {
            case EventKind::TouchDown:
            case EventKind::TouchMove:
            case EventKind::TouchUp: ApplyTouch(e); break;
            case EventKind::MouseDown:
            case EventKind::MouseUp:
            case EventKind::MouseMove: ApplyMouse(e); break;
            case EventKind::KeyDown:
            case EventKind::KeyUp:
            case EventKind::FocusLost:
            case EventKind::FocusGained: ApplyKeyOrFocus(e); break;
        }
    }
    _queue.clear();
}

// Clears what lasts one frame. Held buttons, held keys, positions and _hasFocus carry over.
void InputState::ForgetLastFrame() {
    // Last frame's ended touches go; the rest become stationary until an event says otherwise.
    std::erase_if(_touches, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (Touch& t : _touches) {
        t.phase = TouchPhase::Stationary;
        // Reset here because ApplyTouch adds up the moves of a frame.
        t.deltaPosition = {0, 0};
    }
    _mouseDown = {};
    _mouseUp = {};
    _keyDown = {};
    _focusLost = _focusGained = false;
}

// The pointer goes into _touches, so adding or erasing a touch can invalidate it.
Touch* InputState::FindTouch(int finger) {
    for (Touch& t : _touches)
        if (t.fingerId == finger) return &t;
    return nullptr;
}

void InputState::ApplyTouch(const Event& e) {
    Touch* t = FindTouch(e.code);
    switch (e.kind) {
        case EventKind::TouchDown:
            // A down for a finger that is already tracked just moves it, which keeps one entry per
            // finger.
            if (t) t->position = e.position;
            else _touches.push_back({e.code, e.position, {0, 0}, TouchPhase::Began});
            break;
        case EventKind::TouchMove:
            if (!t) break;
            // Moves add up within a frame: from x = 0 to 3 and then to 5 gives a delta of 5, not
            // 2.
            t->deltaPosition += e.position - t->position;
            t->position = e.position;
            // Began survives a move in the same frame; otherwise the game would miss the start of
            // the touch and the up below would not be deferred.
            if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
            break;
        case EventKind::TouchUp:
            if (!t) break;
            // By the next replay ForgetLastFrame has made this touch Stationary, so the deferred
            // up then takes the normal path and ends it.
            if (t->phase == TouchPhase::Began) {
                // Down and up in one frame: the game sees the touch begin now, end next frame.
                _deferred.push_back(e);
                break;
            }
            t->position = e.position;
            // The ended touch stays in the list for this frame so the game can read it; the next
            // ForgetLastFrame erases it.
            t->phase = TouchPhase::Ended;
            break;
        default: break;
    }
}

void InputState::ApplyMouse(const Event& e) {
    if (e.kind == EventKind::MouseMove) {
        _mousePosition = e.position;
        return;
    }
    auto b = static_cast<std::size_t>(e.code);
    // The unsigned cast turns a negative button into a huge number, so this one test rejects both
    // -1 and 3.
    if (b >= 3) return;
    _mousePosition = e.position;
    if (e.kind == EventKind::MouseDown) {
        // A second down in the same frame changes nothing but the mouse position.
        if (_mouseDown[b]) return;
        _mouseDown[b] = true;
        _mouseHeld[b] = true;
    } else if (_mouseDown[b]) {
        _deferred.push_back(e);  // up in the frame of its down: seen next frame
    } else {
        _mouseHeld[b] = false;
        _mouseUp[b] = true;
    }
}

void InputState::ApplyKeyOrFocus(const Event& e) {
    switch (e.kind) {
        case EventKind::KeyDown: {
            auto k = static_cast<std::size_t>(e.code);
            // Key repeat sends further downs while the key is held; the held test keeps them from
            // counting as new presses.
            if (!_keyHeld[k]) _keyDown[k] = true;
            _keyHeld[k] = true;
            break;
        }
        // Unlike a mouse up, this is not deferred. A key tapped within one frame still reports its
        // down through _keyDown, but does not read as held.
        case EventKind::KeyUp: _keyHeld[static_cast<std::size_t>(e.code)] = false; break;
        case EventKind::FocusLost:
            // The flag marks a real change, so a repeated focus loss is not reported again. Losing
            // and regaining focus in one frame sets both flags.
            if (_hasFocus) _focusLost = true;
            _hasFocus = false;
            // Whatever was held down is let go: its up goes to another window.
            _keyHeld = {};
            break;
        case EventKind::FocusGained:
            if (!_hasFocus) _focusGained = true;
            _hasFocus = true;
            break;
        default: break;
    }
}

// ---- the game's view -----------------------------------------------------------------------

namespace {
// Null while input is held; the callers turn that into zero touches or false.
const InputState* Visible() {
    const InputState& s = Runtime::Current().GetInput();
    return s.Held() ? nullptr : &s;
}
}  // namespace

int Input::TouchCount() {
    const InputState* s = Visible();
    return s ? s->TouchCount() : 0;
}
Touch Input::GetTouch(int index) {
    const InputState* s = Visible();
    // An index outside the list yields a default Touch instead of reaching the state.
    if (!s || index < 0 || index >= s->TouchCount()) return {};
    return s->GetTouch(index);
}
bool Input::GetMouseButtonDown(int b) {
    const InputState* s = Visible();
    return s && s->MouseButtonDown(b);
}
bool Input::GetMouseButton(int b) {
    const InputState* s = Visible();
    return s && s->MouseButton(b);
}
bool Input::GetMouseButtonUp(int b) {
    const InputState* s = Visible();
    return s && s->MouseButtonUp(b);
}
Vector3 Input::MousePosition() {
    Vector2 p = Runtime::Current().GetInput().MousePosition();
    return {p.x, p.y, 0};
}
Vector3 Input::PointerPosition() {
    Vector2 p = Runtime::Current().GetInput().PointerPosition();
    return {p.x, p.y, 0};
}
bool Input::GetKeyDown(Key k) {
    const InputState* s = Visible();
    return s && s->KeyDownThisFrame(k);
}
bool Input::GetKey(Key k) {
    const InputState* s = Visible();
    return s && s->KeyHeld(k);
}
bool Input::BackKeyDown() { return GetKeyDown(Key::Escape) || GetKeyDown(Key::Back); }
// The focus queries skip Visible(), so the game can still follow focus while its other input is
// held.
bool Input::FocusLost() { return Runtime::Current().GetInput().FocusLostThisFrame(); }
bool Input::FocusGained() { return Runtime::Current().GetInput().FocusGainedThisFrame(); }
bool Input::HasFocus() { return Runtime::Current().GetInput().HasFocus(); }

}  // namespace engine

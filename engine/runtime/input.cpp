/*
 * Turns raw touch, mouse, key, focus and pad events into the state the game reads for one frame.
 * The posting methods only append to a queue; BeginFrame clears the one-frame flags, applies the
 * queue in order and then derives actions and movement from the result. Key bindings are one table
 * shared by the whole program, and UpdateActions looks keys up in it every frame. The static Input
 * functions read the current Runtime's state, and many of them answer as if nothing were pressed
 * while that state is held.
 */
#include "engine/input.h"

#include <algorithm>
#include <cmath>

#include "engine/runtime.h"

namespace engine {
namespace {
constexpr std::string_view KeyNames[] = {
#define SNOWBOUND_KEY_NAME(id, name) name,
    SNOWBOUND_KEYS(SNOWBOUND_KEY_NAME)
#undef SNOWBOUND_KEY_NAME
};
static_assert(std::size(KeyNames) == static_cast<std::size_t>(Key::Count));

// Indexed by Action, and FromName casts the index back, so the order must follow the enum. The
// assertion below catches a wrong count but not a wrong order.
constexpr std::string_view ActionNames[] = {"left", "right", "up", "down", "confirm", "back", "pause", "mute"};
static_assert(std::size(ActionNames) == static_cast<std::size_t>(Action::Count));

constexpr std::string_view PadButtonNames[] = {"a", "b", "x", "y", "back", "guide", "start", "leftstick",
                                               "rightstick", "leftshoulder", "rightshoulder", "dpup",
                                               "dpdown", "dpleft", "dpright"};
static_assert(std::size(PadButtonNames) == static_cast<std::size_t>(PadButton::Count));
constexpr std::string_view PadAxisNames[] = {"leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger"};
static_assert(std::size(PadAxisNames) == static_cast<std::size_t>(PadAxis::Count));

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The position of the first match becomes the enum value: "UP" in ActionNames matches index 2,
// Action::Up. Without a match out keeps its old value.
template <typename E, std::size_t N>
bool FromName(const std::string_view (&names)[N], std::string_view name, E& out) {
    for (std::size_t i = 0; i < N; ++i)
        if (SameIgnoringCase(names[i], name)) {
            out = static_cast<E>(i);
            return true;
        }
    return false;
}

constexpr std::size_t kActions = static_cast<std::size_t>(Action::Count);
using KeyTable = std::array<Key, kActions>;
constexpr KeyTable kDefaultKeys = {Key::Left, Key::Right, Key::Up,     Key::Down,
                                   Key::Space, Key::Escape, Key::P, Key::M};
// The bindings in force for the whole process, one key per action; SetAll replaces the table
// whole.
KeyTable g_keys = kDefaultKeys;

// Keys that also mean an action unless the player bound them to another one.
struct Extra {
    Key key;
    Action action;
};
constexpr Extra kExtraKeys[] = {{Key::A, Action::Left},        {Key::D, Action::Right},
                                {Key::W, Action::Up},          {Key::S, Action::Down},
                                {Key::Return, Action::Confirm}, {Key::Back, Action::Back}};
struct PadMeaning {
    PadButton button;
    Action action;
};
constexpr PadMeaning kPadButtons[] = {{PadButton::DpadLeft, Action::Left}, {PadButton::DpadRight, Action::Right},
                                      {PadButton::DpadUp, Action::Up},     {PadButton::DpadDown, Action::Down},
                                      {PadButton::A, Action::Confirm},     {PadButton::B, Action::Back},
                                      {PadButton::Start, Action::Pause},   {PadButton::Back, Action::Mute}};
}  // namespace

bool KeyFromName(std::string_view name, Key& out) {
    // Checked before the table so that "back" gives Key::Back whatever name the table has for that
    // key.
    if (SameIgnoringCase(name, "back")) {
        out = Key::Back;
        return true;
    }
    return FromName(KeyNames, name, out);
}

std::string_view KeyName(Key key) { return KeyNames[static_cast<std::size_t>(key)]; }
std::string_view ActionName(Action action) { return ActionNames[static_cast<std::size_t>(action)]; }
bool PadButtonFromName(std::string_view name, PadButton& out) { return FromName(PadButtonNames, name, out); }
bool PadAxisFromName(std::string_view name, PadAxis& out) { return FromName(PadAxisNames, name, out); }

Key Bindings::Get(Action action) { return g_keys[static_cast<std::size_t>(action)]; }
Key Bindings::Default(Action action) { return kDefaultKeys[static_cast<std::size_t>(action)]; }
// Player bindings are searched before the extra keys, so binding A to Pause stops A from meaning
// Left, while moving Left to another key leaves A working as Left. If two actions share a key, the
// lower one in the enum wins. On false, out is not written.
bool Bindings::ActionOf(Key key, Action& out) {
    for (std::size_t i = 0; i < kActions; ++i)
        if (g_keys[i] == key) {
            out = static_cast<Action>(i);
            return true;
        }
    for (const Extra& e : kExtraKeys)
        if (e.key == key) {
            out = e.action;
            return true;
        }
    return false;
}
void Bindings::SetAll(const KeyTable& keys) { g_keys = keys; }

InputState::InputState() {
    _queue.reserve(64);
    _deferred.reserve(16);
    _touches.reserve(10);
}

// Each of these only queues; the event takes effect in the next BeginFrame. The second member
// carries the finger, mouse button, key or pad.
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
void InputState::PadAdded(int pad) { _queue.push_back({EventKind::PadAdded, pad, {}}); }
void InputState::PadRemoved(int pad) { _queue.push_back({EventKind::PadRemoved, pad, {}}); }
// The button index travels as a float in position.x, since the event's one integer is taken by the
// pad id. ApplyPad casts it back, which is exact for numbers this small.
void InputState::PadButtonDown(int pad, PadButton b) {
    _queue.push_back({EventKind::PadButtonDown, pad, {static_cast<float>(b), 0}});
}
void InputState::PadButtonUp(int pad, PadButton b) {
    _queue.push_back({EventKind::PadButtonUp, pad, {static_cast<float>(b), 0}});
}
void InputState::PadAxisMoved(int pad, PadAxis a, float value) {
    _queue.push_back({EventKind::PadAxis, pad, {static_cast<float>(a), std::clamp(value, -1.0f, 1.0f)}});
}

// Meant to run once per frame, before game code reads input: a second call would wipe the presses
// found by the first. Old flags go first, then events in order, then the actions derived from
// them.
void InputState::BeginFrame() {
    ForgetLastFrame();
    // Events deferred from last frame (an up that came in the frame of its down) go first.
    _deferred.swap(_queue);
    // After the swap _queue holds the deferred events and _deferred the new ones, appended here.
    // _deferred is then emptied because the handlers below push into it; pushing into _queue would
    // invalidate the loop over it.
    _queue.insert(_queue.end(), _deferred.begin(), _deferred.end());
    _deferred.clear();
    for (const Event& e : _queue) {
        const bool pointer = e.kind <= EventKind::MouseMove;
        if (pointer || e.kind == EventKind::FocusLost || e.kind == EventKind::FocusGained)
            _pointerPosition = e.position;
        // Releases do not count as use of the pointer. If a click is followed by a key press in
        // the same frame, the click's deferred up thus leaves the device at Keyboard in the next
        // frame.
        if (pointer && e.kind != EventKind::TouchUp && e.kind != EventKind::MouseUp) _lastDevice = InputDevice::Pointer;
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
            case EventKind::PadAdded:
            case EventKind::PadRemoved:
            case EventKind::PadButtonDown:
            case EventKind::PadButtonUp:
            case EventKind::PadAxis: ApplyPad(e); break;
        }
    }
    _queue.clear();
    UpdateActions();
}

void InputState::ForgetLastFrame() {
    // Last frame's ended touches go; the rest become stationary until an event says otherwise.
    std::erase_if(_touches, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (Touch& t : _touches) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {0, 0};
    }
    // Only the flags that last one frame are cleared; _mouseHeld, _keyHeld and the pads' held
    // buttons and axes carry over until an event changes them.
    _mouseDown = {};
    _mouseUp = {};
    _keyDown = {};
    _focusLost = _focusGained = false;
    _padRemoved = false;
    for (Pad& p : _pads) p.down = {};
}

// The pointer is into _touches, so it is good only until that vector grows or shrinks. Null means
// no touch with that finger is listed.
Touch* InputState::FindTouch(int finger) {
    for (Touch& t : _touches)
        if (t.fingerId == finger) return &t;
    return nullptr;
}

void InputState::ApplyTouch(const Event& e) {
    Touch* t = FindTouch(e.code);
    switch (e.kind) {
        case EventKind::TouchDown:
            if (t) t->position = e.position;
            else _touches.push_back({e.code, e.position, {0, 0}, TouchPhase::Began});
            break;
        case EventKind::TouchMove:
            if (!t) break;
            // Several moves in a frame add up: 10 to 14 to 20 on one axis gives a delta of 10. A
            // touch that began this frame stays Began even if it moved, so its start is not
            // missed.
            t->deltaPosition += e.position - t->position;
            t->position = e.position;
            if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
            break;
        case EventKind::TouchUp:
            if (!t) break;
            // By the next frame ForgetLastFrame has made the touch Stationary, so the same event
            // then passes this test and ends it. The ended touch stays listed for that frame and
            // is erased at the start of the following one.
            if (t->phase == TouchPhase::Began) {
                // Down and up in one frame: the game sees the touch begin now, end next frame.
                _deferred.push_back(e);
                break;
            }
            t->position = e.position;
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
    if (b >= 3) return;
    _mousePosition = e.position;
    if (e.kind == EventKind::MouseDown) {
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
            _lastDevice = InputDevice::Keyboard;
            if (_capturing) {  // the waiting panel's alone
                // The captured press sets neither _keyDown nor _keyHeld, so the key picked for a
                // binding does not also trigger its present action.
                _capturing = false;
                _captured = e.code;
                break;
            }
            // A repeated down of a held key is not a new press. An up in the same frame clears
            // only _keyHeld, so a quick tap still shows in _keyDown and needs no deferral.
            if (!_keyHeld[k]) _keyDown[k] = true;
            _keyHeld[k] = true;
            break;
        }
        case EventKind::KeyUp: _keyHeld[static_cast<std::size_t>(e.code)] = false; break;
        case EventKind::FocusLost:
            if (_hasFocus) _focusLost = true;
            _hasFocus = false;
            // Whatever was held down is let go: its up goes to another window.
            _keyHeld = {};
            for (Pad& p : _pads) p.held = {};
            break;
        case EventKind::FocusGained:
            if (!_hasFocus) _focusGained = true;
            _hasFocus = true;
            break;
        default: break;
    }
}

// An id of -1 marks a free slot, so FindPad(-1) finds room for a new pad, or returns null when all
// slots are taken and the pad is ignored.
InputState::Pad* InputState::FindPad(int id) {
    for (Pad& p : _pads)
        if (p.id == id) return &p;
    return nullptr;
}

void InputState::ApplyPad(const Event& e) {
    Pad* pad = FindPad(e.code);
    switch (e.kind) {
        case EventKind::PadAdded:
            if (pad) break;
            if (Pad* slot = FindPad(-1)) *slot = Pad{e.code};
            break;
        case EventKind::PadRemoved:
            if (!pad) break;
            *pad = Pad{};
            _padRemoved = true;
            break;
        case EventKind::PadButtonDown:
        case EventKind::PadButtonUp: {
            // A pad SDL reports a button of is connected, whether or not its arrival was seen.
            if (!pad && (pad = FindPad(-1)) != nullptr) *pad = Pad{e.code};
            if (!pad) break;
            auto b = static_cast<std::size_t>(e.position.x);
            if (b >= pad->held.size()) break;
            if (e.kind == EventKind::PadButtonDown) {
                // Going down is recorded only on the change from released to held. The flag lasts
                // until the next ForgetLastFrame, so a tap within one frame is still seen.
                if (!pad->held[b]) pad->down[b] = true;
                pad->held[b] = true;
                _lastDevice = InputDevice::Gamepad;
            } else {
                pad->held[b] = false;
            }
            break;
        }
        case EventKind::PadAxis: {
            if (!pad && (pad = FindPad(-1)) != nullptr) *pad = Pad{e.code};
            if (!pad) break;
            auto a = static_cast<std::size_t>(e.position.x);
            if (a >= pad->axis.size()) break;
            // The value is kept as it came; dead zone and thresholds are applied in UpdateActions.
            // Only a push of at least Press makes the gamepad the last device, so a slightly
            // off-centre stick does not take over from the keyboard.
            pad->axis[a] = e.position.y;
            if (std::fabs(e.position.y) >= Press) _lastDevice = InputDevice::Gamepad;
            break;
        }
        default: break;
    }
}

// Actions: bound keys, extra keys, pad buttons and the left sticks pushed past Press (and not yet
// back under Release), any pad counting.
void InputState::UpdateActions() {
    std::array<bool, kActions> wasHeld = _actionHeld;
    _actionDown = {};
    _actionHeld = {};
    auto mark = [&](Action a, bool down, bool held) {
        auto i = static_cast<std::size_t>(a);
        _actionDown[i] = _actionDown[i] || down;
        _actionHeld[i] = _actionHeld[i] || held;
    };
    for (std::size_t k = 0; k < _keyDown.size(); ++k) {
        // A key tapped within the frame has only _keyDown set, so both tables are tested.
        if (!_keyDown[k] && !_keyHeld[k]) continue;
        Action a;
        if (Bindings::ActionOf(static_cast<Key>(k), a)) mark(a, _keyDown[k], _keyHeld[k]);
    }
    for (Pad& p : _pads) {
        if (p.id < 0) continue;
        for (const PadMeaning& m : kPadButtons) {
            auto b = static_cast<std::size_t>(m.button);
            mark(m.action, p.down[b], p.held[b]);
        }
    }
    // Movement from the keys and D-pads, before the sticks add their directions.
    const auto held = [&](Action a) { return _actionHeld[static_cast<std::size_t>(a)] ? 1.0f : 0.0f; };
    const Vector2 digital{held(Action::Right) - held(Action::Left), held(Action::Up) - held(Action::Down)};
    Vector2 stick{0, 0};
    for (Pad& p : _pads) {
        if (p.id < 0) continue;
        const float x = p.axis[static_cast<std::size_t>(PadAxis::LeftX)];
        const float up = -p.axis[static_cast<std::size_t>(PadAxis::LeftY)];
        // The order left, right, up, down must match the first four Action values, because d is
        // cast to an Action below.
        const float push[4] = {-x, x, up, -up};
        for (std::size_t d = 0; d < 4; ++d) {
            // A direction starts at Press and then holds until it falls below Release, so a stick
            // trembling around Press does not fire again and again.
            p.stickPushed[d] = push[d] >= (p.stickPushed[d] ? Release : Press);
            if (p.stickPushed[d]) mark(static_cast<Action>(d), false, true);
        }
        Vector2 s{x, up};
        if (glm::length(s) > glm::length(stick)) stick = s;
    }
    // A stick pushed past its threshold is a press in the frame it gets there.
    for (std::size_t d = 0; d < 4; ++d)
        if (_actionHeld[d] && !wasHeld[d]) _actionDown[d] = true;

    // Movement: the held keys and D-pads, or the stick's travel beyond the dead zone, whichever is more.
    const float travel = glm::length(stick);
    Vector2 analog{0, 0};
    // Rescaled so that movement starts at 0 on the edge of the dead zone and reaches 1 at full
    // travel. If DeadZone were 0.2, a travel of 0.6 would give (0.6 - 0.2) / 0.8 = 0.5. Dividing
    // by travel keeps only the stick's direction.
    if (travel > DeadZone) analog = stick * (std::min(1.0f, (travel - DeadZone) / (1 - DeadZone)) / travel);
    _move = glm::length(digital) >= glm::length(analog) ? digital : analog;
    // Right and up held together give (1, 1), of length 1.41, shortened here to about (0.71, 0.71)
    // so that diagonals are not faster.
    if (glm::length(_move) > 1) _move = glm::normalize(_move);
}

// Hands a captured key over once: _captured goes back to -1, meaning none. ForgetLastFrame leaves
// it alone, so the key waits until it is asked for.
bool InputState::TakeCaptured(Key& key) {
    if (_captured < 0) return false;
    key = static_cast<Key>(_captured);
    _captured = -1;
    return true;
}

int InputState::PadCount() const {
    int n = 0;
    for (const Pad& p : _pads) n += p.id >= 0 ? 1 : 0;
    return n;
}

// ---- the game's view -----------------------------------------------------------------------

namespace {
// Null while the state is held, and the queries that go through here then answer false, 0 or an
// empty touch. Pointer position, last device, focus, pads and key capture read the state directly
// and are not hidden.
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
// Asks for the action, not one key: the key bound to Back and the pad's B button both count.
bool Input::BackKeyDown() { return ActionDown(Action::Back); }
bool Input::ActionDown(Action a) {
    const InputState* s = Visible();
    return s && s->ActionDown(a);
}
bool Input::ActionHeld(Action a) {
    const InputState* s = Visible();
    return s && s->ActionHeld(a);
}
Vector2 Input::Move() {
    const InputState* s = Visible();
    return s ? s->Move() : Vector2{0, 0};
}
InputDevice Input::LastDevice() { return Runtime::Current().GetInput().LastDevice(); }
void Input::CaptureNextKey() { Runtime::Current().GetInput().CaptureNextKey(); }
void Input::CancelCapture() { Runtime::Current().GetInput().CancelCapture(); }
bool Input::CapturedKey(Key& key) { return Runtime::Current().GetInput().TakeCaptured(key); }
int Input::PadCount() { return Runtime::Current().GetInput().PadCount(); }
bool Input::PadRemoved() { return Runtime::Current().GetInput().PadRemovedThisFrame(); }
bool Input::FocusLost() { return Runtime::Current().GetInput().FocusLostThisFrame(); }
bool Input::FocusGained() { return Runtime::Current().GetInput().FocusGainedThisFrame(); }
bool Input::HasFocus() { return Runtime::Current().GetInput().HasFocus(); }

}  // namespace engine

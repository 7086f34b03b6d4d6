/*
 * Turns a JSON script of timed input events into RecordedInput values, then feeds them to an
 * InputState as the runtime's clock reaches each one. ParseRecordedInput checks every event and
 * orders the list by time, with ParsePadEvent reading the fields of pad events. InputReplay keeps
 * that list and _next, the index of the first event not yet played; Add may insert only from there
 * on, and ReadInput moves it forward. InputState queues what it receives until BeginFrame, so
 * events count in a frame only if ReadInput ran before that frame's BeginFrame.
 */
#include <algorithm>

#include "engine/json_number.h"
#include "engine/host.h"

namespace engine {
namespace {
// Touch screens report a handful of fingers; recorded scripts number theirs from 0.
constexpr std::int64_t kMaxFinger = 255;
// 1 << 20 is 1048576, so an accepted pad number fits an int when ParsePadEvent narrows it.
constexpr std::int64_t kMaxPad = 1 << 20;

// A pad event's fields: "pad" (SDL's instance id, default 0), and "button" with "state" ("press",
// the default: down now and up a frame later; "down"; "up"), or "axis" with "value" (-1 to 1).
bool ParsePadEvent(const Json& e, const std::string& where, RecordedInput& r, std::string& error) {
    using K = RecordedInput::Kind;
    // Optional: without "pad", r.pad keeps the value RecordedInput starts with.
    if (e.contains("pad")) {
        std::int64_t pad = 0;
        if (!json_number::Integer(e["pad"], 0, kMaxPad, pad)) {
            error = where + "/pad: expected a pad number from 0 to " + std::to_string(kMaxPad);
            return false;
        }
        r.pad = static_cast<int>(pad);
    }
    // PadAdded and PadRemoved match neither branch below, so the pad number is all they need.
    if (r.kind == K::PadButton) {
        // The order of the tests matters: operator[] on a const Json requires the key to exist,
        // and get<std::string>() throws on anything but a string.
        if (!e.contains("button") || !e["button"].is_string() ||
            !PadButtonFromName(e["button"].get<std::string>(), r.button)) {
            error = where + "/button: expected a pad button name such as \"a\" or \"dpleft\"";
            return false;
        }
        if (e.contains("state")) {
            // A value that is not a string compares unequal to all three names, so "state": 1 ends
            // in the same error as a misspelt name.
            const Json& s = e["state"];
            if (s == "press") r.state = RecordedInput::State::Press;
            else if (s == "down") r.state = RecordedInput::State::Down;
            else if (s == "up") r.state = RecordedInput::State::Up;
            else {
                error = where + "/state: expected \"press\", \"down\" or \"up\"";
                return false;
            }
        }
    } else if (r.kind == K::PadAxis) {
        if (!e.contains("axis") || !e["axis"].is_string() || !PadAxisFromName(e["axis"].get<std::string>(), r.axis)) {
            error = where + "/axis: expected a pad axis name such as \"leftx\"";
            return false;
        }
        double v = 0;
        // Double has already refused infinities, and both ends of the range are accepted: -1 and 1
        // pass, 1.01 does not.
        if (!e.contains("value") || !json_number::Double(e["value"], v) || v < -1 || v > 1) {
            error = where + "/value: expected an axis value from -1 to 1";
            return false;
        }
        r.value = static_cast<float>(v);
    }
    return true;
}
}  // namespace

// Long on purpose: the input-script format event by event and key by key, each refusal with its
// pointer.
bool ParseRecordedInput(std::string_view text, std::vector<RecordedInput>& out, std::string& error) {
    // With exceptions turned off, malformed text comes back as a discarded value, which the next
    // test turns into an error.
    Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        error = "not valid JSON";
        return false;
    }
    if (!doc.is_array()) {
        error = "expected an array of events";
        return false;
    }
    static const std::pair<std::string_view, RecordedInput::Kind> kinds[] = {
        {"tap", RecordedInput::Kind::Tap},           {"touch-down", RecordedInput::Kind::TouchDown},
        {"touch-move", RecordedInput::Kind::TouchMove}, {"touch-up", RecordedInput::Kind::TouchUp},
        {"click", RecordedInput::Kind::Click},       {"mouse-down", RecordedInput::Kind::MouseDown},
        {"mouse-up", RecordedInput::Kind::MouseUp},  {"mouse-move", RecordedInput::Kind::MouseMove},
        {"key", RecordedInput::Kind::Key},           {"key-down", RecordedInput::Kind::KeyDown},
        {"key-up", RecordedInput::Kind::KeyUp},      {"focus-lost", RecordedInput::Kind::FocusLost},
        {"focus-gained", RecordedInput::Kind::FocusGained}, {"pad-button", RecordedInput::Kind::PadButton},
        {"pad-axis", RecordedInput::Kind::PadAxis},  {"pad-added", RecordedInput::Kind::PadAdded},
        {"pad-removed", RecordedInput::Kind::PadRemoved}};
    for (std::size_t i = 0; i < doc.size(); ++i) {
        const Json& e = doc[i];
        // Start of the JSON pointer in every message: a bad time in the third event reads "/2/t:
        // ...".
        std::string where = "/" + std::to_string(i);
        if (!e.is_object()) {
            error = where + ": expected an event object";
            return false;
        }
        RecordedInput r;
        if (!e.contains("t") || !json_number::Double(e["t"], r.t) || r.t < 0) {
            error = where + "/t: expected a time in seconds (>= 0)";
            return false;
        }
        if (!e.contains("type") || !e["type"].is_string()) {
            error = where + "/type: expected an event type";
            return false;
        }
        std::string type = e["type"].get<std::string>();
        auto k = std::find_if(std::begin(kinds), std::end(kinds), [&](auto& p) { return p.first == type; });
        if (k == std::end(kinds)) {
            error = where + "/type: unknown event type \"" + type + "\"";
            return false;
        }
        r.kind = k->second;
        using K = RecordedInput::Kind;
        // The kind decides which fields are required: a key name, the pad fields, a position, or
        // nothing more for the two focus events.
        const bool isKey = r.kind == K::Key || r.kind == K::KeyDown || r.kind == K::KeyUp;
        const bool isPad = r.kind == K::PadButton || r.kind == K::PadAxis || r.kind == K::PadAdded || r.kind == K::PadRemoved;
        if (isKey) {
            if (!e.contains("key") || !e["key"].is_string() || !KeyFromName(e["key"].get<std::string>(), r.key)) {
                error = where + "/key: expected a key name such as \"escape\"";
                return false;
            }
            // Playback looks at the state, not the kind, to tell these apart. A plain "key" event
            // keeps the state RecordedInput starts with.
            if (r.kind == K::KeyDown) r.state = RecordedInput::State::Down;
            if (r.kind == K::KeyUp) r.state = RecordedInput::State::Up;
        } else if (isPad) {
            if (!ParsePadEvent(e, where, r, error)) return false;
        } else if (r.kind != K::FocusLost && r.kind != K::FocusGained) {
            // Positions are floats, so Float is used here rather than Double: 1e39 is a finite
            // double but is refused because a float cannot hold it.
            if (!e.contains("x") || !e.contains("y") || !json_number::Float(e["x"], r.position.x) ||
                !json_number::Float(e["y"], r.position.y)) {
                error = where + ": expected pixel coordinates \"x\" and \"y\" (finite numbers)";
                return false;
            }
        }
        if (e.contains("finger")) {
            std::int64_t finger = 0;
            if (!json_number::Integer(e["finger"], 0, kMaxFinger, finger)) {
                error = where + "/finger: expected a finger number from 0 to " + std::to_string(kMaxFinger);
                return false;
            }
            r.finger = static_cast<int>(finger);
        }
        // Refusing unknown keys makes a misspelt optional field an error instead of silently
        // leaving its default: "fingr" gives "/2: unknown key "fingr"". Required fields are
        // checked earlier, so a misspelt "key" is reported as missing first. A new optional field
        // must be added to this list too.
        for (auto& [key, value] : e.items()) {
            if (key != "t" && key != "type" && key != "x" && key != "y" && key != "finger" && key != "key" &&
                !(isPad && (key == "pad" || key == "button" || key == "state" || key == "axis" || key == "value"))) {
                error = where + ": unknown key \"" + key + "\"";
                return false;
            }
        }
        // Accepted events are appended at once, so after a refusal at event 3, out already holds
        // events 0 to 2. Use out only when the result is true.
        out.push_back(r);
    }
    // The sort must be stable: a touch-down and a touch-up with the same time keep their order in
    // the script. It covers the whole vector, including anything the caller had in it before.
    std::stable_sort(out.begin(), out.end(), [](const RecordedInput& a, const RecordedInput& b) { return a.t < b.t; });
    return true;
}

// The events must already be in time order, as ParseRecordedInput leaves them; nothing here sorts
// them, and ReadInput stops at the first event that is not yet due.
InputReplay::InputReplay(Runtime& runtime, std::vector<RecordedInput> events)
    : _runtime(runtime), _events(std::move(events)) {}

// Searches only the unplayed part, so an event whose time has passed lands at _next or later and
// plays on the next ReadInput. upper_bound puts it after events of equal time: with times 1, 2, 2,
// 5 and _next at 1, a new event at 2 goes just before 5.
void InputReplay::Add(const RecordedInput& e) {
    auto it = std::upper_bound(_events.begin() + static_cast<std::ptrdiff_t>(_next), _events.end(), e,
                               [](const RecordedInput& a, const RecordedInput& b) { return a.t < b.t; });
    _events.insert(it, e);
}

// Long on purpose: one case per recorded event kind, each taking the path the window's event
// takes (the first finger and the mouse mirrored as on a player's machine).
void InputReplay::ReadInput(InputState& input) {
    // The small slack absorbs rounding in a summed clock: ten steps of 0.1 add up to
    // 0.9999999999999999 in doubles, yet an event at 1.0 must still play in that frame.
    double now = _runtime.GetTime().realTime + 1e-9;
    // Plays everything that is due, so a long frame catches up on several events in order.
    while (_next < _events.size() && _events[_next].t <= now) {
        // _next moves on before the event is applied, so each event plays once. e refers into
        // _events, so nothing called from the switch may reach Add, whose insert can move the
        // elements.
        const RecordedInput& e = _events[_next++];
        using K = RecordedInput::Kind;
        // The window backend asks SDL to turn the first finger into the mouse and the mouse into
        // a touch; recorded input takes the same path, so a tap reaches mouse-driven aiming and a
        // click reaches touch-driven aiming, exactly as on a player's machine.
        const bool mirrored = e.finger == 0;
        switch (e.kind) {
            case K::Tap:
                // Down now, up one frame later (the input state holds an up that arrives in the
                // frame of its down until the next frame).
                input.TouchDown(e.finger, e.position);
                input.TouchUp(e.finger, e.position);
                if (mirrored) {
                    input.MouseMove(e.position);
                    input.MouseDown(0, e.position);
                    input.MouseUp(0, e.position);
                }
                break;
            case K::TouchDown:
                input.TouchDown(e.finger, e.position);
                if (mirrored) {
                    input.MouseMove(e.position);
                    input.MouseDown(0, e.position);
                }
                break;
            case K::TouchMove:
                input.TouchMove(e.finger, e.position);
                if (mirrored) input.MouseMove(e.position);
                break;
            case K::TouchUp:
                input.TouchUp(e.finger, e.position);
                if (mirrored) input.MouseUp(0, e.position);
                break;
            // Mouse kinds ignore e.finger: they use button 0 and mirror to finger 0, the finger
            // that the touch kinds mirror to the mouse.
            case K::Click:
                input.MouseMove(e.position);
                input.MouseDown(0, e.position);
                input.MouseUp(0, e.position);
                input.TouchDown(0, e.position);
                input.TouchUp(0, e.position);
                break;
            case K::MouseDown:
                input.MouseDown(0, e.position);
                input.TouchDown(0, e.position);
                break;
            case K::MouseUp:
                input.MouseUp(0, e.position);
                input.TouchUp(0, e.position);
                break;
            case K::MouseMove:
                input.MouseMove(e.position);
                input.TouchMove(0, e.position);
                break;
            case K::Key:
            case K::KeyDown:
            case K::KeyUp:
                // Up skips the first call, Down skips the second, and Press makes both. An event
                // built in code and passed to Add therefore needs its state set, not just its
                // kind.
                if (e.state != RecordedInput::State::Up) input.KeyDown(e.key);
                if (e.state != RecordedInput::State::Down) input.KeyUp(e.key);
                break;
            case K::PadButton:
                // A press is down and up in one frame, as a key is: the frame sees it go down.
                if (e.state != RecordedInput::State::Up) input.PadButtonDown(e.pad, e.button);
                if (e.state != RecordedInput::State::Down) input.PadButtonUp(e.pad, e.button);
                break;
            case K::PadAxis: input.PadAxisMoved(e.pad, e.axis, e.value); break;
            case K::PadAdded: input.PadAdded(e.pad); break;
            case K::PadRemoved: input.PadRemoved(e.pad); break;
            case K::FocusLost: input.FocusLost(); break;
            case K::FocusGained: input.FocusGained(); break;
        }
    }
}

}  // namespace engine

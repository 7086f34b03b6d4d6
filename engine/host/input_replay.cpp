#include <algorithm>

#include "engine/json_number.h"
#include "engine/host.h"

namespace engine {
namespace {
// Touch screens report a handful of fingers; recorded scripts number theirs from 0.
constexpr std::int64_t kMaxFinger = 255;
}  // namespace

// Long on purpose: the input-script format event by event and key by key, each refusal with its
// pointer.
bool ParseRecordedInput(std::string_view text, std::vector<RecordedInput>& out, std::string& error) {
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
        {"key", RecordedInput::Kind::Key},           {"focus-lost", RecordedInput::Kind::FocusLost},
        {"focus-gained", RecordedInput::Kind::FocusGained}};
    for (std::size_t i = 0; i < doc.size(); ++i) {
        const Json& e = doc[i];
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
        if (r.kind == RecordedInput::Kind::Key) {
            if (!e.contains("key") || !e["key"].is_string() || !KeyFromName(e["key"].get<std::string>(), r.key)) {
                error = where + "/key: expected a key name such as \"escape\"";
                return false;
            }
        } else if (r.kind != RecordedInput::Kind::FocusLost && r.kind != RecordedInput::Kind::FocusGained) {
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
        for (auto& [key, value] : e.items()) {
            if (key != "t" && key != "type" && key != "x" && key != "y" && key != "finger" && key != "key") {
                error = where + ": unknown key \"" + key + "\"";
                return false;
            }
        }
        out.push_back(r);
    }
    std::stable_sort(out.begin(), out.end(), [](const RecordedInput& a, const RecordedInput& b) { return a.t < b.t; });
    return true;
}

InputReplay::InputReplay(Runtime& runtime, std::vector<RecordedInput> events)
    : _runtime(runtime), _events(std::move(events)) {}

void InputReplay::Add(const RecordedInput& e) {
    auto it = std::upper_bound(_events.begin() + static_cast<std::ptrdiff_t>(_next), _events.end(), e,
                               [](const RecordedInput& a, const RecordedInput& b) { return a.t < b.t; });
    _events.insert(it, e);
}

// Long on purpose: one case per recorded event kind, each taking the path the window's event
// takes (the first finger and the mouse mirrored as on a player's machine).
void InputReplay::ReadInput(InputState& input) {
    double now = _runtime.GetTime().realTime + 1e-9;
    while (_next < _events.size() && _events[_next].t <= now) {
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
                input.KeyDown(e.key);
                input.KeyUp(e.key);
                break;
            case K::FocusLost: input.FocusLost(); break;
            case K::FocusGained: input.FocusGained(); break;
        }
    }
}

}  // namespace engine

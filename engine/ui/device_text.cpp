/*
 * Rewords a label to suit the device last used, with the names of the bound keys filled in. Start
 * takes over the text already on the Text component when no pointer wording is set, then Apply
 * writes the wording and records the device and bindings it used. Update compares that record with
 * the current state and calls Apply again when they differ. Apply also switches the _pointerOnly
 * objects on or off.
 */
#include "engine/input.h"
#include "engine/registry.h"
#include "engine/scene_object.h"
#include "engine/ui.h"

namespace engine::ui {

SNOWBOUND_REGISTER(DeviceText) {
    SNOWBOUND_FIELD(_pointer);
    SNOWBOUND_FIELD(_keyboard);
    SNOWBOUND_FIELD(_gamepad);
    SNOWBOUND_FIELD(_pointerOnly);
}

namespace {

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// "{confirm}" -> the bound key's name, "{CONFIRM}" -> in capitals; anything else is kept.
std::string Fill(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t close = text[i] == '{' ? text.find('}', i) : std::string_view::npos;
        bool done = false;
        if (close != std::string_view::npos) {
            const std::string_view name = text.substr(i + 1, close - i - 1);
            for (std::size_t a = 0; a < static_cast<std::size_t>(Action::Count) && !done; ++a) {
                const auto action = static_cast<Action>(a);
                const std::string_view key = KeyName(Bindings::Get(action));
                if (name == ActionName(action)) out += key, done = true;
                else if (name == Upper(ActionName(action))) out += Upper(key), done = true;
            }
        }
        if (done) {
            i = close + 1;
        } else {
            // Copying one character rather than the whole braced part lets a later placeholder
            // still match: in "{x {confirm}" the first '{' is copied and the scan goes on to the
            // second.
            out += text[i];
            ++i;
        }
    }
    return out;
}

}  // namespace

std::string DeviceText::Wording(InputDevice device) const {
    const std::string& chosen = device == InputDevice::Keyboard  ? _keyboard
                                : device == InputDevice::Gamepad ? _gamepad
                                                                 : _pointer;
    // An empty keyboard or gamepad wording falls back to the pointer one.
    return Fill(chosen.empty() ? _pointer : chosen);
}

void DeviceText::Start() {
    // Has to come before Apply, which overwrites the component's text with the filled-in wording.
    if (_pointer.empty())
        if (Text* text = GetComponent<Text>()) _pointer = text->GetText();
    Apply();
}

void DeviceText::Update() {
    // Worded again only when the device or a binding changed.
    bool same = _applied && _shown == Input::LastDevice();
    for (std::size_t a = 0; a < _keys.size() && same; ++a) same = _keys[a] == Bindings::Get(static_cast<Action>(a));
    if (!same) Apply();
}

void DeviceText::Apply() {
    _shown = Input::LastDevice();
    for (std::size_t a = 0; a < _keys.size(); ++a) _keys[a] = Bindings::Get(static_cast<Action>(a));
    _applied = true;
    if (Text* text = GetComponent<Text>()) text->SetText(Wording(_shown));
    for (SceneObject* o : _pointerOnly)
        if (o) o->SetActive(_shown == InputDevice::Pointer);
}

}  // namespace engine::ui

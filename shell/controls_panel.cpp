/*
 * Rebinds keys through a small state machine held in _waiting: -1 when idle, otherwise the index
 * of the action being rebound. Choose starts a capture, Update polls for its key, and Close,
 * OnDisable and ResetDefaults abandon it. Show then rewrites the texts from that state and the
 * current bindings.
 */
#include "shell/controls_panel.h"

#include <string>

#include "engine/registry.h"

namespace game {

SNOWBOUND_REGISTER(ControlsPanel) {
    SNOWBOUND_FIELD(_panel, engine::Required);
    SNOWBOUND_FIELD(_labels);
    SNOWBOUND_FIELD(_hint);
    t.Method("Open", &ControlsPanel::Open);
    t.Method("Close", &ControlsPanel::Close);
    t.Method("Choose", &ControlsPanel::Choose);
    t.Method("ResetDefaults", &ControlsPanel::ResetDefaults);
}

namespace {
// What the player reads for each action.
constexpr const char* kActionLabels[] = {"Left", "Right", "Up", "Down", "Throw / choose", "Back", "Pause", "Mute"};
// Labels are matched to actions by position, so an action added without its text stops the build
// here.
static_assert(std::size(kActionLabels) == static_cast<std::size_t>(engine::Action::Count));
}  // namespace

void ControlsPanel::Awake() { _panel->SetActive(false); }

// Update no longer runs once this is disabled, so a pending capture would have nobody here to
// collect its key.
void ControlsPanel::OnDisable() {
    if (Waiting()) engine::Input::CancelCapture();
    _waiting = -1;
}

void ControlsPanel::Update() {
    if (!Waiting()) return;
    engine::Key key;
    if (!engine::Input::CapturedKey(key)) return;
    // Escape always cancels the wait, whatever back is bound to: it is the one key a player
    // trying to get out will press.
    if (key != engine::Key::Escape) engine::Bindings::Rebind(static_cast<engine::Action>(_waiting), key);
    // Cleared before Show, which would otherwise still write "press a key" on this row.
    _waiting = -1;
    Show();
}

// Rewrites every row, since one rebind can change the keys of two actions.
void ControlsPanel::Show() {
    for (std::size_t i = 0; i < _labels.size() && i < std::size(kActionLabels); ++i) {
        if (!_labels[i]) continue;
        const auto action = static_cast<engine::Action>(i);
        std::string text = std::string(kActionLabels[i]) + ": ";
        text += static_cast<int>(i) == _waiting ? std::string("press a key") : std::string(engine::KeyName(engine::Bindings::Get(action)));
        _labels[i]->SetText(text);
    }
    if (_hint)
        _hint->SetText(Waiting() ? "Press the new key (Escape cancels)" : "Choose an action to give it another key");
}

void ControlsPanel::Open() {
    _panel->SetActive(true);
    _waiting = -1;
    Show();
}

void ControlsPanel::Close() {
    if (Waiting()) engine::Input::CancelCapture();
    _waiting = -1;
    _panel->SetActive(false);
}

void ControlsPanel::Choose(float action) {
    // The cast drops any fraction, so 4.0 gives index 4, "Throw / choose"; a number outside the
    // actions leaves the state as it was.
    const int a = static_cast<int>(action);
    if (a < 0 || a >= static_cast<int>(engine::Action::Count)) return;
    _waiting = a;
    engine::Input::CaptureNextKey();
    Show();
}

void ControlsPanel::ResetDefaults() {
    if (Waiting()) engine::Input::CancelCapture();
    _waiting = -1;
    engine::Bindings::ResetDefaults();
    Show();
}

}  // namespace game

/*
 * Shows and changes the sound, music, mute and full-screen settings, and resets the stored scores
 * after a confirmation. A slider or toggle applies its change to the engine first and then calls
 * Show, which reads the state back from the engine and redraws the controls. Volumes take effect
 * while a slider moves but are stored only when it is released. Update also calls Show when the
 * mute state changes outside the panel.
 */
#include "shell/settings_panel.h"

#include <cmath>

#include "core/daily_slope.h"
#include "core/lifetime_stats.h"
#include "core/score_table.h"
#include "engine/device.h"
#include "engine/registry.h"
#include "engine/settings.h"
#include "engine/scene.h"
#include "engine/text.h"
#include "shell/main_menu.h"

namespace game {

bool SettingsPanel::FullScreenSetting() { return engine::Settings::GetInt(FullScreenKey, 1) != 0; }

namespace {
const engine::Color kSoundOffColor{0.45f, 0.48f, 0.53f, 1};
}

void SettingsPanel::Awake() {
    // The scene's own colour is kept as the sound-on colour; it must be read before Show can turn
    // the image grey.
    if (_muteImage) _soundOnColor = _muteImage->GetColor();
    if (_panel) _panel->SetActive(false);
    if (_confirm) _confirm->SetActive(false);
}

// Show records the mute state it drew, so a change causes one redraw, not one every frame.
void SettingsPanel::Update() {
    // The M key mutes while the panel is up: it shows at once.
    if (_panel && _panel->ActiveSelf() && engine::Audio::Muted() != _shownMuted) Show();
}

void SettingsPanel::Show() {
    // Rounded, as a cast would drop the fraction: 0.296 shows as 30 %, not 29 %.
    const int percent = static_cast<int>(std::lround(engine::Audio::MasterVolume() * 100));
    if (_volumeSlider) _volumeSlider->SetValue(static_cast<float>(percent));
    if (_volumeText) {
        _volumeText->SetText(engine::Text::Decimal(percent) + " %");
    }
    _shownMuted = engine::Audio::Muted();
    if (_muteText) _muteText->SetText(_shownMuted ? engine::Shown<"Sound: off">() : engine::Shown<"Sound: on">());
    if (_muteImage) _muteImage->SetColor(_shownMuted ? kSoundOffColor : _soundOnColor);
    const int music = static_cast<int>(std::lround(engine::Audio::MusicVolume() * 100));
    if (_musicSlider) _musicSlider->SetValue(static_cast<float>(music));
    if (_musicText) _musicText->SetText(engine::Text::Decimal(music) + " %");
    if (_fullScreenText)
        _fullScreenText->SetText(engine::Device::FullScreen() ? engine::Shown<"Full screen: on">()
                                                              : engine::Shown<"Full screen: off">());
}

void SettingsPanel::Open() {
    if (_panel) _panel->SetActive(true);
    // Close leaves the confirmation as it was, so one left unanswered is put away here.
    if (_confirm) _confirm->SetActive(false);
    Show();
}

void SettingsPanel::Close() {
    if (_panel) _panel->SetActive(false);
}

void SettingsPanel::OnVolumeChanged(float percent) {
    engine::Audio::SetMasterVolume(percent / 100.0f);
    Show();
}

void SettingsPanel::OnVolumeReleased(float percent) {
    OnVolumeChanged(percent);
    // Stored as a whole percent: 34.6 is kept as 35, while the volume set above is 0.346.
    engine::Settings::SetInt(engine::Audio::VolumeKey, static_cast<int>(std::lround(percent)));
    // Played after the new volume is set, so the player hears the chosen level.
    if (_sample && _sample->clip) _sample->Play();
}

void SettingsPanel::OnMusicChanged(float percent) {
    engine::Audio::SetMusicVolume(percent / 100.0f);
    Show();
}

void SettingsPanel::OnMusicReleased(float percent) {
    OnMusicChanged(percent);
    engine::Settings::SetInt(engine::Audio::MusicVolumeKey, static_cast<int>(std::lround(percent)));
}

void SettingsPanel::ToggleMute() {
    engine::Audio::ToggleMute();
    Show();
}

void SettingsPanel::ToggleFullScreen() {
    // Flips what the device reports, not the stored choice, which may differ.
    const bool fullScreen = !engine::Device::FullScreen();
    engine::Device::ChooseFullScreen(fullScreen);
    engine::Settings::SetInt(FullScreenKey, fullScreen ? 1 : 0);
    Show();
}

void SettingsPanel::AskReset() {
    if (_confirm) _confirm->SetActive(true);
}

void SettingsPanel::CancelReset() {
    if (_confirm) _confirm->SetActive(false);
}

void SettingsPanel::ConfirmReset() {
    {
        // The tables, today's best with its ghost and the lifetime stats go with the bests.
        engine::Settings::Batch batch;
        for (const ScoreMode* mode : score_modes::All)
            ScoreTable::Clear(*mode);
        DailySlope::ClearGhost();
        LifetimeStats::Reset();
    }
    // The braces end the batch before this call; saving inside them would come while it is still
    // open.
    engine::Settings::Save();
    // The menu's best-scores card shows the cleared bests.
    if (auto* menu = engine::Objects::FindObjectOfType<MainMenu>()) menu->ShowBests();
    CancelReset();
}

SNOWBOUND_REGISTER(SettingsPanel) {
    // Only the panel is required: a scene may leave out the other controls, hence the null checks
    // throughout.
    SNOWBOUND_FIELD(_panel, engine::Required);
    SNOWBOUND_FIELD(_confirm);
    SNOWBOUND_FIELD(_volumeSlider);
    SNOWBOUND_FIELD(_volumeText);
    SNOWBOUND_FIELD(_muteText);
    SNOWBOUND_FIELD(_muteImage);
    SNOWBOUND_FIELD(_musicSlider);
    SNOWBOUND_FIELD(_musicText);
    SNOWBOUND_FIELD(_fullScreenText);
    SNOWBOUND_FIELD(_sample);
    t.Method("Open", &SettingsPanel::Open);
    t.Method("Close", &SettingsPanel::Close);
    t.Method("OnVolumeChanged", &SettingsPanel::OnVolumeChanged);
    t.Method("OnVolumeReleased", &SettingsPanel::OnVolumeReleased);
    t.Method("OnMusicChanged", &SettingsPanel::OnMusicChanged);
    t.Method("OnMusicReleased", &SettingsPanel::OnMusicReleased);
    t.Method("ToggleMute", &SettingsPanel::ToggleMute);
    t.Method("ToggleFullScreen", &SettingsPanel::ToggleFullScreen);
    t.Method("AskReset", &SettingsPanel::AskReset);
    t.Method("ConfirmReset", &SettingsPanel::ConfirmReset);
    t.Method("CancelReset", &SettingsPanel::CancelReset);
}

}  // namespace game

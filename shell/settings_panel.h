// The menu's settings: sound volume (a slider, 0-100 %, a sample sound when it is let go), music
// volume (a slider, heard at once in the menu's music), mute
// (the M key's stored setting, shown), full screen, and resetting the best scores behind a
// confirmation. Every value is stored and applied at start (the volume and mute by the audio
// backend, full screen by the menu).
#pragma once

#include <string_view>

#include "engine/audio.h"
#include "engine/component.h"
#include "engine/scene_object.h"
#include "engine/ui.h"

namespace game {

class SettingsPanel : public engine::Component {
    SNOWBOUND_COMPONENT(SettingsPanel, engine::Component)
public:
    static constexpr std::string_view FullScreenKey = "snowbound.display.fullscreen";
    // The stored full-screen choice (full screen unless the player chose a window).
    static bool FullScreenSetting();

    void Awake() override;
    void Update() override;

    // By message, from the panel's controls.
    void Open();
    void Close();
    void OnVolumeChanged(float percent);
    void OnVolumeReleased(float percent);
    void OnMusicChanged(float percent);
    void OnMusicReleased(float percent);
    void ToggleMute();
    void ToggleFullScreen();
    void AskReset();
    void ConfirmReset();
    void CancelReset();

private:
    void Show();

    engine::SceneObject* _panel = nullptr;
    engine::SceneObject* _confirm = nullptr;
    engine::ui::Slider* _volumeSlider = nullptr;
    engine::ui::Text* _volumeText = nullptr;
    engine::ui::Text* _muteText = nullptr;
    engine::ui::Image* _muteImage = nullptr;  // green while the sound is on, grey while muted
    engine::ui::Slider* _musicSlider = nullptr;
    engine::ui::Text* _musicText = nullptr;
    engine::ui::Text* _fullScreenText = nullptr;
    engine::AudioSource* _sample = nullptr;

    bool _shownMuted = false;
    engine::Color _soundOnColor{0.18f, 0.62f, 0.27f, 1};
};

}  // namespace game

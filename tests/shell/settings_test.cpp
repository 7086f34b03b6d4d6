// The menu's settings panel as a player uses it: the volume slider (loudness, a sample sound on
// release, kept across launches), mute shown and toggled, full screen kept, best scores reset only
// after the confirmation; and what the menu and the fight do for a newcomer: no pick behind the
// opening, the throw hint in the first fight of a launch only.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/save_prefs.h"
#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/device.h"
#include "engine/input.h"
#include "engine/scene.h"
#include "engine/settings.h"
#include "engine/ui.h"
#include "fight/throwing/throw_hint.h"
#include "shell/settings_panel.h"
#include "tests/support/harness.h"

namespace {

using testing_support::Harness;
using testing_support::HarnessOptions;

// Takes a single step, so the opening is still playing on return. Tests that need the open menu
// wait three seconds themselves, while the newcomer test relies on being this early.
std::unique_ptr<Harness> Menu(const std::string& dataDir = "") {
    HarnessOptions o;
    o.dataDir = dataDir;
    auto h = std::make_unique<Harness>(o);
    h->Runtime().LoadSceneNow(0);
    h->Step();
    return h;
}

engine::Vector2 Centre(Harness& h, const char* path) {
    return h.Get<engine::ui::RectTransform>(path).ScreenRect().Center();
}
void ClickOn(Harness& h, const char* path) {
    engine::Vector2 p = Centre(h, path);
    h.Click(p.x, p.y);
    h.Step(3);
}
std::string Label(Harness& h, const char* path) { return h.Get<engine::ui::Text>(path).GetText(); }

// Follows one drag from 90 % to 40 % of the slider's width. Loudness has to change during the
// drag, but the setting is written on release, and a second launch on the same folder must then
// start with it.
TEST(Settings, TheVolumeSliderSetsLoudnessPlaysASampleAndIsKeptForTheNextLaunch) {
    testing_support::TempDir data;
    {
        auto h = Menu(data.Path());
        h->StepSeconds(3);
        ClickOn(*h, "Settings/Open");
        ASSERT_TRUE(h->Get("Settings/Panel").ActiveInHierarchy());
        EXPECT_EQ(Label(*h, "Settings/Panel/Box/VolumeValue"), "100 %");
        engine::ui::Rect r = h->Get<engine::ui::RectTransform>("Settings/Panel/Box/Volume").ScreenRect();
        h->TouchDown(0, r.x + r.width * 0.9f, r.Center().y);
        h->Step();
        h->TouchMove(0, r.x + r.width * 0.4f, r.Center().y);
        h->Step();
        // Loudness runs from 0 to 1 while the slider counts whole percents, so the tolerance is a
        // little more than one percent step: 39 % to 41 % would pass.
        EXPECT_NEAR(engine::Audio::MasterVolume(), 0.4f, 0.011f) << "loudness follows the drag";
        // The folder is new, so a key found here could only have been written during the drag.
        EXPECT_FALSE(engine::Settings::HasKey(engine::Audio::VolumeKey)) << "stored when let go";
        h->TouchUp(0, r.x + r.width * 0.4f, r.Center().y);
        h->Step(2);
        EXPECT_EQ(engine::Settings::GetInt(engine::Audio::VolumeKey), 40);
        EXPECT_EQ(Label(*h, "Settings/Panel/Box/VolumeValue"), "40 %");
        EXPECT_TRUE(h->Get<engine::AudioSource>("Settings").IsPlaying()) << "the sample sound";
        EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "menu") << "nothing went through to the world";
    }
    // Loudness outlives the harness within this process. Without this line the 0.4 left by the
    // drag would satisfy the check below even if the stored 40 were never applied.
    engine::Audio::SetMasterVolume(1);
    auto h = Menu(data.Path());
    EXPECT_NEAR(engine::Audio::MasterVolume(), 0.4f, 1e-4f) << "applied at start";
    ClickOn(*h, "Settings/Open");
    EXPECT_EQ(Label(*h, "Settings/Panel/Box/VolumeValue"), "40 %");
    EXPECT_FLOAT_EQ(h->Get<engine::ui::Slider>("Settings/Panel/Box/Volume").Value(), 40);
    // Puts full loudness back for the tests that run later in the same process.
    engine::Audio::SetMasterVolume(1);
}

TEST(Settings, MuteIsShownAndToggledFullScreenIsKeptAndResetWaitsForTheConfirmation) {
    testing_support::TempDir data;
    {
        auto h = Menu(data.Path());
        h->StepSeconds(3);
        game::SavePrefs::SetSnowFightHighScore(700);
        game::SavePrefs::SetSledHighScore(30);
        ClickOn(*h, "Settings/Open");
        EXPECT_EQ(Label(*h, "Settings/Panel/Box/Sound/Label"), "Sound: on");
        // The key is pressed with the panel open, so the label has to follow a change that did not
        // come from its own button. The click that follows then turns the sound on again.
        h->PressKey(engine::Key::M);
        h->Step(2);
        EXPECT_EQ(Label(*h, "Settings/Panel/Box/Sound/Label"), "Sound: off") << "the M key shows at once";
        ClickOn(*h, "Settings/Panel/Box/Sound");
        EXPECT_FALSE(engine::Audio::Muted());
        // The fallback of -1 tells a stored 0 from a key that was never written.
        EXPECT_EQ(engine::Settings::GetInt(engine::Audio::MutedKey, -1), 0);
        EXPECT_EQ(Label(*h, "Settings/Panel/Box/Sound/Label"), "Sound: on");

        EXPECT_TRUE(engine::Device::FullScreen()) << "the menu asks for full screen";
        ClickOn(*h, "Settings/Panel/Box/FullScreen");
        EXPECT_FALSE(engine::Device::FullScreen());
        EXPECT_EQ(Label(*h, "Settings/Panel/Box/FullScreen/Label"), "Full screen: off");

        ClickOn(*h, "Settings/Panel/Box/Reset");
        ASSERT_TRUE(h->Get("Settings/Panel/Box/Confirm").ActiveSelf());
        // Declining comes first, while there are still scores to lose; the same button is then
        // pressed again and confirmed.
        ClickOn(*h, "Settings/Panel/Box/Confirm/No");
        EXPECT_FALSE(h->Get("Settings/Panel/Box/Confirm").ActiveSelf());
        EXPECT_EQ(game::SavePrefs::SnowFightHighScore(), 700) << "cancelled: nothing is lost";
        ClickOn(*h, "Settings/Panel/Box/Reset");
        ClickOn(*h, "Settings/Panel/Box/Confirm/Yes");
        EXPECT_EQ(game::SavePrefs::SnowFightHighScore(), 0);
        EXPECT_EQ(game::SavePrefs::SledHighScore(), 0);
        EXPECT_EQ(Label(*h, "Menu UI/Scores/FightBest"), "0");
        ClickOn(*h, "Settings/Panel/Box/Done");
        EXPECT_FALSE(h->Get("Settings/Panel").ActiveSelf());
    }
    auto h = Menu(data.Path());
    // The first launch went to full screen by itself, so finding it off here means the stored
    // choice won over the menu's own request.
    EXPECT_FALSE(engine::Device::FullScreen()) << "the player's window is kept at the next start";
}

// Builds a stack of two, the confirmation over the panel, and takes it down one press at a time.
// Each press must close a single layer and leave the one beneath open.
TEST(Settings, TheBackKeyClosesTheTopmostDialogFirstAndQuitsOnlyWithNoneOpen) {
    auto h = Menu();
    h->StepSeconds(3);
    // Checks on each use that no quit was requested, which is why the last press of the test, the
    // one that should quit, is written out instead of calling this.
    auto back = [&] {
        h->PressKey(engine::Key::Escape);
        h->Step(2);
        EXPECT_FALSE(h->Runtime().QuitRequested());
    };
    ClickOn(*h, "Settings/Open");
    ClickOn(*h, "Settings/Panel/Box/Reset");
    ASSERT_TRUE(h->Get("Settings/Panel/Box/Confirm").ActiveInHierarchy());
    back();
    EXPECT_FALSE(h->Get("Settings/Panel/Box/Confirm").ActiveSelf()) << "the confirmation goes first";
    EXPECT_TRUE(h->Get("Settings/Panel").ActiveSelf());
    back();
    EXPECT_FALSE(h->Get("Settings/Panel").ActiveSelf());
    ClickOn(*h, "Settings/Open");
    EXPECT_FALSE(h->Get("Settings/Panel/Box/Confirm").ActiveSelf()) << "opens without the old confirmation";
    back();
    EXPECT_FALSE(h->Get("Settings/Panel").ActiveSelf());
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "menu");
    h->PressKey(engine::Key::Escape);
    h->Step(2);
    EXPECT_TRUE(h->Runtime().QuitRequested()) << "with no panel open the menu's back key quits";
}

// The same screen point is clicked twice, once during the opening and once after it, so time is
// the one thing that differs. The second click proves that the point does hit the fort; without it
// the first could pass by simply missing.
TEST(Newcomer, APressDuringTheOpeningDoesNotPickALevel) {
    auto h = Menu();
    auto* fort = engine::Objects::Find("Level Snowfight");
    // Aims 1.1 units above the fort's origin.
    engine::Vector3 p = engine::Camera::Main()->WorldToScreenPoint(fort->GetTransform().Position() + engine::Vector3(0, 1.1f, 0));
    h->StepSeconds(0.5);  // the opening wipe still covers the world
    h->Click(p.x, p.y);
    h->Step(3);
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "menu");
    h->StepSeconds(3);
    h->Click(p.x, p.y);
    h->Step(2);
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "snowfight") << "once open, the fort starts the fight";
}

TEST(Newcomer, TheFirstFightOfALaunchShowsTheThrowHintUntilTheFirstThrow) {
    // The flag is static and may have been set by an earlier fight in this process, so it is
    // cleared before the scene loads to imitate a fresh launch.
    game::ThrowHint::SetShown(false);
    Harness h;
    h.LoadScene("snowfight");
    h.Step();
    EXPECT_TRUE(h.Get("UI/ThrowHint").ActiveInHierarchy());
    EXPECT_TRUE(h.Get("UI/Ready").ActiveInHierarchy()) << "shown with the ready sign";
    // Waits well into the fight without throwing, to show that time alone does not take the hint
    // away.
    h.StepSeconds(2.5);
    EXPECT_TRUE(h.Get("UI/ThrowHint").ActiveInHierarchy()) << "until the player throws";
    h.Click(640, 200);  // the fight aims with the mouse
    h.Step(3);
    EXPECT_FALSE(h.Get("UI/ThrowHint").ActiveInHierarchy());
    // Loads the fight again in the same runtime without clearing the flag, so the hint must stay
    // hidden from the first step.
    h.LoadScene("snowfight");
    h.Step();
    EXPECT_FALSE(h.Get("UI/ThrowHint").ActiveInHierarchy()) << "the next fight knows";
}

}  // namespace

// The game's music and cues as a player meets them across scenes: a piece fades in, the next
// scene's piece cross-fades over it (the same piece goes on), the pause holds it, an advert card
// ducks it, the music volume and mute reach it, and every button click is heard.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/game_audio.h"
#include "engine/adverts.h"
#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "tests/support/harness.h"

namespace {

using engine::AudioClip;
using game::GameAudio;
using testing_support::Harness;

// Registers a generated sine tone as a clip, so the tests choose the exact lengths they time
// against and need no sound files. A name already registered is left as it is: a second call with
// another pitch or length changes nothing.
void AddTone(const char* name, float hz, float seconds) {
    if (engine::Assets::Find(AudioClip::AssetKind, name)) return;
    // One channel at 22050 samples a second: 4 seconds make 88200 samples, and the 0.05 second
    // click makes 1102 after truncation.
    std::vector<float> s(static_cast<std::size_t>(seconds * 22050));
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = 0.3f * std::sin(2 * 3.14159265f * hz * static_cast<float>(i) / 22050);
    engine::Assets::Add(AudioClip::AssetKind, name, AudioClip::FromSamples(std::move(s), 22050));
}

// A scene with a GameAudio and a button. An empty music name stands for a scene without music. The
// cross-fade of 0.5 seconds is what the waits below are measured against: 0.6 is past it, 0.25 is
// halfway.
std::string Scene(const char* music) {
    return std::string(R"([{"name": "Audio", "components": [{"type": "GameAudio", "_crossFadeSeconds": 0.5,
        "_click": "click", "_music": ")") + music + R"("}]},
        {"name": "Button", "components": [{"type": "RectTransform"}, {"type": "Button", "_method": "Nothing"}]}])";
}

// The googletest framework builds a new fixture for each test, so each starts with its own harness
// and with piece_a just beginning.
class GameAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tones are registered before the snippet that names them is loaded.
        AddTone("piece_a", 440, 4);
        AddTone("piece_b", 660, 4);
        AddTone("click", 2000, 0.05f);
        h.LoadSnippet(Scene("piece_a"));
        h.Step();
    }
    // Looks the instance up on every call, so it follows whichever GameAudio is current. It
    // dereferences without a check, so it needs a scene with one loaded.
    GameAudio& Audio() { return *GameAudio::instance; }
    Harness h;
};

TEST_F(GameAudioTest, APieceFadesInAndTheNextScenesPieceCrossFadesOverIt) {
    ASSERT_NE(GameAudio::instance, nullptr);
    GameAudio* survivor = GameAudio::instance;
    EXPECT_EQ(Audio().PlayingTrack(), "piece_a");
    EXPECT_TRUE(Audio().MusicSource(true)->IsPlaying());
    // Only the fixture's single step has passed, so the 0.5 second fade has barely begun.
    EXPECT_LT(Audio().MusicLevel(), 0.2f) << "a piece fades in";
    h.StepSeconds(0.6);
    EXPECT_FLOAT_EQ(Audio().MusicLevel(), 1.0f);
    EXPECT_TRUE(Audio().MusicSource(true)->music) << "heard at the music volume";

    // The same piece in the next scene goes on where it was.
    const float before = Audio().MusicSource(true)->Time();
    h.LoadSnippet(Scene("piece_a"));
    h.Step(2);
    EXPECT_EQ(GameAudio::instance, survivor) << "the scene's copy hands over and goes";
    // A restarted piece would be back near 0, well below the 0.6 seconds or so it had reached. The
    // level staying at 1 likewise shows that no new fade began.
    EXPECT_GT(Audio().MusicSource(true)->Time(), before);
    EXPECT_FLOAT_EQ(Audio().MusicLevel(), 1.0f);

    // Another piece: both sound for the fade, then only the new one.
    h.LoadSnippet(Scene("piece_b"));
    // Halfway through the fade. MusicSource(true) is now the incoming piece and MusicSource(false)
    // the outgoing one.
    h.StepSeconds(0.25);
    EXPECT_EQ(Audio().PlayingTrack(), "piece_b");
    EXPECT_EQ(Audio().MusicSource(true)->clip, &engine::Assets::Load<AudioClip>("piece_b"));
    EXPECT_TRUE(Audio().MusicSource(false)->IsPlaying());
    EXPECT_GT(Audio().MusicSource(false)->volume, 0.2f);
    EXPECT_LT(Audio().MusicSource(false)->volume, 0.8f);
    // The two volumes mirror each other, about 0.5 + 0.5 at this point, so the sum stays near 1
    // through the fade.
    EXPECT_NEAR(Audio().MusicSource(true)->volume + Audio().MusicSource(false)->volume, 1.0f, 0.05f);
    // 0.25 + 0.4 = 0.65 seconds since the load, past the end of the fade.
    h.StepSeconds(0.4);
    EXPECT_FALSE(Audio().MusicSource(false)->IsPlaying());
    EXPECT_FLOAT_EQ(Audio().MusicLevel(), 1.0f);

    // A scene without music fades to silence.
    h.LoadSnippet(Scene(""));
    h.StepSeconds(0.6);
    EXPECT_FALSE(Audio().MusicSource(true)->IsPlaying());
    EXPECT_FALSE(Audio().MusicSource(false)->IsPlaying());
}

TEST_F(GameAudioTest, ThePauseHoldsTheMusicAndTheTimesUpStingTakesOver) {
    h.StepSeconds(1);
    engine::Time::SetPaused(true);
    // One step lets the pause take effect before the position is read as the reference.
    h.Step();
    const float held = Audio().MusicSource(true)->Time();
    h.StepSeconds(1);
    // A paused source still counts as playing; only its position stands still.
    EXPECT_TRUE(Audio().MusicSource(true)->IsPlaying());
    EXPECT_FLOAT_EQ(Audio().MusicSource(true)->Time(), held);
    engine::Time::SetPaused(false);
    h.StepSeconds(0.5);
    EXPECT_GT(Audio().MusicSource(true)->Time(), held + 0.4f);

    AddTone("sting", 880, 1);
    Audio()._timesUp = &engine::Assets::Load<AudioClip>("sting");
    GameAudio::HandOverToTimesUp(0.3f);
    EXPECT_TRUE(Audio().CueSource()->IsPlaying());
    // Just past the 0.3 second fade given above, while the sting of 1 second still has more than
    // half to go.
    h.StepSeconds(0.35);
    EXPECT_FALSE(Audio().MusicSource(true)->IsPlaying()) << "the music has given way to the sting";
    EXPECT_TRUE(Audio().CueSource()->IsPlaying());
}

// The end of a timed game is not left silent: once the sting is over, the scene's after-sting
// piece fades in (the pause holds that moment too), and the next scene's music takes over from it.
TEST_F(GameAudioTest, TheAfterStingPieceComesInWhenTheStingIsOver) {
    AddTone("sting", 880, 1);
    AddTone("calm", 330, 4);
    h.LoadSnippet(R"([{"name": "Audio", "components": [{"type": "GameAudio", "_music": "piece_a",
                        "_afterTimesUp": "calm", "_afterTimesUpFadeSeconds": 0.5}]}])");
    Audio()._timesUp = &engine::Assets::Load<AudioClip>("sting");
    h.StepSeconds(1.5);
    ASSERT_EQ(Audio().PlayingTrack(), "piece_a");
    GameAudio::HandOverToTimesUp(0.3f);
    h.StepSeconds(0.5);
    engine::Time::SetPaused(true);
    // A full second, as long as the whole sting: if the sting or the wait for its end ran on
    // during the pause, the next piece would have started by now.
    h.StepSeconds(1);
    EXPECT_EQ(Audio().PlayingTrack(), "") << "held with the pause";
    engine::Time::SetPaused(false);
    // Unpaused time since the hand-over is now 0.5 + 0.4 = 0.9 seconds, just short of the sting's
    // end.
    h.StepSeconds(0.4);
    EXPECT_EQ(Audio().PlayingTrack(), "") << "the sting is still playing";
    EXPECT_FLOAT_EQ(Audio().MusicLevel(), 0.0f);
    // At 1.2 seconds the sting has been over for about 0.2, so the 0.5 second fade should be near
    // 0.4, under the bound of 0.6.
    h.StepSeconds(0.3);
    EXPECT_EQ(Audio().PlayingTrack(), "calm");
    EXPECT_TRUE(Audio().MusicSource(true)->IsPlaying());
    EXPECT_LT(Audio().MusicLevel(), 0.6f) << "it fades in";
    h.StepSeconds(0.6);
    EXPECT_FLOAT_EQ(Audio().MusicLevel(), 1.0f);

    h.LoadSnippet(Scene("piece_b"));
    h.StepSeconds(0.6);
    EXPECT_EQ(Audio().PlayingTrack(), "piece_b");
    EXPECT_FLOAT_EQ(Audio().MusicLevel(), 1.0f);
    // A scene without an after-sting piece stays silent after its sting.
    GameAudio::HandOverToTimesUp(0.3f);
    // Long enough for the sting and a fade after it. It also shows that "calm", set by the earlier
    // scene, is not carried over into this one.
    h.StepSeconds(2);
    EXPECT_EQ(Audio().PlayingTrack(), "");
}

TEST_F(GameAudioTest, AnAdvertCardDucksTheMusic) {
    engine::Advertisement::Initialize("test", true);
    // The content is fetched and dereferenced below, so the test first steps until the placement
    // is ready, and stops here if it never is.
    ASSERT_TRUE(h.StepUntil([] { return engine::Advertisement::IsReady(engine::Advertisement::InterstitialPlacement); }, 5));
    // Lets the fade-in finish, so the drop measured later comes from the card alone.
    h.StepSeconds(0.6);
    EXPECT_FLOAT_EQ(Audio().MusicLevel(), 1.0f);
    engine::Advertisement::Show(*engine::Advertisement::GetPlacementContent(engine::Advertisement::InterstitialPlacement));
    h.StepSeconds(0.5);
    ASSERT_TRUE(engine::Advertisement::IsShowing());
    // Ducking lowers the level but does not stop the piece, so it can come back without starting
    // over.
    EXPECT_NEAR(Audio().MusicLevel(), Audio()._duckedLevel, 0.01f);
    EXPECT_TRUE(Audio().MusicSource(true)->IsPlaying());
    ASSERT_TRUE(h.StepUntil([] { return !engine::Advertisement::IsShowing(); }, 10));
    h.StepSeconds(0.5);
    EXPECT_FLOAT_EQ(Audio().MusicLevel(), 1.0f);
}

TEST_F(GameAudioTest, EveryButtonClickIsHeardEvenWhilePaused) {
    engine::ui::Button* button = h.Get("Button").GetComponent<engine::ui::Button>();
    ASSERT_NE(button, nullptr);
    for (bool paused : {false, true}) {
        // Longer than the 0.05 second click, so the cue of the first round has ended before the
        // second begins. The check before the click relies on this: a cue heard afterwards must
        // come from the new click.
        h.StepSeconds(0.2);
        engine::Time::SetPaused(paused);
        h.Step();
        EXPECT_FALSE(Audio().CueSource()->IsPlaying());
        button->Click();
        h.Step();
        EXPECT_TRUE(Audio().CueSource()->IsPlaying()) << (paused ? "paused" : "playing");
    }
    // The pause is set through a static call and not on the fixture, so it is lifted before the
    // test ends.
    engine::Time::SetPaused(false);
}

// Needs no tones and no fixture: the object comes from the game's own template, which supplies the
// sign, and its music is set to none.
TEST(GameAudioSign, MutingOrUnmutingShowsASignForAMoment) {
    Harness h;
    h.LoadSnippet(R"([{"template": "shell/game_audio", "name": "Audio",
                       "components": [{"type": "GameAudio", "_music": ""}]}])");
    h.Step();
    engine::SceneObject& sign = h.Get("Audio/MuteSign");
    EXPECT_FALSE(sign.ActiveSelf()) << "nothing to say at the start";
    // The same key toggles, so the first press mutes and the second unmutes, which also leaves the
    // sound on at the end.
    for (bool muted : {true, false}) {
        h.PressKey(engine::Key::M);
        h.Step(2);
        ASSERT_EQ(engine::Audio::Muted(), muted);
        EXPECT_TRUE(sign.ActiveSelf());
        EXPECT_EQ(h.Get<engine::ui::Text>("Audio/MuteSign/Label").GetText(), muted ? "Sound: off" : "Sound: on");
        // Waits until the sign has gone, so that the second round proves the sign is shown again
        // and not merely still there.
        h.StepSeconds(1.6);
        EXPECT_FALSE(sign.ActiveSelf());
    }
}

}  // namespace

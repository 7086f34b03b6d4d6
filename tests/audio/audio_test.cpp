/*
 * Checks what the audio engine sends to its output and what sources report about themselves. Clips
 * come from computed samples, JSON recipes or shipped assets, and sources play them while a
 * Harness steps frames of fixed length. Some tests point the current AudioSystem at a local
 * buffer, step, then measure the interleaved stereo for frequency or loudness; the capture has to
 * be detached before that buffer goes out of scope. Others compare play state, position and voice
 * counts with the time stepped. The last test runs one scripted session on two kinds of output and
 * demands the same frames from both.
 */
#include <cmath>
#include <filesystem>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/audio/audio_system.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/settings.h"
#include "engine/time.h"
#include "tests/support/harness.h"

namespace {

using engine::AudioClip;
using engine::AudioSource;
using engine::AudioSystem;
using testing_support::Harness;
using testing_support::HarnessOptions;
using Json = nlohmann::json;

// Builds a mono sine at half of full scale and registers it under the given name. The sample count
// is truncated to a whole number: 0.5 s gives 22050 samples, 0.2 s gives 8820.
AudioClip& Tone(float hz, float seconds, const char* name) {
    std::vector<float> s(static_cast<std::size_t>(seconds * 44100));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = 0.5f * std::sin(2 * engine::math::Pi * hz * static_cast<float>(i) / 44100.0f);
    // The cast relies on Add handing back the clip that was just registered, so the reference can
    // be used as an AudioClip.
    return static_cast<AudioClip&>(engine::Assets::Add("sound", name, AudioClip::FromSamples(std::move(s), 44100)));
}

// The source belongs to the object created here, so the returned reference is good only while that
// object lives. The name matters to tests that look for it in the log or the dump.
AudioSource& NewSource(const char* name) {
    return *engine::Objects::Create(name).AddComponent<AudioSource>();
}

// Frequency of the left channel from its rising zero crossings.
double Frequency(const std::vector<std::int16_t>& stereo, std::size_t from, std::size_t to) {
    // The range is in stereo frames, not vector elements, so `to` may be at most size() / 2. N
    // crossings enclose N - 1 whole periods: five crossings from frame 1000 to 1401 give 4 * 44100
    // / 401, about 439.9 Hz. Measuring between the first and last crossing keeps partial periods
    // at the edges out of the result.
    int crossings = 0;
    std::size_t first = 0, last = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        if (stereo[2 * (i - 1)] < 0 && stereo[2 * i] >= 0) {
            if (crossings == 0) first = i;
            last = i;
            ++crossings;
        }
    // With fewer than two crossings there is no full period, and `last - first` would be zero, so
    // the answer is 0.
    return crossings < 2 ? 0 : (crossings - 1) * 44100.0 / static_cast<double>(last - first);
}

// Takes both channels together, on the 16-bit scale. The product is formed in double so that a
// long buffer cannot overflow the sum, and an empty buffer gives 0 instead of a division by zero.
double Rms(const std::vector<std::int16_t>& stereo) {
    double sum = 0;
    for (auto v : stereo) sum += double(v) * v;
    return stereo.empty() ? 0 : std::sqrt(sum / static_cast<double>(stereo.size()));
}

TEST(Audio, RecipesRenderWhatTheySay) {
    auto clip = AudioClip::FromRecipe("sounds/t.json", Json::parse(R"({
        "duration": 0.5, "sampleRate": 22050,
        "layers": [{"wave": "sine", "frequency": 300, "gain": 0.5,
                    "envelope": {"attack": 0.05, "decay": 0, "sustain": 1, "release": 0.05}}]})"));
    EXPECT_EQ(clip->SampleRate(), 22050);
    // 0.5 s at 22050 samples a second is 11025 samples.
    EXPECT_EQ(clip->SampleCount(), 11025);
    EXPECT_NEAR(clip->Length(), 0.5f, 1e-4f);
    auto s = clip->Samples();
    std::vector<std::int16_t> stereo;
    // Frequency reads stereo pairs, so the mono samples are doubled up first.
    for (auto v : s) stereo.insert(stereo.end(), {v, v});
    // Frequency assumes 44100 samples a second, so this 22050 Hz clip measures as 600 and is
    // scaled back by half. Frames 2000 to 9000 lie clear of the attack, which ends near 1102, and
    // of the release, which begins near 9923.
    EXPECT_NEAR(Frequency(stereo, 2000, 9000) * 22050.0 / 44100.0, 300.0, 1.0);
    EXPECT_LT(std::abs(s.front()), 200);  // the envelope starts and ends at silence
    EXPECT_LT(std::abs(s.back()), 200);
    int peak = 0;
    for (auto v : s) peak = std::max(peak, std::abs(int(v)));
    EXPECT_NEAR(peak, 0.5 * 32767, 400);

    // A low-pass filter takes the high layer out of a two-tone mix.
    auto filtered = AudioClip::FromRecipe("sounds/f.json", Json::parse(R"({
        "duration": 0.3,
        "layers": [{"wave": "sine", "frequency": 8000, "gain": 0.5}],
        "filter": {"type": "lowpass", "cutoff": 300, "q": 0.7}})"));
    auto plain = AudioClip::FromRecipe("sounds/p.json", Json::parse(R"({
        "duration": 0.3, "layers": [{"wave": "sine", "frequency": 8000, "gain": 0.5}]})"));
    // Sum of squares, comparable between the two clips because they share duration and default
    // sample rate. A hundredth of the energy is a tenth of the amplitude.
    auto energy = [](const AudioClip& c) {
        double e = 0;
        for (auto v : c.Samples()) e += double(v) * v;
        return e;
    };
    // Quieter mixes are not normalised up, so the filter's loss shows.
    EXPECT_LT(energy(*filtered), energy(*plain) * 0.01);
}

TEST(Audio, BadRecipesNameTheFileAndThePath) {
    struct Case {
        const char* recipe;
        const char* message;
    };
    // Each message is only the beginning of what is expected, since it is searched for as a
    // substring. Paths are JSON Pointers, where "~" is written "~0" and "/" is written "~1": the
    // key "~gain/2" therefore appears as "~0gain~12". The two timing cases overrun a one-second
    // recipe: 0.5 + 0.8 = 1.3 s for the layer, 0.6 + 0.6 = 1.2 s for the envelope.
    const Case cases[] = {
        {R"({"layers": [{"wave": "sine", "frequency": 440}]})", "sounds/bad.json: /duration: is required"},
        {R"({"duration": -1, "layers": [{"wave": "sine", "frequency": 440}]})", "sounds/bad.json: /duration: must be between"},
        {R"({"duration": 1, "layers": []})", "sounds/bad.json: /layers: expected a non-empty array"},
        {R"({"duration": 1, "layers": [{"wave": "kazoo", "frequency": 440}]})", "sounds/bad.json: /layers/0/wave: expected one of"},
        {R"({"duration": 1, "layers": [{"wave": "sine", "frequency": 40000}]})", "sounds/bad.json: /layers/0/frequency: must be between"},
        {R"({"duration": 1, "layers": [{"wave": "sine", "frequncy": 440}]})", "sounds/bad.json: /layers/0/frequncy: unknown key"},
        {R"({"duration": 1, "layers": [{"wave": "sine", "~gain/2": 0.5}]})", "sounds/bad.json: /layers/0/~0gain~12: unknown key"},
        {R"({"duration": 1, "layers": [{"wave": "sine", "frequency": "high"}]})", "sounds/bad.json: /layers/0/frequency: expected a number"},
        {R"({"duration": 1, "layers": [{"wave": "noise", "start": 0.5, "duration": 0.8}]})", "sounds/bad.json: /layers/0/duration: the layer ends after"},
        {R"({"duration": 1, "layers": [{"wave": "noise", "envelope": {"attack": 0.6, "release": 0.6}}]})", "sounds/bad.json: /layers/0/envelope: attack + decay + release"},
        {R"({"duration": 1, "layers": [{"wave": "noise", "filter": {"type": "lowpass"}}]})", "sounds/bad.json: /layers/0/filter/cutoff: is required"},
        {R"({"duration": 1, "layers": [{"wave": "sine", "frequency": 440, "gain": 0}]})", "sounds/bad.json: /: the recipe renders silence"},
        {R"([1, 2])", "sounds/bad.json: /: expected an object"},
    };
    for (const Case& c : cases) {
        try {
            AudioClip::FromRecipe("sounds/bad.json", Json::parse(c.recipe));
            // Reached only when the recipe was accepted; without it a case that throws nothing
            // would pass unnoticed.
            ADD_FAILURE() << "accepted " << c.recipe;
        } catch (const engine::AssetError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.recipe << "\n  gave: " << e.what();
        }
    }
    // Several problems are all reported, one a line.
    try {
        AudioClip::FromRecipe("sounds/bad.json", Json::parse(R"({"duration": 0, "layers": [{"wave": "x"}]})"));
        ADD_FAILURE();
    } catch (const engine::AssetError& e) {
        EXPECT_NE(std::string(e.what()).find("/duration"), std::string::npos);
        // The leading newline in the search text proves that this message starts a line of its own
        // after an earlier one, and that the file name is repeated there.
        EXPECT_NE(std::string(e.what()).find("\nsounds/bad.json: /layers/0/wave"), std::string::npos);
    }
}

TEST(Audio, EveryShippedRecipeLoads) {
    Harness h;
    int count = 0;
    // Reading the directory means a newly added recipe is covered without touching the test. The
    // path is joined at compile time, so the macro has to be a string literal.
    for (auto& e : std::filesystem::directory_iterator(SNOWBOUND_SOURCE_ASSETS "/sounds")) {
        if (e.path().extension() != ".json") continue;
        auto& clip = engine::Assets::Load<AudioClip>(e.path().stem().string());
        EXPECT_GT(clip.Length(), 0.01f) << e.path();
        ++count;
    }
    // Guards against the loop passing because it found few or no recipes.
    EXPECT_GE(count, 6);
    EXPECT_THROW(engine::Assets::Load<AudioClip>("no_such_sound"), engine::AssetError);
}

TEST(Audio, PitchIsHeardOnTheDevice) {
    Harness h;
    // The measurements below need mixed samples to capture, so there is no point in going on with
    // another kind of output.
    ASSERT_EQ(AudioSystem::Current()->OutputKind(), AudioSystem::Output::Loopback);
    AudioSource& source = NewSource("Speaker");
    source.clip = &Tone(440, 2, "tone440");
    for (float pitch : {1.0f, 1.05f, 0.8f}) {
        // A fresh buffer for each pitch, detached before the end of the loop body destroys it.
        std::vector<std::int16_t> out;
        AudioSystem::Current()->SetCapture(&out);
        source.pitch = pitch;
        source.Play();
        // 30 frames are half a second, about 22050 stereo frames. The two-second tone lasts about
        // 1.9 s even at pitch 1.05, so it cannot end inside the measurement.
        h.Step(30);
        AudioSystem::Current()->SetCapture(nullptr);
        source.Stop();
        // Skips the first 2000 frames, where the sound starts. The expected values are 440, 462
        // and 352 Hz, far enough apart for a tolerance of 2.5 to tell them from one another.
        EXPECT_NEAR(Frequency(out, 2000, out.size() / 2), 440.0 * pitch, 2.5) << "pitch " << pitch;
    }
}

TEST(Audio, IsPlayingFollowsClipLengthPitchLoopAndStop) {
    Harness h;  // 1/60 s frames
    AudioSource& source = NewSource("Speaker");
    AudioClip& half = Tone(440, 0.5f, "half");
    source.clip = &half;
    EXPECT_FALSE(source.IsPlaying());
    source.Play();
    EXPECT_TRUE(source.IsPlaying());
    h.StepSeconds(0.4);
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_NEAR(source.Time(), 0.4f, 0.03f);
    // 0.55 s have now passed, more than the half-second clip.
    h.StepSeconds(0.15);
    EXPECT_FALSE(source.IsPlaying());

    source.pitch = 2;  // twice as fast: done in a quarter second
    source.Play();
    h.StepSeconds(0.2);
    EXPECT_TRUE(source.IsPlaying());
    h.StepSeconds(0.1);
    EXPECT_FALSE(source.IsPlaying());

    source.pitch = 1;
    source.loop = true;
    source.Play();
    // Two seconds are four times the clip's length, so only looping can keep it playing.
    h.StepSeconds(2);
    EXPECT_TRUE(source.IsPlaying());
    source.Stop();
    EXPECT_FALSE(source.IsPlaying());
    h.Step();
    EXPECT_EQ(engine::Audio::PlayingVoices(), 0);
}

TEST(Audio, ThePauseHoldsWhatSoundsAndPlaysItOnFromWhereItStood) {
    Harness h;
    AudioSource& music = NewSource("Music");
    music.clip = &Tone(440, 1, "second");
    music.Play();
    h.StepSeconds(0.3);
    engine::Time::SetPaused(true);
    // One frame passes under the pause before the position is read, so `held` is a position taken
    // while paused and the later comparison measures drift from there.
    h.Step();
    const float held = music.Time();
    std::vector<std::int16_t> out;
    AudioSystem::Current()->SetCapture(&out);
    // About 0.7 s of the clip remain, so a sound that kept running would have ended well within
    // these two seconds.
    h.StepSeconds(2);  // longer than what is left of the clip
    AudioSystem::Current()->SetCapture(nullptr);
    EXPECT_TRUE(music.IsPlaying()) << "held, not ended";
    EXPECT_NEAR(music.Time(), held, 1e-3f);
    EXPECT_LT(Rms(out), 1.0) << "silent while paused";
    // A sound started while paused (a control's click) is heard.
    AudioSource& click = NewSource("Click");
    click.clip = &Tone(880, 0.2f, "click");
    click.Play();
    h.StepSeconds(0.1);
    EXPECT_GT(click.Time(), 0.05f);

    engine::Time::SetPaused(false);
    h.StepSeconds(0.3);
    // Only the 0.3 s since the pause was lifted may have been added, not the time spent paused.
    EXPECT_NEAR(music.Time(), held + 0.3f, 0.04f);
    // 0.3 s before the pause plus 0.3 s and 0.5 s after it make 1.1 s, past the end of the
    // one-second clip.
    h.StepSeconds(0.5);
    EXPECT_FALSE(music.IsPlaying());
}

TEST(Audio, OneShotsOverlapAndEndWithTheirObject) {
    Harness h;
    AudioSource& source = NewSource("Speaker");
    source.clip = &Tone(440, 1, "long");
    AudioClip& blip = Tone(880, 0.2f, "blip");
    source.Play();
    source.PlayOneShot(&blip);
    source.PlayOneShot(&blip);
    h.Step();
    // The source's own clip and the two one-shots each hold a voice, even though both one-shots
    // play the same clip.
    EXPECT_EQ(engine::Audio::PlayingVoices(), 3);
    h.StepSeconds(0.3);  // the one-shots are over, the clip plays on
    EXPECT_EQ(engine::Audio::PlayingVoices(), 1);
    EXPECT_TRUE(source.IsPlaying());

    source.loop = false;
    source.Stop();
    source.PlayOneShot(&blip);
    EXPECT_TRUE(source.IsPlaying());  // a one-shot alone counts
    source.Object().SetActive(false);  // deactivating silences the source
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_EQ(engine::Audio::PlayingVoices(), 0);

    // An inactive object's source, or a disabled source, plays nothing it is asked for, and a
    // debug line names it.
    for (bool objectActive : {false, true}) {
        SCOPED_TRACE(objectActive ? "disabled source" : "inactive object");
        // The first pass has an inactive object with an enabled source, the second an active
        // object with a disabled source, so each condition is tested alone.
        source.Object().SetActive(objectActive);
        source.SetEnabled(!objectActive);
        // Cleared in each pass, or the line logged by the first would satisfy the check in the
        // second.
        engine::Log::ClearCaptured();
        source.PlayOneShot(&blip);
        source.Play();
        h.Step();
        EXPECT_FALSE(source.IsPlaying());
        EXPECT_EQ(engine::Audio::PlayingVoices(), 0);
        EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Debug, "Speaker: not played, the source is inactive"));
    }
    source.SetEnabled(true);

    // More one-shots than voices: the oldest give way, nothing breaks.
    source.Object().SetActive(true);
    // No frame is stepped in between, so none of these one-shots can end by itself; the count
    // stays at the limit only because voices are reused.
    for (int i = 0; i < AudioSystem::VoiceCount + 10; ++i) source.PlayOneShot(&blip);
    EXPECT_EQ(engine::Audio::PlayingVoices(), AudioSystem::VoiceCount);
}

// One blast hitting every target at once starts the same hit sound on each of them in one frame:
// the copies would add up sample for sample, so only the first is heard (the others play silently,
// their sources still playing); the same sound a frame later is heard again.
TEST(Audio, CopiesOfAClipStartedInOneFrameSoundAsOne) {
    Harness h;
    AudioClip& hit = Tone(60, 0.5f, "hit");  // a cycle a frame: a copy a frame later adds in step
    AudioSource* sources[4] = {&NewSource("A"), &NewSource("B"), &NewSource("C"), &NewSource("D")};
    // Starts the hit on the first `together` sources and returns the loudness captured. With
    // `nextFrame` the last copy starts one frame after the others.
    auto heard = [&](int together, bool nextFrame) {
        std::vector<std::int16_t> out;
        AudioSystem::Current()->SetCapture(&out);
        for (int i = 0; i < together; ++i) {
            // For two copies this captures 13 frames, one with a single copy and 12 with both.
            // Copies adding in step would give sqrt((1 + 4 * 12) / 13), about 1.94 times the
            // loudness of one, which leaves room above the 1.6 demanded below.
            if (nextFrame && i == together - 1) h.Step();
            sources[i]->PlayOneShot(&hit);
        }
        h.Step(12);
        AudioSystem::Current()->SetCapture(nullptr);
        for (int i = 0; i < together; ++i) EXPECT_TRUE(sources[i]->IsPlaying()) << i;
        // Lets the half-second clips run out, so that nothing from this call sounds in the next
        // measurement.
        h.StepSeconds(0.6);
        return Rms(out);
    };
    const double one = heard(1, false);
    // The comparisons below are relative to this value and would mean little if it were near zero.
    ASSERT_GT(one, 1000);
    EXPECT_NEAR(heard(4, false), one, one * 0.05) << "four copies in one frame";
    EXPECT_GT(heard(2, true), one * 1.6) << "a copy a frame later is heard too";
}

TEST(Audio, TheMKeyMutesAndTheChoiceIsRemembered) {
    // The harnesses below share this directory, so a setting stored by one is there for the next.
    // The inner scopes end one harness before another is built on the same data.
    testing_support::TempDir data;
    HarnessOptions o;
    o.dataDir = data.Path();
    {
        Harness h(o);
        EXPECT_FALSE(engine::Audio::Muted());
        AudioSource& source = NewSource("Speaker");
        source.clip = &Tone(440, 3, "tone");
        source.Play();
        std::vector<std::int16_t> loud, quiet;
        AudioSystem::Current()->SetCapture(&loud);
        h.Step(10);
        h.PressKey(engine::Key::M);
        // The key press is acted on in this step. The loud capture is still attached, but one
        // extra frame hardly changes its loudness.
        h.Step();
        EXPECT_TRUE(engine::Audio::Muted());
        EXPECT_EQ(engine::Settings::GetInt(engine::Audio::MutedKey), 1);
        // Switches the capture directly from one buffer to the other. At 60 frames a second, ten
        // frames are about 167 ms, so dropping half leaves about 83 ms to be judged.
        AudioSystem::Current()->SetCapture(&quiet);
        h.Step(10);
        AudioSystem::Current()->SetCapture(nullptr);
        EXPECT_GT(Rms(loud), 1000);
        // The mixer eases gain changes over a few milliseconds; after that, silence.
        quiet.erase(quiet.begin(), quiet.begin() + static_cast<std::ptrdiff_t>(quiet.size() / 2));
        EXPECT_LT(Rms(quiet), 1.0);
        EXPECT_TRUE(source.IsPlaying());  // muted, not stopped
        EXPECT_EQ(h.Runtime().Dump()["audio"]["muted"], true);
    }
    {
        Harness h(o);
        // A new harness starts out muted, which can only come from the stored setting. Pressing
        // the key again stores the opposite choice for the third harness to find.
        EXPECT_TRUE(engine::Audio::Muted());
        h.PressKey(engine::Key::M);
        h.Step();
        EXPECT_FALSE(engine::Audio::Muted());
    }
    Harness h(o);
    EXPECT_FALSE(engine::Audio::Muted());
    EXPECT_EQ(engine::Settings::All().size(), 1u);  // our key only, none of the game's
}

TEST(Audio, TheStoredMusicVolumeScalesMusicSourcesOnly) {
    testing_support::TempDir data;
    HarnessOptions o;
    o.dataDir = data.Path();
    {
        Harness h(o);
        EXPECT_FLOAT_EQ(engine::Audio::MusicVolume(), engine::Audio::DefaultMusicPercent / 100.0f);
        // Stored as a percentage, while MusicVolume reports a fraction: 25 becomes 0.25 when the
        // next harness starts.
        engine::Settings::SetInt(engine::Audio::MusicVolumeKey, 25);
    }
    Harness h(o);
    EXPECT_FLOAT_EQ(engine::Audio::MusicVolume(), 0.25f) << "applied at start";
    AudioClip& tone = Tone(440, 3, "tone");
    // Plays the same tone with or without the music flag, so that the flag is the one difference
    // between the two results. Two frames pass before capturing to leave out the start of the
    // sound, and two more after Stop to keep its end out of the next measurement.
    auto loudness = [&](bool music) {
        AudioSource& source = NewSource(music ? "Music" : "Effect");
        source.clip = &tone;
        source.music = music;
        source.Play();
        std::vector<std::int16_t> out;
        h.Step(2);
        AudioSystem::Current()->SetCapture(&out);
        h.Step(10);
        AudioSystem::Current()->SetCapture(nullptr);
        source.Stop();
        h.Step(2);
        return Rms(out);
    };
    const double effect = loudness(false), music = loudness(true);
    EXPECT_GT(effect, 1000);
    // The ratio cancels whatever gain both sources share, leaving the music volume alone.
    EXPECT_NEAR(music / effect, 0.25, 0.02);
}

TEST(Audio, SourcesFromSceneFilesPlayOnCreationAndShowInTheDump) {
    Harness h;
    h.LoadSnippet(R"([
        {"name": "Bells", "components": [{"type": "AudioSource", "clip": "present_collect", "pitch": 1.2}]},
        {"name": "Quiet", "components": [{"type": "AudioSource", "clip": "sled_turn", "playOnAwake": false}]}
    ])");
    h.Step();
    // Bells does not mention playOnAwake, so this also checks that playing on creation is the
    // default.
    EXPECT_TRUE(h.Get<AudioSource>("Bells").IsPlaying());
    EXPECT_FALSE(h.Get<AudioSource>("Quiet").IsPlaying());
    auto playing = h.Runtime().Dump()["audio"]["playing"];
    ASSERT_EQ(playing.size(), 1u);
    EXPECT_EQ(playing[0]["object"], "Bells");
    EXPECT_EQ(playing[0]["clip"], "present_collect");
    EXPECT_FLOAT_EQ(playing[0]["pitch"].get<float>(), 1.2f);

    try {
        h.LoadSnippet(R"([{"name": "X", "components": [{"type": "AudioSource", "clip": "missing_sound"}]}])",
                      "bad_scene.json");
        ADD_FAILURE() << "a missing sound was accepted";
    } catch (const engine::AssetError& e) {
        EXPECT_NE(std::string(e.what()).find("bad_scene.json"), std::string::npos) << e.what();
    }
}

}  // namespace

namespace {

// What every source reports in each frame of a scripted session: playing or not, and where.
struct SessionFrame {
    // One entry per source, 1 or 0, in the order the sources were created; `times` uses the same
    // order.
    std::vector<int> playing;
    std::vector<float> times;
    int voices;
};

// Plays, stops, re-pitches and fires one-shots (more than there are voices) at random, the same
// random for every call; clip lengths sit on, next to and between the output's per-frame sample
// counts, at two sample rates.
std::vector<SessionFrame> ScriptedSession(bool timed, float frameTime) {
    // The sequence of draws must not depend on anything the audio reports, or the two outputs
    // would be given different scripts. Here the number of draws follows from the drawn values
    // alone.
    HarnessOptions o;
    o.timedAudio = timed;
    o.frameTime = frameTime;
    Harness h(o);
    EXPECT_EQ(AudioSystem::Current()->OutputKind(), timed ? AudioSystem::Output::Timed : AudioSystem::Output::Loopback);
    std::vector<AudioClip*> clips;
    // Sample count and rate. At 60 frames a second, 735 samples at 44100 fill exactly one frame,
    // with 734 and 736 just either side. 1470 at 22050 is 1/15 s, or four frames; 2205 at 11025 is
    // 0.2 s, or twelve; 20 samples end well inside the first frame.
    const std::pair<std::size_t, int> shapes[] = {{735, 44100},  {736, 44100},  {734, 44100},  {7350, 44100},
                                                  {1470, 22050}, {4000, 22050}, {44100, 44100}, {12345, 44100},
                                                  {20, 44100},   {2205, 11025}};
    for (std::size_t i = 0; i < std::size(shapes); ++i) {
        // A constant level will do, since the session compares timing and not sound.
        std::vector<float> s(shapes[i].first, 0.25f);
        std::string name = "clip" + std::to_string(i);
        clips.push_back(&static_cast<AudioClip&>(
            engine::Assets::Add("sound", name, AudioClip::FromSamples(std::move(s), shapes[i].second))));
    }
    std::vector<AudioSource*> sources;
    for (int i = 0; i < 8; ++i) sources.push_back(&NewSource(("S" + std::to_string(i)).c_str()));
    // The fixed seed makes the script repeatable. The standard defines this generator's output
    // exactly, and taking a remainder avoids library distributions, whose results may differ
    // between implementations.
    std::mt19937 random(7);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    // The extremes stretch lengths widely: at 0.01 a one-frame clip lasts 100 frames, and at 8 the
    // 7350-sample clip takes about 919 output samples, a little over one frame.
    const float pitches[] = {1.0f, 2.0f, 0.5f, 1.37f, 8.0f, 0.01f, 0.93f, 3.3f};
    std::vector<SessionFrame> frames;
    for (int f = 0; f < 900; ++f) {
        for (int k = 0; k < 3; ++k) {
            AudioSource& s = *sources[pick(sources.size())];
            // Out of ten draws two play a clip, one stops, two change the pitch, perhaps of a
            // sound already running, three fire a one-shot and two do nothing.
            switch (pick(10)) {
                case 0:
                case 1:
                    s.clip = clips[pick(clips.size())];
                    s.loop = pick(5) == 0;
                    s.Play();
                    break;
                case 2: s.Stop(); break;
                case 3:
                case 4: s.pitch = pitches[pick(std::size(pitches))]; break;
                case 5:
                case 6:
                case 7: s.PlayOneShot(clips[pick(clips.size())], 0.5f); break;
                default: break;
            }
        }
        // The actions come before the step and the readings after it, so each record shows the
        // state at the end of the frame in which the actions took effect.
        h.Step();
        SessionFrame frame;
        for (AudioSource* s : sources) {
            frame.playing.push_back(s->IsPlaying() ? 1 : 0);
            frame.times.push_back(s->Time());
        }
        frame.voices = engine::Audio::PlayingVoices();
        frames.push_back(std::move(frame));
    }
    return frames;
}

TEST(Audio, TimedSoundsPlayAndEndInTheSameFramesAsMixedOnes) {
    // At 44100 samples a second these frames hold 735, 882 and 577.71 samples. The last is not
    // whole, so the two outputs must also agree on where the fraction goes.
    for (float frameTime : {1.0f / 60.0f, 1.0f / 50.0f, 0.0131f}) {
        const std::vector<SessionFrame> mixed = ScriptedSession(false, frameTime);
        const std::vector<SessionFrame> timed = ScriptedSession(true, frameTime);
        ASSERT_EQ(mixed.size(), timed.size());
        int sounding = 0;
        for (std::size_t f = 0; f < mixed.size(); ++f) {
            // Play state and voice counts must match exactly, while positions may differ by
            // rounding. A fatal assertion stops at the first frame that differs, which is the
            // useful one to look at.
            ASSERT_EQ(mixed[f].playing, timed[f].playing) << "frame " << f << " at " << frameTime;
            ASSERT_EQ(mixed[f].voices, timed[f].voices) << "frame " << f << " at " << frameTime;
            for (std::size_t s = 0; s < mixed[f].times.size(); ++s)
                ASSERT_NEAR(mixed[f].times[s], timed[f].times[s], 1e-4) << "frame " << f << " source " << s;
            sounding += mixed[f].voices;
        }
        // Two silent sessions would match as well. Over 900 frames, 1000 means an average of more
        // than one voice a frame.
        EXPECT_GT(sounding, 1000) << "the session kept voices busy";
    }
}

}  // namespace

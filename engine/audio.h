// Audio: clips made from sound recipes (assets/sounds/NAME.json: oscillators, noise, envelopes,
// filters, rendered to samples at load), sources on scene objects, one listener, master volume
// and mute (the M key toggles it; remembered in stored settings), and a music volume for the
// sources marked as music. OpenAL Soft plays them; with no
// sound card, or headless, a silent device does the same bookkeeping, so IsPlaying is truthful.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets.h"
#include "engine/component.h"

namespace engine {

class AudioSystem;

class AudioClip final : public Asset {
public:
    static constexpr const char* AssetKind = "sound";

    // Renders a recipe; throws AssetError "file: /json/pointer: message" for bad values.
    static std::unique_ptr<AudioClip> FromRecipe(std::string_view fileLabel,
                                                 const nlohmann::json& recipe);
    // Mono samples in [-1, 1] (tests, procedural sounds).
    static std::unique_ptr<AudioClip> FromSamples(std::vector<float> samples, int sampleRate);

    int SampleRate() const { return _sampleRate; }
    int SampleCount() const { return static_cast<int>(_samples.size()); }
    float Length() const { return static_cast<float>(_samples.size()) / static_cast<float>(_sampleRate); }
    std::span<const std::int16_t> Samples() const { return _samples; }

    // Backend bookkeeping: the device buffer holding these samples.
    std::uint32_t deviceBuffer = 0;
    std::uint32_t deviceGeneration = 0;

private:
    std::vector<std::int16_t> _samples;
    int _sampleRate = 44100;
};

// A sound source on a scene object. Fields are read every frame while it plays, so changing the
// pitch or volume of a playing source is heard at once.
class AudioSource : public Component {
    SNOWBOUND_COMPONENT(AudioSource, Component)
public:
    AudioClip* clip = nullptr;
    float volume = 1;       // 0..1
    float pitch = 1;        // playback rate, > 0
    bool loop = false;
    bool playOnAwake = true;
    // false: heard the same everywhere (menus, the sled's own sounds); true: placed in the world.
    bool spatial = false;
    // Music: heard at the player's music volume as well as the sound volume.
    bool music = false;
    float minDistance = 1;  // full volume up to here when spatial
    float maxDistance = 50;

    // Plays `clip` from the start (restarting it if it plays). Nothing plays while the source
    // is not active and enabled, here and in PlayOneShot.
    void Play();
    // Stops the clip and every one-shot of this source.
    void Stop();
    // Plays a clip once, overlapping whatever this source is playing.
    void PlayOneShot(AudioClip* oneShot, float volumeScale = 1);
    // The clip or a one-shot of this source is still sounding.
    bool IsPlaying() const;
    // Seconds into the clip (0 when it is not playing).
    float Time() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class AudioSystem;
    bool MayPlay() const;
    int _voice = -1;     // the device voice playing `clip`, or -1
    int _oneShots = 0;   // one-shot voices of this source still sounding
};

// Hears the scene: put it on the main camera. Without one, the object tagged "MainCamera" hears.
class AudioListener : public Component {
    SNOWBOUND_COMPONENT(AudioListener, Component)
public:
    void OnEnable() override;
    void OnDisable() override;
};

class Audio {
public:
    static constexpr std::string_view MutedKey = "snowbound.audio.muted";
    // The player's sound volume in percent (0-100), applied as the master volume at start.
    static constexpr std::string_view VolumeKey = "snowbound.audio.volume";

    // The player's music volume in percent (0-100): music sources play at it, under the master.
    static constexpr std::string_view MusicVolumeKey = "snowbound.audio.music";
    static constexpr int DefaultMusicPercent = 70;

    static void SetMasterVolume(float volume);  // 0..1
    static float MasterVolume();
    static void SetMusicVolume(float volume);  // 0..1
    static float MusicVolume();
    // Remembered in stored settings across launches.
    static void SetMuted(bool muted);
    static bool Muted();
    static void ToggleMute();
    // Sounds of any source playing now (one-shots included).
    static int PlayingVoices();
};

}  // namespace engine

/*
 * Plays sound sources through a fixed pool of voices, on a real device, on a loopback device
 * rendered by frame time, or by counting samples alone. The components and the static Audio
 * functions forward to the current AudioSystem, which gives a sound a voice, binds the clip's
 * buffer and starts it. Animate then moves the output on by the frame's time, frees voices that
 * have ended and copies the sources' fields into the rest. A source and its voice refer to each
 * other, so both sides change together in StartVoice and ReleaseVoice. Volumes and mute are
 * file-wide and outlive any one system.
 */
#include "engine/audio/audio_system.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#ifndef __EMSCRIPTEN__
#include <AL/alext.h>  // the loopback device (not in the browser's OpenAL)
#endif

#include "engine/input.h"
#include "engine/log.h"
#include "engine/shared/json_asset.h"
#include "engine/scene.h"
#include "engine/scene_memory.h"
#include "engine/settings.h"
#include "engine/time.h"

namespace engine {

namespace {

// The system that the components and Audio's functions reach, null when there is none. The
// constructor sets it and the destructor hands it back to the system before.
AudioSystem* g_audio = nullptr;
float g_masterVolume = 1;
float g_musicVolume = static_cast<float>(Audio::DefaultMusicPercent) / 100.0f;
bool g_muted = false;
// Starts at 1 because a clip that was never uploaded has generation 0, so it cannot match an open
// output.
std::uint32_t g_nextGeneration = 1;

// OpenAL is right-handed with -z ahead; the engine has +z ahead.
void ToAl(const Vector3& v, float out[3]) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = -v.z;
}

// OpenAL reads ALSOFT_DRIVERS once, at its first call: decide before it.
void ChooseDriverBeforeFirstCall(bool headless) {
    // A driver already chosen in the environment is left alone.
    if (std::getenv("ALSOFT_DRIVERS")) return;
    // With an error code, exists() answers false for a path it cannot check instead of throwing.
    std::error_code ec;
    const bool soundCard = std::filesystem::exists("/dev/snd", ec);
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    const bool soundServer = std::getenv("PULSE_SERVER") ||
                             (runtimeDir && std::filesystem::exists(std::string(runtimeDir) + "/pulse/native", ec));
    // A missing sound card alone does not silence a launch, since a sound server may still be
    // reachable. Only headless runs, or machines with neither, get the null driver.
    if (headless || (!soundCard && !soundServer)) setenv("ALSOFT_DRIVERS", "null", 1);
}

// The mixer's fixed-point resampling step (OpenAL Soft 1.19: 12 fraction bits, pitch at most 255,
// at least one fraction step, rounded to nearest).
constexpr int FractionBits = 12;
// How far a voice moves through its clip for each output sample, in 1/4096ths of a clip sample. A
// 22050 Hz clip on a 44100 Hz output at pitch 1 gives 0.5 * 4096 = 2048, half a sample. The pitch
// limits must match those in SyncVoice, or timed voices would end at other times than device
// voices.
std::uint32_t MixerStep(float pitch, int clipRate, int outputRate) {
    const float ratio = static_cast<float>(clipRate) / static_cast<float>(outputRate) * std::clamp(pitch, 0.01f, 8.0f);
    if (ratio > 255.0f) return 255u << FractionBits;
    return static_cast<std::uint32_t>(std::max(1L, std::lrintf(ratio * static_cast<float>(1 << FractionBits))));
}

std::unique_ptr<Asset> LoadSound(std::string_view name) {
    const std::string file = "sounds/" + std::string(name) + ".json";
    const std::string text = Assets::ReadText(file);
    return AudioClip::FromRecipe(file, json_asset::Parse(file, text));
}

}  // namespace

// ---- backend ---------------------------------------------------------------------------------

AudioSystem* AudioSystem::Current() { return g_audio; }

AudioSystem::AudioSystem(Runtime& runtime) : _runtime(runtime), _previous(g_audio) {
    if (!Assets::HasLoader(AudioClip::AssetKind)) Assets::RegisterLoader(AudioClip::AssetKind, LoadSound);
    _renderBuffer.resize(2 * 1024);
    g_audio = this;
    // Settings are read before the output opens, so the first listener gain already has the stored
    // volume and mute.
    g_muted = Settings::GetInt(Audio::MutedKey) != 0;
    // With no stored volume the master volume stays as it was, while the music volume below falls
    // back to its default of 70 percent.
    if (Settings::HasKey(Audio::VolumeKey))
        g_masterVolume = math::Clamp01(static_cast<float>(Settings::GetInt(Audio::VolumeKey)) / 100.0f);
    g_musicVolume = math::Clamp01(static_cast<float>(Settings::GetInt(Audio::MusicVolumeKey, Audio::DefaultMusicPercent)) / 100.0f);
    OpenOutput(runtime);
    UpdateListener();
}

AudioSystem::~AudioSystem() {
    // The scene (and the sources) may be gone already: only the device side is let go.
    for (Voice& v : _voices) v.owner = nullptr;
    CloseOutput();
    // If a newer system has become current, it stays so; only the current one hands over to its
    // predecessor.
    if (g_audio == this) g_audio = _previous;
}

// Tries outputs in order: timed if a headless launch asks for it, then the sound device unless
// headless, then loopback. Where none opens, no voice gets a source here, and voices without one
// are timed by their own sample count.
void AudioSystem::OpenOutput(Runtime& runtime) {
    ChooseDriverBeforeFirstCall(runtime.Headless());
    // Each opening takes a new generation, which makes buffer ids that clips kept from an earlier
    // output invalid without visiting those clips.
    _generation = g_nextGeneration++;
    _previousContext = alcGetCurrentContext();
    if (runtime.Headless() && runtime.Options().timedAudio) {
        _output = Output::Timed;
        _outputName = "timed";
        return;
    }
    if (!runtime.Headless()) {
        _device = alcOpenDevice(nullptr);
        if (_device) {
            _context = alcCreateContext(_device, nullptr);
            if (_context && alcMakeContextCurrent(_context)) {
                _output = Output::Device;
                const ALCchar* name = alcGetString(_device, ALC_DEVICE_SPECIFIER);
                _outputName = name ? name : "default";
            } else {
                // The context goes before its device. Clearing _device is what sends control on to
                // the fallback below.
                if (_context) alcDestroyContext(_context);
                alcCloseDevice(_device);
                _context = nullptr;
                _device = nullptr;
            }
        }
        if (!_device) Log::Info("Audio: no sound device opened; playing silently");
    }
#ifdef __EMSCRIPTEN__
    // The browser's OpenAL has no loopback device: without a device, sounds are only timed.
    if (!_device) {
        _output = Output::Timed;
        _outputName = "timed";
        return;
    }
#else
    if (!_device) {
        // Headless, or no device: a loopback device rendered by frame time keeps the same source
        // states a player would hear, in step with the launch's clock.
        _device = alcLoopbackOpenDeviceSOFT(nullptr);
        // Name and value pairs ended by a 0. They must agree with the format checked below and
        // with _renderBuffer, which holds interleaved 16-bit stereo.
        const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                ALC_SHORT_SOFT, ALC_FREQUENCY, LoopbackRate, 0};
        if (_device && alcIsRenderFormatSupportedSOFT(_device, LoopbackRate, ALC_STEREO_SOFT, ALC_SHORT_SOFT))
            _context = alcCreateContext(_device, attrs);
        if (_context && alcMakeContextCurrent(_context)) {
            _output = Output::Loopback;
            _outputName = "loopback";
        } else {
            if (_context) alcDestroyContext(_context);
            if (_device) alcCloseDevice(_device);
            _context = nullptr;
            _device = nullptr;
            Log::Warning("Audio: OpenAL could not open any device; sounds are only timed");
        }
    }
#endif
    if (_output == Output::None || _output == Output::Timed) return;
    alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
    for (Voice& v : _voices) {
        alGenSources(1, &v.source);
        // A device may grant fewer sources than there are voices. A voice left with 0 still works,
        // but is silent and timed by its sample count.
        if (alGetError() != AL_NO_ERROR) v.source = 0;
    }
}

// The order matters: sources let go of their buffers first, because OpenAL refuses to delete a
// buffer still attached to one; then the buffers go, then the context, then the device. A second
// call returns at once, as _output is None by then.
void AudioSystem::CloseOutput() {
    if (_output == Output::None || _output == Output::Timed) return;
    for (Voice& v : _voices)
        if (v.source) {
            alSourceStop(v.source);
            alSourcei(v.source, AL_BUFFER, 0);
            alDeleteSources(1, &v.source);
            v.source = 0;
            v.bound = 0;
        }
    if (!_buffers.empty()) alDeleteBuffers(static_cast<ALsizei>(_buffers.size()), _buffers.data());
    _buffers.clear();
    // The earlier context becomes current again before ours is destroyed, since a current context
    // must not be destroyed.
    alcMakeContextCurrent(_previousContext);
    alcDestroyContext(_context);
    alcCloseDevice(_device);
    _context = nullptr;
    _device = nullptr;
    _output = Output::None;
}

// Uploads a clip the first time this output plays it and notes the buffer in the clip for later
// plays. On failure it returns 0 and notes nothing, so the next play tries again.
std::uint32_t AudioSystem::BufferOf(const AudioClip& clip) {
    auto& c = const_cast<AudioClip&>(clip);
    if (c.deviceGeneration == _generation && c.deviceBuffer) return c.deviceBuffer;
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    auto samples = clip.Samples();
    alBufferData(buffer, AL_FORMAT_MONO16, samples.data(),
                 static_cast<ALsizei>(samples.size() * sizeof(std::int16_t)), clip.SampleRate());
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        Log::Error("Audio: could not load clip " + clip.AssetName() + " into the device");
        return 0;
    }
    _buffers.push_back(buffer);
    c.deviceBuffer = buffer;
    c.deviceGeneration = _generation;
    return buffer;
}

// Returns a voice with no owner, freeing one if all are busy. It does not claim the voice, so
// StartVoice must follow before another call. With a looping clip started 5th and one-shots
// started 7th and 9th, the 7th is stolen; a clip's voice is taken only when no one-shot is
// playing.
int AudioSystem::AcquireVoice() {
    int oldestOneShot = -1, oldest = 0;
    for (int i = 0; i < VoiceCount; ++i) {
        const Voice& v = _voices[i];
        if (!v.owner) return i;
        if (v.startOrder < _voices[oldest].startOrder) oldest = i;
        if (v.oneShot && (oldestOneShot < 0 || v.startOrder < _voices[oldestOneShot].startOrder))
            oldestOneShot = i;
    }
    // All voices busy: the oldest one-shot gives way first.
    const int steal = oldestOneShot >= 0 ? oldestOneShot : oldest;
    ReleaseVoice(steal, true);
    return steal;
}

// Expects a free voice: an old owner would keep its link or its count. The bookkeeping is filled
// in before the device is touched, so a voice without a source is complete at the early return.
void AudioSystem::StartVoice(int index, AudioSource& owner, const AudioClip& clip, bool oneShot,
                             bool loop, float volumeScale) {
    Voice& v = _voices[index];
    v.owner = &owner;
    v.clip = &clip;
    v.oneShot = oneShot;
    v.loop = loop;
    v.volumeScale = volumeScale;
    v.fixedPosition = 0;
    v.step = MixerStep(owner.pitch, clip.SampleRate(), LoopbackRate);
    v.paused = false;
    v.startOrder = ++_startCounter;
    // ReleaseVoice undoes exactly this: one-shots are only counted, while the clip's voice is
    // remembered by index so that Play can restart it.
    if (oneShot) ++owner._oneShots;
    else owner._voice = index;
    if (!v.source) return;
    alSourceStop(v.source);
    // A stopped source plays its buffer again from the start: attach only a different one.
    const std::uint32_t buffer = BufferOf(clip);
    if (buffer != v.bound) {
        // A free voice whose source holds this buffer already lends it its source: nothing to bind.
        for (Voice& other : _voices)
            if (&other != &v && !other.owner && other.source && other.bound == buffer) {
                alSourceStop(other.source);
                // The source and the record of its buffer move together, so `bound` stays true for
                // both voices.
                std::swap(v.source, other.source);
                std::swap(v.bound, other.bound);
                break;
            }
    }
    if (buffer != v.bound) {
        // OpenAL makes a queue entry for the new buffer (and drops the old one): from scene memory.
        ScopedSceneMemory sceneMemory;
        // OpenAL accepts a new buffer only on a source that is not playing or paused, hence the
        // stop above.
        alSourcei(v.source, AL_BUFFER, static_cast<ALint>(buffer));
        v.bound = buffer;
    }
    alSourcei(v.source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    // Gain, pitch and position are set before the sound starts, so its first samples are not heard
    // with the values of the voice's last sound.
    SyncVoice(v);
    alSourcePlay(v.source);
}

// Frees a voice and updates its owner; a voice already free is left alone. stopDevice is false
// when the sound has ended by itself. `bound` is kept on purpose, so that a later start of the
// same clip can skip binding.
void AudioSystem::ReleaseVoice(int index, bool stopDevice) {
    Voice& v = _voices[index];
    if (!v.owner) return;
    if (v.oneShot) --v.owner->_oneShots;
    else if (v.owner->_voice == index) v.owner->_voice = -1;
    if (v.source && stopDevice) alSourceStop(v.source);
    v.owner = nullptr;
    v.clip = nullptr;
    v.paused = false;
}

// Paused voices count as sounding; otherwise Animate would release them during a pause and they
// could not resume. A voice without a source sounds while its whole-sample position is inside the
// clip, or for as long as it loops.
bool AudioSystem::VoiceSounding(const Voice& v) const {
    if (!v.owner) return false;
    if (v.paused) return true;
    if (v.source) {
        ALint state = AL_STOPPED;
        alGetSourcei(v.source, AL_SOURCE_STATE, &state);
        return state == AL_PLAYING || state == AL_INITIAL;
    }
    return v.loop || (v.fixedPosition >> FractionBits) < v.clip->Samples().size();
}

// Copies the source's present fields to its voice, which must have an owner and a clip.
void AudioSystem::SyncVoice(Voice& v) {
    const AudioSource& s = *v.owner;
    // A device takes a new pitch from its next mix on: so does the timed voice.
    v.step = MixerStep(s.pitch, v.clip->SampleRate(), LoopbackRate);
    if (!v.source) return;
    // A music source at volume 0.8 with scale 0.5 and music volume 0.7 gets a gain of 0.28. Master
    // volume and mute are not included, as they sit on the listener.
    alSourcef(v.source, AL_GAIN, std::max(0.0f, s.volume * v.volumeScale * (s.music ? g_musicVolume : 1.0f)));
    alSourcef(v.source, AL_PITCH, std::clamp(s.pitch, 0.01f, 8.0f));
    if (s.spatial) {
        float p[3];
        ToAl(s.GetTransform().Position(), p);
        alSourcei(v.source, AL_SOURCE_RELATIVE, AL_FALSE);
        alSourcefv(v.source, AL_POSITION, p);
        alSourcef(v.source, AL_REFERENCE_DISTANCE, std::max(0.01f, s.minDistance));
        // Keeps the far distance from falling below the near one when the fields are set the wrong
        // way round.
        alSourcef(v.source, AL_MAX_DISTANCE, std::max(s.minDistance, s.maxDistance));
    } else {
        // Position zero relative to the listener moves with it, so the sound is the same wherever
        // the listener goes.
        const float zero[3] = {0, 0, 0};
        alSourcei(v.source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcefv(v.source, AL_POSITION, zero);
    }
}

// The first active listener in order of registration wins, then the main camera. With neither, the
// last position stays, but the gain is still applied.
void AudioSystem::UpdateListener() {
    ApplyListenerGain();
    if (_output == Output::None || _output == Output::Timed) return;
    const Transform* t = nullptr;
    for (AudioListener* l : _listeners)
        if (l->IsActiveAndEnabled()) {
            t = &l->GetTransform();
            break;
        }
    if (!t)
        if (SceneObject* cam = Objects::FindWithTag("MainCamera")) t = &cam->GetTransform();
    if (!t) return;
    // OpenAL takes the orientation as six floats, the forward vector and then the up vector.
    float p[3], orientation[6];
    ToAl(t->Position(), p);
    ToAl(t->Forward(), orientation);
    ToAl(t->Up(), orientation + 3);
    alListenerfv(AL_POSITION, p);
    alListenerfv(AL_ORIENTATION, orientation);
}

void AudioSystem::ApplyListenerGain() {
    // Muting sets only the gain to 0 and leaves g_masterVolume alone, so unmuting brings back the
    // same level.
    if (_output == Output::Device || _output == Output::Loopback) alListenerf(AL_GAIN, g_muted ? 0.0f : g_masterVolume);
}

void AudioSystem::Animate() {
    if (Input::ActionDown(Action::Mute)) Audio::ToggleMute();
    // Unscaled time keeps sounds at their own speed when game time is slowed or stopped.
    const float dt = _runtime.GetTime().unscaledDeltaTime;
    // Taken before rendering, so voices held by a new pause do not advance in this frame.
    if (_runtime.GetTime().paused != _paused) SetPaused(_runtime.GetTime().paused);
    // Output samples this frame: what the loopback device renders, and what timed voices advance.
    _pendingFrames += static_cast<double>(dt) * LoopbackRate;
    // Only whole frames can be rendered, and the fraction waits for the next call: 735.5 pending
    // gives 735 now and carries 0.5. Dropping it would let sound drift behind the clock.
    auto frames = static_cast<ALCsizei>(_pendingFrames);
    _pendingFrames -= frames;
    const std::uint64_t advanced = static_cast<std::uint64_t>(frames);
#ifndef __EMSCRIPTEN__
    if (_output == Output::Loopback) {
        // Two samples make one stereo frame, so the buffer of 2 * 1024 holds 1024 frames. A long
        // step of 2500 is rendered as 1024, 1024 and 452.
        const auto chunk = static_cast<ALCsizei>(_renderBuffer.size() / 2);
        while (frames > 0) {
            const ALCsizei n = std::min(frames, chunk);
            alcRenderSamplesSOFT(_device, _renderBuffer.data(), n);
            if (_capture) _capture->insert(_capture->end(), _renderBuffer.begin(), _renderBuffer.begin() + 2 * n);
            frames -= n;
        }
    }
#endif
    for (int i = 0; i < VoiceCount; ++i) {
        Voice& v = _voices[i];
        if (!v.owner) continue;
        if (v.paused) continue;
        if (!v.source) {
            // 100 output frames at step 2048 add 204800, which is 50 clip samples. A loop wraps by
            // the remainder, keeping its fraction; the length test avoids dividing by zero for an
            // empty clip.
            v.fixedPosition += advanced * v.step;
            const std::uint64_t length = static_cast<std::uint64_t>(v.clip->Samples().size()) << FractionBits;
            if (v.loop && length > 0) v.fixedPosition %= length;
        }
        // Checked after the advance, so a sound that ended in this frame frees its voice now.
        if (!VoiceSounding(v)) ReleaseVoice(i, false);
        else SyncVoice(v);
    }
    UpdateListener();
}

// The game's pause holds what sounds now (sounds started while paused, the overlay's clicks,
// play on) and plays it on from where it stood at the resume.
void AudioSystem::SetPaused(bool paused) {
    _paused = paused;
    for (Voice& v : _voices) {
        if (!v.owner) continue;
        // Only voices marked here resume later. One started during the pause is unmarked, so the
        // resume does not touch it, and one that has ended is left for Animate to free.
        if (paused && !v.paused && VoiceSounding(v)) {
            v.paused = true;
            if (v.source) alSourcePause(v.source);
        } else if (!paused && v.paused) {
            v.paused = false;
            if (v.source) alSourcePlay(v.source);
        }
    }
}

void AudioSystem::Play(AudioSource& source) {
    if (!source.clip) {
        Log::Warning("AudioSource on " + source.Object().Path() + ": Play with no clip");
        return;
    }
    // A source that is already playing its clip restarts on its own voice and never steals
    // another. The index is saved first because ReleaseVoice resets _voice to -1.
    int index = source._voice >= 0 ? source._voice : AcquireVoice();
    if (source._voice >= 0) ReleaseVoice(index, true);
    StartVoice(index, source, *source.clip, false, source.loop, 1);
}

void AudioSystem::Stop(AudioSource& source) {
    for (int i = 0; i < VoiceCount; ++i)
        if (_voices[i].owner == &source) ReleaseVoice(i, true);
}

void AudioSystem::PlayOneShot(AudioSource& source, AudioClip& clip, float volumeScale) {
    // Copies of one clip started in the same frame (a blast that hits every target at once) add
    // up sample for sample, that many times as loud as one, and clip: the first is heard, the
    // others play silently (their sources still play for as long).
    const std::int64_t frame = _runtime.GetTime().frameCount;
    // If three targets play one clip in the same frame at scale 1, the first voice gets 1 and the
    // others 0. The test for a scale above 0 keeps a silent copy from muting an audible one.
    for (const Voice& v : _voices)
        if (v.owner && v.oneShot && v.clip == &clip && v.startFrame == frame && v.volumeScale > 0) {
            volumeScale = 0;
            break;
        }
    const int index = AcquireVoice();
    StartVoice(index, source, clip, true, false, volumeScale);
    // Set after StartVoice, which leaves this field alone. Only one-shots are compared by it.
    _voices[index].startFrame = frame;
}

bool AudioSystem::IsPlaying(const AudioSource& source) const {
    for (const Voice& v : _voices)
        if (v.owner == &source && VoiceSounding(v)) return true;
    return false;
}

// Covers the clip only, not one-shots. Without a device source, the position is turned into
// samples and then seconds: 22050 samples into a 44100 Hz clip is 0.5.
float AudioSystem::TimeOf(const AudioSource& source) const {
    if (source._voice < 0) return 0;
    const Voice& v = _voices[source._voice];
    if (!v.source)
        return static_cast<float>(static_cast<double>(v.fixedPosition) / (1 << FractionBits) /
                                  std::max(1, v.clip->SampleRate()));
    ALfloat seconds = 0;
    alGetSourcef(v.source, AL_SEC_OFFSET, &seconds);
    return seconds;
}

void AudioSystem::Forget(AudioSource& source) { Stop(source); }

int AudioSystem::PlayingVoices() const {
    int n = 0;
    for (const Voice& v : _voices) n += VoiceSounding(v) ? 1 : 0;
    return n;
}

void AudioSystem::AddListener(AudioListener& l) {
    // A listener already in the list is not added twice, and keeps its place in the order
    // UpdateListener searches.
    if (std::find(_listeners.begin(), _listeners.end(), &l) == _listeners.end()) _listeners.push_back(&l);
}
void AudioSystem::RemoveListener(AudioListener& l) { std::erase(_listeners, &l); }

void AudioSystem::Dump(nlohmann::json& root) {
    nlohmann::json playing = nlohmann::json::array();
    for (const Voice& v : _voices) {
        if (!VoiceSounding(v)) continue;
        // The volume listed is the source's own times the one-shot scale; master, music and mute
        // are reported separately below.
        playing.push_back({{"object", v.owner->Object().Path()},
                           {"clip", v.clip->AssetName()},
                           {"oneShot", v.oneShot},
                           {"loop", v.loop},
                           {"pitch", v.owner->pitch},
                           {"volume", v.owner->volume * v.volumeScale}});
    }
    root["audio"] = {{"output", _outputName},
                     {"muted", g_muted},
                     {"masterVolume", g_masterVolume},
                     {"musicVolume", g_musicVolume},
                     {"playing", std::move(playing)}};
}

// ---- components ------------------------------------------------------------------------------

namespace {
void WarnNoBackend() {
    // Static, so the warning appears once however many sources try to play.
    static bool warned = false;
    if (!warned) Log::Warning("Audio: no audio backend is installed; sounds are not played");
    warned = true;
}
}  // namespace

// A source whose object is inactive (or which is disabled) plays nothing, as on the platforms
// the game ships on; one debug line says which was asked.
bool AudioSource::MayPlay() const {
    if (IsActiveAndEnabled()) return true;
    Log::Debug("AudioSource on " + Object().Path() + ": not played, the source is inactive");
    return false;
}

void AudioSource::Play() {
    if (!MayPlay()) return;
    if (AudioSystem* a = AudioSystem::Current()) a->Play(*this);
    else WarnNoBackend();
}
void AudioSource::Stop() {
    if (AudioSystem* a = AudioSystem::Current()) a->Stop(*this);
}
void AudioSource::PlayOneShot(AudioClip* oneShot, float volumeScale) {
    if (!oneShot) {
        Log::Warning("AudioSource on " + Object().Path() + ": PlayOneShot with no clip");
        return;
    }
    if (!MayPlay()) return;
    if (AudioSystem* a = AudioSystem::Current()) a->PlayOneShot(*this, *oneShot, volumeScale);
    else WarnNoBackend();
}
bool AudioSource::IsPlaying() const {
    AudioSystem* a = AudioSystem::Current();
    return a && a->IsPlaying(*this);
}
float AudioSource::Time() const {
    AudioSystem* a = AudioSystem::Current();
    return a ? a->TimeOf(*this) : 0.0f;
}
void AudioSource::OnEnable() {
    // Runs at each enabling, so a source switched off and on again starts its clip from the
    // beginning.
    if (playOnAwake && clip) Play();
}
void AudioSource::OnDisable() { Stop(); }
// Voices hold a plain pointer to their source, so all of them must be released before it goes
// away.
void AudioSource::OnDestroy() { Stop(); }

void AudioListener::OnEnable() {
    // Registers with the system current at this moment; with none, the listener is not recorded.
    if (AudioSystem* a = AudioSystem::Current()) a->AddListener(*this);
}
void AudioListener::OnDisable() {
    if (AudioSystem* a = AudioSystem::Current()) a->RemoveListener(*this);
}

SNOWBOUND_REGISTER(AudioSource) {
    SNOWBOUND_FIELD(clip);
    SNOWBOUND_FIELD(volume);
    SNOWBOUND_FIELD(pitch);
    SNOWBOUND_FIELD(loop);
    SNOWBOUND_FIELD(playOnAwake);
    SNOWBOUND_FIELD(spatial);
    SNOWBOUND_FIELD(music);
    SNOWBOUND_FIELD(minDistance);
    SNOWBOUND_FIELD(maxDistance);
    t.Method("Play", &AudioSource::Play);
    t.Method("Stop", &AudioSource::Stop);
}

SNOWBOUND_REGISTER(AudioListener) {}

// ---- master volume and mute ------------------------------------------------------------------

void Audio::SetMasterVolume(float volume) {
    g_masterVolume = math::Clamp01(volume);
    if (g_audio) g_audio->ApplyListenerGain();
}
float Audio::MasterVolume() { return g_masterVolume; }
// Music sources take it at their next frame (SyncVoice).
void Audio::SetMusicVolume(float volume) { g_musicVolume = math::Clamp01(volume); }
float Audio::MusicVolume() { return g_musicVolume; }
void Audio::SetMuted(bool muted) {
    // Writes the setting only when it changes or was never stored, so repeated calls with the same
    // value cause no writes.
    if (muted != g_muted || !Settings::HasKey(MutedKey)) Settings::SetInt(MutedKey, muted ? 1 : 0);
    g_muted = muted;
    if (g_audio) g_audio->ApplyListenerGain();
}
bool Audio::Muted() { return g_muted; }
void Audio::ToggleMute() {
    SetMuted(!g_muted);
    Log::Info(g_muted ? "Audio: muted" : "Audio: unmuted");
}
int Audio::PlayingVoices() { return g_audio ? g_audio->PlayingVoices() : 0; }

}  // namespace engine

SNOWBOUND_BACKEND(Audio, engine::BackendOrder::Audio,
                  [](engine::Runtime& r) { return std::make_unique<engine::AudioSystem>(r); });

// The OpenAL backend behind engine/audio.h (private to engine/audio and its tests).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/runtime.h"

typedef struct ALCdevice_struct ALCdevice;  // as <AL/alc.h> of OpenAL Soft 1.19 declares them
typedef struct ALCcontext_struct ALCcontext;

namespace engine {

class AudioSystem final : public Subsystem {
public:
    enum class Output { None, Device, Loopback, Timed };
    static constexpr int VoiceCount = 32;
    static constexpr int LoopbackRate = 44100;

    explicit AudioSystem(Runtime& runtime);
    ~AudioSystem() override;
    const char* SubsystemName() const override { return "Audio"; }
    void Animate() override;
    void Dump(nlohmann::json& root) override;

    static AudioSystem* Current();
    Output OutputKind() const { return _output; }
    const std::string& OutputName() const { return _outputName; }

    // Loopback only: every rendered stereo frame is appended here while set (tests measure it).
    void SetCapture(std::vector<std::int16_t>* interleavedStereo) { _capture = interleavedStereo; }

    // Used by AudioSource.
    void Play(AudioSource& source);
    void Stop(AudioSource& source);
    void PlayOneShot(AudioSource& source, AudioClip& clip, float volumeScale);
    bool IsPlaying(const AudioSource& source) const;
    float TimeOf(const AudioSource& source) const;
    void Forget(AudioSource& source);
    int PlayingVoices() const;
    void ApplyListenerGain();
    // Holds (or plays on) every voice sounding now; the frame follows Time::Paused by itself.
    void SetPaused(bool paused);
    void AddListener(AudioListener& l);
    void RemoveListener(AudioListener& l);

private:
    struct Voice {
        std::uint32_t source = 0;  // OpenAL source name (0 without a device)
        std::uint32_t bound = 0;   // the buffer attached to it (attaching allocates in OpenAL)
        AudioSource* owner = nullptr;
        const AudioClip* clip = nullptr;
        bool oneShot = false;
        bool loop = false;
        float volumeScale = 1;
        // Without a device: where the clip is, in its samples with 12 fraction bits, and the step
        // per output sample, both as the OpenAL Soft 1.19 mixer keeps them, so a timed voice ends
        // in the same frame as a mixed one.
        std::uint64_t fixedPosition = 0;
        std::uint32_t step = 0;
        bool paused = false;  // held by the game's pause, played on at its end
        std::uint64_t startOrder = 0;
        std::int64_t startFrame = -1;  // of a one-shot: the frame it was started in
    };
    void OpenOutput(Runtime& runtime);
    void CloseOutput();
    int AcquireVoice();
    void StartVoice(int index, AudioSource& owner, const AudioClip& clip, bool oneShot, bool loop,
                    float volumeScale);
    void ReleaseVoice(int index, bool stopDevice);
    bool VoiceSounding(const Voice& v) const;
    void SyncVoice(Voice& v);
    void UpdateListener();
    std::uint32_t BufferOf(const AudioClip& clip);

    Runtime& _runtime;
    AudioSystem* _previous = nullptr;
    Output _output = Output::None;
    std::string _outputName = "none";
    bool _paused = false;
    ALCdevice* _device = nullptr;
    ALCcontext* _context = nullptr;
    ALCcontext* _previousContext = nullptr;
    std::uint32_t _generation = 0;
    std::vector<std::uint32_t> _buffers;
    Voice _voices[VoiceCount];
    std::uint64_t _startCounter = 0;
    std::vector<AudioListener*> _listeners;
    std::vector<std::int16_t> _renderBuffer;
    std::vector<std::int16_t>* _capture = nullptr;
    double _pendingFrames = 0;
};

}  // namespace engine

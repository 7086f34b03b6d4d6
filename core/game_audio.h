// The game's own sounds around play: the music of each scene (looped, cross-faded when a scene
// hands over to another, ducked under an advert card, held while the game is paused; a scene may
// name the music that comes back once the time's-up sting is over) and the cues
// that mark its moments (a click for every button, the ready and go signs, combo steps, the
// time's-up sting, a new best, the continue offer's ticks). One instance lives for the whole
// launch; the copy each scene brings hands its music over to it and removes itself.
#pragma once

#include <string>

#include "engine/audio.h"
#include "engine/component.h"
#include "engine/ui.h"

namespace game {

class GameAudio : public engine::Component {
    SNOWBOUND_COMPONENT(GameAudio, engine::Component)
public:
    enum class Cue { Click, Ready, Go, Combo, TimesUp, NewBest, Tick };

    static GameAudio* instance;
    // Plays a cue over whatever sounds (nothing without an instance or a clip).
    static void Play(Cue cue);
    // A combo's step: the higher the count, the higher the cue (a semitone a step, an octave at most).
    static void PlayComboStep(int count);
    // The music fades out over `seconds`, and the time's-up sting takes over; when it is over, the
    // scene's `_afterTimesUp` music (if any) fades in.
    static void HandOverToTimesUp(float seconds = 0.3f);

    // Test access: the recipe that plays (or waits for its render), its level 0..1, and the
    // source playing it and the one beside it (fading out, or silent).
    const std::string& PlayingTrack() const { return _playing; }
    float MusicLevel() const;
    const engine::AudioSource* MusicSource(bool current) const { return _tracks[current ? _current : 1 - _current]; }
    const engine::AudioSource* CueSource() const { return _cues; }

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    // A scene's music: the sound recipe's name, or empty for silence.
    std::string _music;
    float _crossFadeSeconds = 1.2f;
    // The music under the end of a timed game, after the time's-up sting; empty for silence.
    std::string _afterTimesUp;
    float _afterTimesUpFadeSeconds = 2.5f;
    float _duckedLevel = 0.25f;  // under an advert card
    float _duckSeconds = 0.4f;
    engine::AudioClip* _click = nullptr;
    engine::AudioClip* _ready = nullptr;
    engine::AudioClip* _go = nullptr;
    engine::AudioClip* _combo = nullptr;
    engine::AudioClip* _timesUp = nullptr;
    engine::AudioClip* _newBest = nullptr;
    engine::AudioClip* _tick = nullptr;
    // Shown for a moment whenever the sound is muted or unmuted (the M key, the settings).
    engine::SceneObject* _muteSign = nullptr;
    engine::ui::Text* _muteSignText = nullptr;
    float _muteSignSeconds = 1.5f;

private:
    void TakeScene(const GameAudio& sceneCopy);
    // Loads the after-sting music at the scene's start (a window on a worker), so the moment it
    // comes in only starts it.
    void LoadAfterTimesUp();
    void PlayMusic(const std::string& track, float fadeSeconds);
    void StartPending();
    void Fade(float dt);
    void ShowMuteSign();
    engine::AudioClip* ClipOf(Cue cue) const;

    // Two music voices: the one playing and the one fading out (or in) beside it.
    engine::AudioSource* _tracks[2] = {nullptr, nullptr};
    float _level[2] = {0, 0};
    float _target[2] = {0, 0};
    float _fadeRate[2] = {1, 1};  // level a second
    int _current = 0;
    std::string _playing;
    bool _pending = false;  // _playing still renders on a worker
    float _stingLeft = -1;  // seconds until the after-sting music, while the sting plays
    float _duck = 1;
    engine::AudioSource* _cues = nullptr;
    engine::AudioSource* _comboCues = nullptr;
    std::uint64_t _clicksHeard = 0;
    bool _shownMuted = false;
    double _hideMuteSignAt = 0;  // real time
};

}  // namespace game

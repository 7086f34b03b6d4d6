/*
 * Runs the launch's music and cues from one surviving instance with two looping music voices and
 * two cue sources. PlayMusic notes the wanted track and sets the current voice fading out;
 * StartPending puts the new clip on the other voice once it can be had; Fade, called from Update,
 * moves the levels to their targets. A later scene's copy passes its music settings to the
 * survivor in Awake and is destroyed. The static calls go through `instance` and do nothing
 * without it.
 */
#include "core/game_audio.h"

#include <algorithm>
#include <cmath>

#include "engine/adverts.h"
#include "engine/assets.h"
#include "engine/log.h"
#include "engine/registry.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/scene_object.h"
#include "engine/text.h"
#include "engine/time.h"
#include "engine/ui.h"

namespace game {

GameAudio* GameAudio::instance = nullptr;

namespace {
// Level per second for a full 0 to 1 fade. The 0.01 s floor keeps a zero fade time from dividing
// by zero: it gives 100 a second.
float Rate(float seconds) { return 1.0f / std::max(seconds, 0.01f); }

// Clamps at the target instead of overshooting, so a fade-out ends on exactly 0, which the stop
// test in Fade compares against.
float Towards(float value, float target, float step) {
    return value < target ? std::min(target, value + step) : std::max(target, value - step);
}

bool Headless() {
    engine::Runtime* r = engine::Runtime::CurrentOrNull();
    return r && r->Headless();
}
}  // namespace

void GameAudio::Awake() {
    if (instance && instance != this) {
        // The survivor takes over the scene's music settings; its own cue clips and mute sign stay
        // as they were.
        instance->TakeScene(*this);
        engine::Objects::Destroy(Object());
        return;
    }
    instance = this;
    engine::Objects::DontDestroyOnLoad(Object());
    // Clicks of the pause overlay's buttons are heard too.
    SetRunsWhilePaused(true);
    for (auto*& track : _tracks) {
        track = Object().AddComponent<engine::AudioSource>();
        track->playOnAwake = false;
        track->loop = true;
        track->music = true;
        track->volume = 0;
    }
    _cues = Object().AddComponent<engine::AudioSource>();
    _cues->playOnAwake = false;
    _comboCues = Object().AddComponent<engine::AudioSource>();
    _comboCues->playOnAwake = false;
    // Start from the present count and mute state, so that earlier clicks make no sound and the
    // sign doesn't appear at launch.
    _clicksHeard = engine::ui::Button::ClickCount();
    _shownMuted = engine::Audio::Muted();
    if (_muteSign) _muteSign->SetActive(false);
    PlayMusic(_music, _crossFadeSeconds);
    LoadAfterTimesUp();
}

void GameAudio::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void GameAudio::TakeScene(const GameAudio& sceneCopy) {
    _afterTimesUp = sceneCopy._afterTimesUp;
    _afterTimesUpFadeSeconds = sceneCopy._afterTimesUpFadeSeconds;
    // Cancels a sting countdown left from the previous scene, which would otherwise replace this
    // scene's music when it ran out.
    _stingLeft = -1;
    PlayMusic(sceneCopy._music, sceneCopy._crossFadeSeconds);
    LoadAfterTimesUp();
}

void GameAudio::LoadAfterTimesUp() {
    if (_afterTimesUp.empty()) return;
    if (!Headless()) {
        engine::Assets::LoadAhead(engine::AudioClip::AssetKind, _afterTimesUp);
        return;
    }
    try {
        // The clip isn't kept here: StartPending asks for it again by name. A failure is logged
        // and the game goes on.
        engine::Assets::Load<engine::AudioClip>(_afterTimesUp);
    } catch (const engine::AssetError& e) {
        engine::Log::Error(std::string("Music: ") + e.what());
    }
}

void GameAudio::PlayMusic(const std::string& track, float fadeSeconds) {
    // The same music across a scene change (a fight played again) simply goes on.
    if (track == _playing && (_pending || _target[_current] > 0)) return;
    _target[_current] = 0;
    _fadeRate[_current] = Rate(fadeSeconds);
    _fadeRate[1 - _current] = Rate(fadeSeconds);  // the next track fades in as this one goes
    _playing = track;
    _pending = !track.empty();
    if (!_pending) return;
    // A window renders the music on a worker and starts it when it is ready (the first frames never
    // wait for it); headless runs take it at once, so every run of a seed hears the same.
    if (Headless()) StartPending();
    else engine::Assets::LoadAhead(engine::AudioClip::AssetKind, track);
}

void GameAudio::StartPending() {
    // Cleared before loading, so a clip that fails is logged once and not retried by every Update.
    _pending = false;
    engine::AudioClip* clip = nullptr;
    try {
        clip = &engine::Assets::Load<engine::AudioClip>(_playing);
    } catch (const engine::AssetError& e) {
        engine::Log::Error(std::string("Music: ") + e.what());
        return;
    }
    const int next = 1 - _current;
    engine::AudioSource& source = *_tracks[next];
    source.clip = clip;
    source.volume = 0;
    _level[next] = 0;
    // Level 0 with target 1 starts the fade-in and also keeps Fade from stopping the voice while
    // it is still silent.
    _target[next] = 1;
    source.Play();
    // Switched only now: until the new clip plays, _current stays on the voice that is fading out.
    _current = next;
}

void GameAudio::Fade(float dt) {
    const float duckTarget = engine::Advertisement::IsShowing() ? _duckedLevel : 1.0f;
    // Scaled by the distance so the whole duck takes _duckSeconds: from 1 to 0.25 in 0.4 s is 0.75
    // * 2.5 = 1.875 a second.
    _duck = Towards(_duck, duckTarget, dt * (1 - _duckedLevel) * Rate(_duckSeconds));
    for (int i = 0; i < 2; ++i) {
        engine::AudioSource& source = *_tracks[i];
        _level[i] = Towards(_level[i], _target[i], dt * _fadeRate[i]);
        // The duck multiplies the fade rather than replacing it, so an advert during a cross-fade
        // leaves both levels on course.
        source.volume = _level[i] * _duck;
        if (_level[i] == 0 && _target[i] == 0 && source.clip && source.IsPlaying()) source.Stop();
    }
}

void GameAudio::Update() {
    if (instance != this) return;  // a scene's copy, going at the end of this frame
    // Compares counts, so several clicks between two updates give one sound. This and the mute
    // sign come before the pause check because both must work while paused.
    if (const std::uint64_t clicks = engine::ui::Button::ClickCount(); clicks != _clicksHeard) {
        _clicksHeard = clicks;
        Play(Cue::Click);
    }
    ShowMuteSign();
    if (engine::Time::Paused()) return;  // the music is held with everything else
    const float dt = engine::Time::UnscaledDeltaTime();
    // Negative means no countdown. A sting of length 0 runs out at the next unpaused update, and
    // its music may start in that same update.
    if (_stingLeft >= 0 && (_stingLeft -= dt) <= 0) {
        _stingLeft = -1;
        PlayMusic(_afterTimesUp, _afterTimesUpFadeSeconds);
    }
    if (_pending && engine::Assets::Ready(engine::AudioClip::AssetKind, _playing)) StartPending();
    Fade(dt);
}

void GameAudio::ShowMuteSign() {
    if (!_muteSign) return;
    // Real time lets the sign hide itself during a pause too.
    const double now = engine::Time::RealTime();
    if (engine::Audio::Muted() != _shownMuted) {
        _shownMuted = engine::Audio::Muted();
        if (_muteSignText) _muteSignText->SetText(_shownMuted ? engine::Shown<"Sound: off">() : engine::Shown<"Sound: on">());
        _muteSign->SetActive(true);
        _hideMuteSignAt = now + _muteSignSeconds;
    } else if (_muteSign->ActiveSelf() && now >= _hideMuteSignAt) {
        _muteSign->SetActive(false);
    }
}

// The volume as heard, ducking included; 0 before Awake has made the voices.
float GameAudio::MusicLevel() const { return _tracks[_current] ? _tracks[_current]->volume : 0.0f; }

engine::AudioClip* GameAudio::ClipOf(Cue cue) const {
    switch (cue) {
    case Cue::Click: return _click;
    case Cue::Ready: return _ready;
    case Cue::Go: return _go;
    case Cue::Combo: return _combo;
    case Cue::TimesUp: return _timesUp;
    case Cue::NewBest: return _newBest;
    case Cue::Tick: return _tick;
    }
    return nullptr;
}

void GameAudio::Play(Cue cue) {
    if (!instance || !instance->_cues) return;
    if (engine::AudioClip* clip = instance->ClipOf(cue)) instance->_cues->PlayOneShot(clip);
}

void GameAudio::PlayComboStep(int count) {
    if (!instance || !instance->_comboCues || !instance->_combo) return;
    // Counts up to 2 play at normal pitch; 5 gives 3 steps, 2^(3/12) or about 1.19; 14 and above
    // stay at 12 steps, double pitch. The separate source keeps this pitch off the other cues.
    const int steps = std::clamp(count - 2, 0, 12);
    instance->_comboCues->pitch = std::pow(2.0f, static_cast<float>(steps) / 12.0f);
    instance->_comboCues->PlayOneShot(instance->_combo);
}

void GameAudio::HandOverToTimesUp(float seconds) {
    if (!instance) return;
    GameAudio& a = *instance;
    a._target[a._current] = 0;
    a._fadeRate[a._current] = Rate(seconds);
    // Drops music still waiting to load, so it can't start over the sting.
    a._pending = false;
    a._playing.clear();
    // The countdown lasts as long as the sting, or 0 without a clip; Update then starts the
    // scene's follow-up music.
    if (!a._afterTimesUp.empty()) a._stingLeft = a._timesUp ? a._timesUp->Length() : 0;
    Play(Cue::TimesUp);
}

SNOWBOUND_REGISTER(GameAudio) {
    SNOWBOUND_FIELD(_music);
    SNOWBOUND_FIELD(_crossFadeSeconds);
    SNOWBOUND_FIELD(_afterTimesUp);
    SNOWBOUND_FIELD(_afterTimesUpFadeSeconds);
    SNOWBOUND_FIELD(_duckedLevel);
    SNOWBOUND_FIELD(_duckSeconds);
    SNOWBOUND_FIELD(_click);
    SNOWBOUND_FIELD(_ready);
    SNOWBOUND_FIELD(_go);
    SNOWBOUND_FIELD(_combo);
    SNOWBOUND_FIELD(_timesUp);
    SNOWBOUND_FIELD(_newBest);
    SNOWBOUND_FIELD(_tick);
    SNOWBOUND_FIELD(_muteSign);
    SNOWBOUND_FIELD(_muteSignText);
    SNOWBOUND_FIELD(_muteSignSeconds);
    t.Statics([] {
        return engine::Json{{"instance", engine::PathOrNull(instance)},
                            {"music", instance ? engine::Json(instance->_playing) : engine::Json()},
                            {"musicLevel", instance ? instance->MusicLevel() : 0.0f}};
    });
}

}  // namespace game

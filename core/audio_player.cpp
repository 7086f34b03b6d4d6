/*
 * Caches the object's AudioSource in Awake, plays clips through it and schedules recycling in
 * Start.
 */
#include "core/audio_player.h"

#include "engine/random.h"

namespace game {

void AudioPlayer::Awake() { _audioSource = GetComponent<engine::AudioSource>(); }

void AudioPlayer::Start() {
    if (_autoDestroy > 0) Invoke("Recycle", _autoDestroy);
}

void AudioPlayer::PlayOneShot(engine::AudioClip* audioClip) {
    if (!audioClip || !_audioSource) return;
    // The pitch is set on the source, not the clip, so it stays until the next call.
    _audioSource->pitch = engine::Random::Range(0.95f, 1.05f);
    _audioSource->PlayOneShot(audioClip);
}

SNOWBOUND_REGISTER(AudioPlayer) {
    SNOWBOUND_FIELD(_treeImpact);
    SNOWBOUND_FIELD(_snowmanImpact);
    SNOWBOUND_FIELD(_presentCollect);
    SNOWBOUND_FIELD(_sledTurn);
    SNOWBOUND_FIELD(_autoDestroy);
}

}  // namespace game

#include "core/audio_player.h"

#include "engine/random.h"

namespace game {

void AudioPlayer::Awake() { _audioSource = GetComponent<engine::AudioSource>(); }

void AudioPlayer::Start() {
    if (_autoDestroy > 0) Invoke("Recycle", _autoDestroy);
}

void AudioPlayer::PlayOneShot(engine::AudioClip* audioClip) {
    if (!audioClip || !_audioSource) return;
    _audioSource->pitch = engine::Random::Range(0.95f, 1.05f);
    _audioSource->PlayOneShot(audioClip);
}

SNOWBOUND_REGISTER(AudioPlayer) {
    t.Field("_treeImpact", &AudioPlayer::_treeImpact);
    t.Field("_snowmanImpact", &AudioPlayer::_snowmanImpact);
    t.Field("_presentCollect", &AudioPlayer::_presentCollect);
    t.Field("_sledTurn", &AudioPlayer::_sledTurn);
    t.Field("_autoDestroy", &AudioPlayer::_autoDestroy);
}

}  // namespace game

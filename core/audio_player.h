// A sound source that plays one clip at a slightly varied pitch and, when pooled, retires itself.
#pragma once

#include "core/object_pool.h"
#include "engine/audio.h"

namespace game {

class AudioPlayer : public RecycleObject {
    SNOWBOUND_COMPONENT(AudioPlayer, RecycleObject)
public:
    // Pitch drawn in [0.95, 1.05], then the clip once over whatever still plays. Null: nothing.
    void PlayOneShot(engine::AudioClip* audioClip);

    engine::AudioClip* _treeImpact = nullptr;
    engine::AudioClip* _snowmanImpact = nullptr;
    engine::AudioClip* _presentCollect = nullptr;
    engine::AudioClip* _sledTurn = nullptr;

    engine::AudioSource* Source() const { return _audioSource; }
    float AutoDestroy() const { return _autoDestroy; }

protected:
    void Awake() override;
    void Start() override;

private:
    engine::AudioSource* _audioSource = nullptr;
    // > 0: seconds from (re)start until it parks itself; 0 or less: never (scene-placed players).
    float _autoDestroy = 3;
};

}  // namespace game

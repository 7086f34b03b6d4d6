// Scenery worn down by snowballs: each hit deepens a dent, the hit after the last life breaks it.
#pragma once

#include "engine/component.h"

namespace engine {
class AudioSource;
class MeshRenderer;
}  // namespace engine

namespace game {

class PlayerComboScore;
class UIScorePoint;

class BreakableScenery : public engine::Component {
    SNOWBOUND_COMPONENT(BreakableScenery, engine::Component)
public:
    // The break.
    virtual void ObjectDestroyed() {}

    int Lives() const { return _lives; }
    int BlendRatio() const { return _blendRatio; }
    int BlendTotal() const { return _blendTotal; }

    void Awake() override;
    void Start() override;
    void OnCollisionEnter(const engine::Collision& collision) override;

protected:
    // A plain copy of the burst template at this object's position and rotation; none: nothing.
    void LeaveBurst(const engine::SceneObject* burst) const;

    std::int32_t _lives = 0;
    engine::MeshRenderer* _skinnedMeshRenderer = nullptr;
    std::int32_t _blendRatio = 0;
    std::int32_t _blendTotal = 0;
};

class SnowmanHead : public BreakableScenery {
    SNOWBOUND_COMPONENT(SnowmanHead, BreakableScenery)
public:
    void ObjectDestroyed() override;

private:
    engine::SceneObject* _destroyParticles = nullptr;
};

class Snowman : public BreakableScenery {
    SNOWBOUND_COMPONENT(Snowman, BreakableScenery)
public:
    void ObjectDestroyed() override;

protected:
    virtual void ShowHitScore();

private:
    engine::SceneObject* _destroyParticles = nullptr;
    SnowmanHead* _snowmanHead = nullptr;
    UIScorePoint* _scorePoint = nullptr;
    std::int32_t _scoreGainedFromKilled = 1;
    PlayerComboScore* _playerComboScore = nullptr;
    engine::AudioSource* _audioSource = nullptr;
};

}  // namespace game

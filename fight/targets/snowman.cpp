/*
 * Wears scenery down as snowballs strike it and clears it away when it breaks. The base class
 * counts lives and deepens the dent, then calls the virtual ObjectDestroyed, where a head or a
 * whole snowman hides itself and leaves its burst. A snowman also takes a head that is still
 * standing with it, and scores.
 */
#include "fight/targets/snowman.h"

#include "core/lifetime_stats.h"
#include "engine/audio.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "fight/scoring/player_combo_score.h"

namespace game {

void BreakableScenery::Awake() { _skinnedMeshRenderer = GetComponent<engine::MeshRenderer>(); }

// No lives: no deformation, and the first hit breaks it (instead of a division by zero).
void BreakableScenery::Start() { _blendRatio = _lives != 0 ? 100 / _lives : 0; }

void BreakableScenery::OnCollisionEnter(const engine::Collision& collision) {
    if (!collision.object || !collision.object->CompareTag("SnowBall")) return;
    // The share per hit is a whole number: with four lives it is 25, so the first four hits set
    // the dent to 25, 50, 75 and 100.
    _blendTotal += _blendRatio;
    if (_skinnedMeshRenderer)
        _skinnedMeshRenderer->SetBlendShapeWeight(0, static_cast<float>(_blendTotal));
    // Tested before the decrement, so a count of 1 survives this hit and breaks on the next.
    if (_lives == 0) ObjectDestroyed();
    _lives -= 1;
}

void BreakableScenery::LeaveBurst(const engine::SceneObject* burst) const {
    const engine::Transform& t = GetTransform();
    if (burst) engine::Objects::Instantiate(*burst, t.Position(), t.Rotation());
}

SNOWBOUND_REGISTER(BreakableScenery) {
    SNOWBOUND_FIELD(_lives);
    SNOWBOUND_FIELD(_blendRatio);
    SNOWBOUND_FIELD(_blendTotal);
}

void SnowmanHead::ObjectDestroyed() {
    Object().SetActive(false);
    LeaveBurst(_destroyParticles);
}

SNOWBOUND_REGISTER(SnowmanHead) { SNOWBOUND_FIELD(_destroyParticles); }

void Snowman::ObjectDestroyed() {
    // A head knocked off earlier is inactive and is skipped, so it does not burst twice.
    if (_snowmanHead && _snowmanHead->IsActiveAndEnabled()) _snowmanHead->ObjectDestroyed();
    Object().SetActive(false);
    ShowHitScore();
    LeaveBurst(_destroyParticles);
    if (_audioSource) _audioSource->Play();
}

void Snowman::ShowHitScore() {
    LifetimeStats::Add(LifetimeStats::Counter::SnowmenHit);
    if (_playerComboScore)
        _playerComboScore->OnHitElfWithPresent(GetTransform().Position(), _scorePoint,
                                               _scoreGainedFromKilled, true);
}

SNOWBOUND_REGISTER(Snowman) {
    SNOWBOUND_FIELD(_destroyParticles);
    SNOWBOUND_FIELD(_snowmanHead);
    SNOWBOUND_FIELD(_scorePoint);
    SNOWBOUND_FIELD(_scoreGainedFromKilled);
    SNOWBOUND_FIELD(_playerComboScore);
    SNOWBOUND_FIELD(_audioSource);
}

}  // namespace game

/*
 * Answers a snowball hit on a reindeer with sound and particles, returns the reindeer to the pool,
 * then books the hit in the lifetime count and the thrower's combo.
 */
#include "fight/targets/reindeer.h"

#include "core/lifetime_stats.h"
#include "fight/scoring/player_combo_score.h"
#include "fight/throwing/snow_ball.h"

namespace game {

void Reindeer::HitBySnowBall(SnowBall* snowBall, const engine::Vector3& contactPoint) {
    PlayHitBySnowBallSoundFX(snowBall);
    CreateParticleEffect();
    // Sound and particles come before this, while the reindeer is still in play. Scoring can
    // follow because it takes its place from the contact point.
    PlayerTargetBase::Recycle();
    AddScore(snowBall, contactPoint);
}

// The fireball's kill counts in the combo like a throw.
void Reindeer::InstantDeath(SnowBall* snowBall, const engine::Vector3& contactPoint) {
    HitBySnowBall(snowBall, contactPoint);
}

void Reindeer::AddScore(SnowBall* snowBall, const engine::Vector3& contactPoint) {
    LifetimeStats::Add(LifetimeStats::Counter::ReindeerHit);
    if (PlayerComboScore* combo = ThrowerCombo(snowBall))
        combo->OnHitReindeer(_timeGained, contactPoint, _uiTimeScorePrefab, true);
}

SNOWBOUND_REGISTER(Reindeer) {
    SNOWBOUND_FIELD(_uiTimeScorePrefab);
    SNOWBOUND_FIELD(_timeGained);
}

}  // namespace game

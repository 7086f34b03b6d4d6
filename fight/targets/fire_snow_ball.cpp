#include "fight/targets/fire_snow_ball.h"

#include "core/camera_extension.h"
#include "fight/targets/player_target_base.h"
#include "fight/throwing/input_base.h"
#include "fight/throwing/player.h"

namespace game {

void FireSnowBall::Awake() {
    SnowBall::Awake();
    // Made with the copy (in scene memory), so the first blast allocates nothing.
    _snapshot.reserve(PlayerTargetContainer::kRoom);
}

void FireSnowBall::OnCollisionEnter(const engine::Collision& collision) {
    if (_processedRecycleCall) return;
    engine::SceneObject* struck = collision.object;
    if (struck->CompareTag("BombElf")) {
        SnowBall::OnCollisionEnter(collision);
    } else {
        KillSafeTargets(collision.relativeVelocity);
        if (Player* player = thrownBy()) player->DeactivatePowerUp();
        // The blast hands this ball to each target for sound, force and score, so the ball is
        // recycled only afterwards.
        Recycle();
        _processedRecycleCall = true;
    }
    ShouldResetComboScore(struck->Layer());
}

void FireSnowBall::KillSafeTargets(const engine::Vector3& velocity) {
    // A copy of the registry: every kill removes its target from the live list.
    const auto& live = PlayerTargetContainer::List();
    _snapshot.assign(live.begin(), live.end());
    Player* player = thrownBy();
    InputBase* input = player ? player->GetComponent<InputBase>() : nullptr;
    engine::Camera* camera = input ? input->mainCamera() : nullptr;
    // Without a thrower, input or camera nothing is felled, yet the caller still spends the ball.
    if (!camera) return;
    // The collision is seen from the ball, so its velocity is negated for the targets: (0,0,-10)
    // with a lift of 2 becomes (0,2,10), which SetImpactVelocity may then shorten.
    engine::Vector3 impact = -velocity + engine::Vector3(0, upHitForce(), 0);
    for (PlayerTargetBase* target : _snapshot) {
        if (target->IsProcessedRecycled()) continue;  // felled by an earlier kill of this loop
        if (target->CompareTag("BombElf")) continue;
        if (!CameraExtension::IsVisible(*camera, target->RendererList())) continue;
        target->SetImpactVelocity(impact);
        target->InstantDeath(this, target->GetTransform().Position());
        PlayHitSound(target);
    }
    _snapshot.clear();
}

void FireSnowBall::PlayHitSound(PlayerTargetBase* target) {
    PlaySoundOf(target->GetComponent<HitBySnowBallSoundFX>());
}

SNOWBOUND_REGISTER(FireSnowBall) {}

}  // namespace game

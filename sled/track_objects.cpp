/*
 * Handles what the rider touches on the track, and picks the scenery. Ice switches the sled's
 * steering off on stay callbacks and on again at exit. A pickup accepts only objects tagged
 * Player, then bursts, deactivates itself and hands its points to the SledScore beside the Sled.
 */
#include "sled/track_objects.h"

#include "core/lifetime_stats.h"
#include "core/object_pool.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "sled/sled.h"
#include "sled/sled_score.h"

namespace game {

// ---- ice ------------------------------------------------------------------------------------

void IcePatch::OnTriggerStay(engine::Collider& other) {
    // Repeated on stay, not done once on entry: leaving one patch while still on another gives
    // steering back only until the next stay callback.
    if (Sled* sled = other.Object().GetComponent<Sled>()) sled->SetEnableControl(false);
}

void IcePatch::OnTriggerExit(engine::Collider& other) {
    if (Sled* sled = other.Object().GetComponent<Sled>()) sled->SetEnableControl(true);
}

SNOWBOUND_REGISTER(IcePatch) {}

// ---- pickups --------------------------------------------------------------------------------

void Collectables::Awake() { _collider = GetComponent<engine::Collider>(); }

void Collectables::OnCollisionEnter(const engine::Collision& collision) {
    if (!collision.collider) return;
    engine::SceneObject& other = collision.collider->Object();
    if (!other.CompareTag("Player")) return;
    OnPlayerCollected(other.GetComponent<Sled>());
}

void Collectables::OnPlayerCollected(Sled* sled) {
    const engine::Transform& t = GetTransform();
    ObjectPool::CreateOrCopy(*_collidedPfx, t.Position(), t.Rotation());
    Object().SetActive(false);
    // Without a Sled or SledScore on the touching object, the pickup still bursts and vanishes,
    // but no score or lifetime count changes.
    SledScore* score = sled ? sled->GetComponent<SledScore>() : nullptr;
    if (!score) return;
    score->AddScore(_addScore, t.Position());
    LifetimeStats::Add(Object().CompareTag("Snowman") ? LifetimeStats::Counter::SnowmenCollected
                                                      : LifetimeStats::Counter::PresentsCollected);
}

bool Collectables::EnableCollider() const { return _collider->Enabled(); }
void Collectables::SetEnableCollider(bool enable) { _collider->SetEnabled(enable); }

SNOWBOUND_REGISTER(Collectables) {
    // A run's score is a sum of these: far below where an int would wrap.
    SNOWBOUND_FIELD(_addScore, engine::Range{0, 1000});
    SNOWBOUND_FIELD(_collidedPfx, engine::Required);
}
SNOWBOUND_REGISTER(PresentCollectables) {}
SNOWBOUND_REGISTER(SnowManCollectables) {}

// ---- scenery --------------------------------------------------------------------------------

void SceneryRandomiser::Awake() {
    if (sceneryObjects.empty()) return;
    // The size is passed as an exclusive upper bound: three objects give index 0, 1 or 2. Nothing
    // is deactivated here, so the pieces must start inactive.
    const int index = engine::Random::Range(0, static_cast<int>(sceneryObjects.size()));
    sceneryObjects[static_cast<std::size_t>(index)]->SetActive(true);
}

SNOWBOUND_REGISTER(SceneryRandomiser) {
    SNOWBOUND_FIELD(sceneryObjects, engine::Required);
}

}  // namespace game

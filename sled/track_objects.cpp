#include "sled/track_objects.h"

#include "core/lifetime_stats.h"
#include "core/object_pool.h"
#include "engine/animation.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "sled/sled.h"
#include "sled/sled_score.h"

namespace game {

namespace {
// A burst where a tree was hit or a pickup collected. A burst that retires itself (a pooled
// kind) comes from the shared pool, so the scene does not gain an object at every pickup; any
// other template is copied and left to its own devices.
engine::SceneObject& LeaveBurst(const engine::SceneObject& prefab, const engine::Vector3& position,
                                const engine::Quaternion& rotation) {
    if (RecycleObject* pooled = prefab.GetComponent<RecycleObject>()) {
        RecycleObject* copy = ObjectPool::Create(pooled);
        copy->GetTransform().SetPositionAndRotation(position, rotation);
        return copy->Object();
    }
    return engine::Objects::Instantiate(prefab, position, rotation);
}
}  // namespace

// ---- trees ----------------------------------------------------------------------------------

void Pine::Awake() { RandomiseScale(engine::Random::Shared()); }

void Pine::RandomiseScale(engine::RandomStream& random) {
    if (!_setScale) return;
    const float s = random.Range(0.8f, 1.3f);
    GetTransform().SetLocalScale(engine::Vector3(s, s, s));
}

void Pine::OnCollisionEnter(const engine::Collision& collision) {
    const engine::SceneObject* other = collision.collider ? &collision.collider->Object() : nullptr;
    if (!other) return;
    // The snowball's root carries the tag; its collider may sit on it or below it.
    const engine::SceneObject* root = collision.object;
    if (other->CompareTag("Player") || (root && root->CompareTag("Player"))) {
        _treeAnimator->SetTrigger("BigCollision");
    } else if (other->CompareTag("SnowBall") || (root && root->CompareTag("SnowBall"))) {
        _treeAnimator->SetTrigger("SmallCollision");
    } else {
        return;
    }
    if (_snowFallen) return;
    for (engine::SceneObject* snow : _snowLayer) snow->SetActive(false);
    _snowFallen = true;
    const engine::Transform& t = GetTransform();
    engine::SceneObject& burst = LeaveBurst(*_crashParticles, t.Position(), t.Rotation());
    burst.GetTransform().SetLocalScale(t.LocalScale());
}

SNOWBOUND_REGISTER(Pine) {
    SNOWBOUND_FIELD(_snowLayer);
    SNOWBOUND_FIELD(_crashParticles, engine::Required);
    SNOWBOUND_FIELD(_treeAnimator, engine::Required);
    SNOWBOUND_FIELD(_setScale);
}

// ---- ice ------------------------------------------------------------------------------------

void IcePatch::OnTriggerStay(engine::Collider& other) {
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
    LeaveBurst(*_collidedPfx, t.Position(), t.Rotation());
    Object().SetActive(false);
    SledScore* score = sled ? sled->GetComponent<SledScore>() : nullptr;
    if (!score) return;
    score->AddScore(_addScore, t.Position());
    LifetimeStats::Add(Object().CompareTag("Snowman") ? LifetimeStats::Counter::SnowmenCollected
                                                      : LifetimeStats::Counter::PresentsCollected);
}

bool Collectables::EnableCollider() const { return _collider->Enabled(); }
void Collectables::SetEnableCollider(bool enable) { _collider->SetEnabled(enable); }

SNOWBOUND_REGISTER(Collectables) {
    SNOWBOUND_FIELD(_addScore);
    SNOWBOUND_FIELD(_collidedPfx, engine::Required);
}
SNOWBOUND_REGISTER(PresentCollectables) {}
SNOWBOUND_REGISTER(SnowManCollectables) {}

// ---- scenery --------------------------------------------------------------------------------

void SceneryRandomiser::Awake() {
    if (sceneryObjects.empty()) return;
    const int index = engine::Random::Range(0, static_cast<int>(sceneryObjects.size()));
    sceneryObjects[static_cast<std::size_t>(index)]->SetActive(true);
}

SNOWBOUND_REGISTER(SceneryRandomiser) {
    SNOWBOUND_FIELD(sceneryObjects, engine::Required);
}

}  // namespace game

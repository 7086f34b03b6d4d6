/*
 * Answers hits on a tree: the tag of the collider or of the collision's root object picks the
 * animation trigger, and the first tagged hit also hides the snow and spawns a burst at the tree's
 * pose and scale.
 */
#include "core/pine.h"

#include "core/object_pool.h"
#include "engine/animation.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/scene.h"

namespace game {

void Pine::Awake() { RandomiseScale(engine::Random::Shared()); }

void Pine::RandomiseScale(engine::RandomStream& random) {
    // Returning before the draw leaves the stream where it was, so a fixed-size tree uses up no
    // random number.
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
    // The shake above repeats at each tagged hit; what follows runs once per tree.
    if (_snowFallen) return;
    for (engine::SceneObject* snow : _snowLayer) snow->SetActive(false);
    _snowFallen = true;
    const engine::Transform& t = GetTransform();
    engine::SceneObject& burst =
        ObjectPool::CreateOrCopy(*_crashParticles, t.Position(), t.Rotation());
    // CreateOrCopy sets only position and rotation, so a reused burst could otherwise keep an
    // earlier tree's scale.
    burst.GetTransform().SetLocalScale(t.LocalScale());
}

SNOWBOUND_REGISTER(Pine) {
    SNOWBOUND_FIELD(_snowLayer);
    SNOWBOUND_FIELD(_crashParticles, engine::Required);
    SNOWBOUND_FIELD(_treeAnimator, engine::Required);
    SNOWBOUND_FIELD(_setScale);
}

}  // namespace game

// A small snowball-fight world for the target tests: templates of every target kind in a
// throw-away assets folder, and a scene with a camera, ground, Santa (thrower and combo), the
// running total and the clock.
#pragma once

#include <memory>
#include <string>

#include "core/object_pool.h"
#include "engine/math.h"
#include "engine/scene.h"
#include "fight/targets/player_target_base.h"
#include "tests/support/harness.h"

namespace game {
class Player;
class PlayerComboScore;
class SnowBall;
class UIScoreTotal;
}  // namespace game

namespace targets_tests {

// Writes the templates: fight/elf, fight/bomb_elf, fight/shield_elf, fight/reindeer,
// fight/present1, fight/present2, fight/bomb, fight/shield_present, fight/elf_ragdoll,
// fight/snowball, fight/fireball and their bursts and sound player.
void WriteTemplates(testing_support::TempAssets& assets);

// Camera at (0, 2, -12) looking along +z (about x in [-12, 12] in view at z = 0), ground at
// y = 0, Santa with Player and PlayerComboScore, "Total" and "Clock". `extra` is appended to
// the object list (leading comma included by the caller).
std::string SceneJson(const std::string& extra = "");

// Replaces the scene with an empty one, so every object gets its destruction moment.
void LeaveScene(testing_support::Harness& h);

class FightWorld {
public:
    explicit FightWorld(const std::string& extra = "", float frameTime = 1.0f / 60.0f);
    // Ends with a scene change: a runtime going away skips the destruction moments, and the
    // launch-wide statics (pool, registries, singletons) must not keep this world's objects.
    ~FightWorld();

    testing_support::Harness& H() { return *_harness; }
    game::Player& Santa();
    game::PlayerComboScore& Combo();
    game::UIScoreTotal& Total();
    // A template's component (the pool's key).
    template <class T>
    T& Template(const std::string& name) {
        return *engine::Objects::LoadTemplate(name).GetComponent<T>();
    }

    // A pooled target of the template placed at `position` facing `yawDegrees`, walking at
    // `speed`, restarted and registered (steps one frame).
    template <class T>
    T& Spawn(const std::string& name, const engine::Vector3& position, float yawDegrees, float speed) {
        T* target = game::ObjectPool::Create(&Template<T>(name));
        target->GetTransform().SetPositionAndRotation(position, engine::math::Euler(0, yawDegrees, 0));
        target->originalSpeed = speed;
        target->SetSpeed(speed);
        _harness->Step();
        return *target;
    }

    // Throws a pooled snowball from `from` so that it reaches `target` (real flight under
    // gravity), thrown by Santa.
    game::SnowBall& Throw(const engine::Vector3& from, const engine::Vector3& target,
                          const std::string& ball = "fight/snowball");

private:
    testing_support::TempAssets _assets;
    std::unique_ptr<testing_support::Harness> _harness;
    game::Player* _santa = nullptr;
};

}  // namespace targets_tests

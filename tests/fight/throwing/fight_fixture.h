// A small snowball-fight scene for the throwing tests: Santa with a hand, a camera looking down
// the clearing, the ground on the aim layer, the clock, the combo, and the ball, fireball, burst
// and sound templates in a throw-away assets folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/audio_player.h"
#include "core/object_pool.h"
#include "core/particle_effect.h"
#include "engine/camera.h"
#include "engine/scene.h"
#include "fight/scoring/player_combo_score.h"
#include "fight/throwing/player.h"
#include "fight/throwing/snow_ball.h"
#include "tests/support/harness.h"

namespace throwing_tests {

struct SceneOptions {
    std::string input = "MouseInput";
    float startTimeLeft = 90;
    float coolDown = 0.5f;
    std::string santaController;  // an animator on Santa when set
    std::string extraObjects;     // more entries for the scene list (with a leading comma)
    float frameTime = 1.0f / 60.0f;
};

class Fight {
public:
    explicit Fight(const SceneOptions& options = {});

    testing_support::Harness& H() { return *_h; }
    game::Player& Santa() { return _h->Get<game::Player>("Santa"); }
    game::PlayerComboScore& Combo() { return _h->Get<game::PlayerComboScore>("Santa"); }
    engine::Camera& Cam() { return _h->Get<engine::Camera>("Cam"); }
    engine::Vector3 Hand() { return _h->Get("Santa/Hand").GetTransform().Position(); }
    game::SnowBall* BallTemplate();
    game::SnowBall* FireballTemplate();
    // Clicks (or taps) where the ground point is on screen.
    engine::Vector2 ScreenOf(const engine::Vector3& world);
    // Active objects with that component, in the scene.
    template <class T>
    std::vector<T*> Active() {
        std::vector<T*> out;
        engine::Objects::FindObjectsOfType(out, false);
        return out;
    }
    void Reload();

    static std::string SceneJson(const SceneOptions& options);
    static void WriteTemplates(testing_support::TempAssets& assets);

private:
    SceneOptions _options;
    testing_support::TempAssets _assets;
    std::unique_ptr<testing_support::Harness> _h;
};

}  // namespace throwing_tests

// A small sled-run world for the rider, track and score tests: an orthographic camera looking
// straight down (the screen's edges at x = -/+ 8.89), three flat ground tiles laid toward -z,
// the object placer, the rider with Santa, his ragdoll, a trail and the running total, and the
// real continue manager with its game-over menu. Templates of trees, ice, presents and snowmen
// in a throw-away assets folder. Tests patch the scene's JSON before it loads.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/math.h"
#include "engine/scene.h"
#include "tests/support/harness.h"
#include "tests/support/scene_json.h"

namespace game {
class Sled;
class ObjectPlacer;
class Ground;
class SledScore;
class UIScoreTotal;
class ContinueManager;
}  // namespace game

namespace sled_tests {

using nlohmann::json;

inline json Ref(std::string_view path) { return {{"ref", std::string(path)}}; }
inline json Template(std::string_view name) { return {{"template", std::string(name)}}; }

// Tiles are 20 wide, 1 high and 20 long, their tops at y = 0; tile i spans z from -20 i to
// -20 (i + 1). The rider starts at (0, 0, -2) facing -z.
constexpr float TileLength = 20;
constexpr float HalfViewWidth = 5.0f * 1280.0f / 720.0f;

// The object at `path` ("Rider/Santa") and its component entry of `type` (added when missing).
using testing_support::Entry;
using testing_support::Object;

// The scene's objects, in load order (camera and tiles before the placer, which fills them on
// creation).
json SledScene(int tiles = 3);

// Writes the templates sled/pine, sled/ice, sled/present, sled/snowman, sled/burst,
// sled/plus (the score marker) and the animation controllers.
void WriteTemplates(testing_support::TempAssets& assets);

class SledWorld {
public:
    // Physics step 0.02 s and one step per frame.
    explicit SledWorld(json scene = SledScene(), std::uint64_t seed = 7);
    ~SledWorld();

    testing_support::Harness& H() { return *_harness; }
    game::Sled& Rider();
    game::ObjectPlacer& Placer();
    game::Ground& Tile(int index);
    game::SledScore& Score();
    game::UIScoreTotal& Total();
    game::ContinueManager& Continue();
    engine::SceneObject& Ragdoll();
    engine::SceneObject& Santa();

private:
    testing_support::TempAssets _assets;
    std::unique_ptr<testing_support::Harness> _harness;
};

}  // namespace sled_tests

// The pieces both fight fixtures (tests/fight/targets/, tests/fight/throwing/) build their worlds from: the
// snowball and fireball templates, burst templates, and a harness on a throw-away assets folder.
// JSON only: nothing here links the game, so every test executable may carry it.
#pragma once

#include <memory>
#include <string>

#include "tests/support/harness.h"

namespace testing_support {

// A ball template: root "SnowBall" (tag and layer "SnowBall") with a rigid body (`body` holds
// its extra fields, with a leading comma), a sphere collider of radius 0.15, a mesh, a trail and
// the ball component `kind` ("SnowBall" or "FireSnowBall") bursting into template `burst` and
// sounding through template `audioPlayer`.
std::string BallTemplate(const std::string& kind, const std::string& burst, const std::string& audioPlayer,
                         const std::string& body);

// A burst template: an object named `name` holding the components (JSON objects, comma-separated).
std::string BurstTemplate(const std::string& name, const std::string& components);

// A harness on the assets folder (which the caller filled), with the scene loaded under the
// name `sceneFile` and one frame stepped.
std::unique_ptr<Harness> FightHarness(const TempAssets& assets, const std::string& scene, float frameTime,
                                      std::uint64_t seed, const std::string& sceneFile = "snippet.json");

}  // namespace testing_support

/*
 * Assembles the JSON text of ball and burst templates from the caller's pieces and starts a
 * harness on a scene that can refer to them.
 */
#include "tests/support/fight_world.h"

namespace testing_support {

std::string BallTemplate(const std::string& kind, const std::string& burst, const std::string& audioPlayer,
                         const std::string& body) {
    // The pieces are pasted in unescaped, so names must need no JSON escaping. `body` lands right
    // after the type value, which is why it is either empty or starts with a comma.
    return R"({"name": "SnowBall", "tag": "SnowBall", "layer": "SnowBall",
      "components": [
        {"type": "RigidBody")" + body + R"(},
        {"type": "SphereCollider", "_radius": 0.15},
        {"type": "MeshRenderer", "_mesh": "sphere"},
        {"type": "TrailRenderer"},
        {"type": ")" + kind + R"(", "_particleOnDestroyPrefab": {"template": ")" + burst + R"("},
         "_audioPlayerPrefab": {"template": ")" + audioPlayer + R"("}}]})";
}

std::string BurstTemplate(const std::string& name, const std::string& components) {
    return R"({"name": ")" + name + R"(", "components": [)" + components + "]}";
}

std::unique_ptr<Harness> FightHarness(const TempAssets& assets, const std::string& scene, float frameTime,
                                      std::uint64_t seed, const std::string& sceneFile) {
    HarnessOptions options;
    options.assetsRoot = assets.Path();
    options.frameTime = frameTime;
    options.seed = seed;
    auto h = std::make_unique<Harness>(options);
    h->LoadSnippet(scene, sceneFile);
    // Gets the loading frame out of the way before the caller's first step.
    h->Step();
    return h;
}

}  // namespace testing_support

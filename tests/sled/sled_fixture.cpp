/*
 * Builds a small sled run as JSON, writes the templates and animation controllers it names into a
 * temporary assets folder, and runs both in a harness. A scene comes from SledScene, may be
 * patched by the test, and goes to SledWorld, which writes the assets first, then loads the scene
 * and steps once before the test sees it. Objects are tied together by path through Ref and
 * templates by name, so a changed name must also change in the references, the templates and the
 * accessors at the end.
 */
#include "sled_fixture.h"

#include <stdexcept>

#include "core/ui_score_total.h"
#include "sled/continue_manager.h"
#include "sled/ground.h"
#include "sled/object_placer.h"
#include "sled/sled.h"
#include "sled/sled_score.h"
#include "sled/ui_sled_game_over.h"

namespace sled_tests {

namespace {

// The centre lies half a tile past the tile's start: tile 1 sits at -20 * 1.5 = -30. The Next
// child's local z of -1 is stretched by the tile's z scale of 20, so the marker of tile 1 stands
// at -50, the centre of tile 2, and a tile moved there joins on without a gap.
json Tile(int i) {
    const float z = -TileLength * (static_cast<float>(i) + 0.5f);
    return {{"name", "T" + std::to_string(i)},
            {"layer", "Ground"},
            {"transform", {{"position", {0, -0.5, z}}, {"scale", {20, 1, TileLength}}}},
            {"components",
             {{{"type", "MeshRenderer"}, {"_mesh", "box"}},
              {{"type", "BoxCollider"}},
              {{"type", "Ground"},
               {"_nextGroundPlacement", Ref("T" + std::to_string(i) + "/Next")},
               {"_objectPlacer", Ref("Placer")},
               {"_pinePrefabs", {Template("sled/pine")}},
               {"_icePatchesPrefabs", {Template("sled/ice")}},
               {"_snowManPrefabs", {Template("sled/snowman")}},
               {"_collectablesPrefabs", {Template("sled/present")}}}}},
            {"children", {{{"name", "Next"}, {"transform", {{"position", {0, 0, -1}}}}}}}};
}

json Rect(float ax, float ay) {
    return {{"type", "RectTransform"}, {"_anchorMin", {ax, ay}}, {"_anchorMax", {ax, ay}},
            {"_sizeDelta", {200, 80}}};
}

}  // namespace

// Stays plain JSON so that a test can change a field or append objects before loading. References
// may point further down the list, as the placer's does to the rider.
json SledScene(int tiles) {
    json objects = json::array();
    // An orthographic size of 5 is half the view's height, and HalfViewWidth repeats that 5 for
    // the tree bands, so the two must change together.
    objects.push_back({{"name", "Cam"},
                       {"tag", "MainCamera"},
                       {"transform", {{"position", {0, 30, -10}}, {"rotation", {90, 0, 0}}}},
                       {"components",
                        {{{"type", "Camera"}, {"_orthographic", true}, {"_orthographicSize", 5},
                          {"_farClipPlane", 100}}}}});
    objects.push_back(
        {{"name", "Canvas"},
         {"components", {{{"type", "Canvas"}}}},
         {"children",
          {{{"name", "Total"},
            {"components",
             {Rect(1, 1), {{"type", "Text"}, {"_text", "0"}},
              {{"type", "Animator"}, {"_controller", "test_total"}},
              {{"type", "UIScoreTotal"}}}}},
           {{"name", "Fill"}, {"components", {Rect(0.5f, 0.5f), {{"type", "Image"}}}}},
           {{"name", "Final"}, {"components", {Rect(0.5f, 0.5f), {{"type", "Text"}, {"_text", ""}}}}},
           {{"name", "NewBest"}, {"active", false}}}}});
    for (int i = 0; i < tiles; ++i) objects.push_back(Tile(i));
    // The last tile first: the placer sends the head of the list to the end at the start, so
    // the conveyor then moves T0 (behind the rider) to the marker of the last tile.
    json grounds = json::array();
    // Needs at least one tile, otherwise this would refer to T-1. With three tiles the list reads
    // T2, T0, T1 and the start turns it into T0, T1, T2.
    grounds.push_back(Ref("T" + std::to_string(tiles - 1)));
    for (int i = 0; i + 1 < tiles; ++i) grounds.push_back(Ref("T" + std::to_string(i)));
    objects.push_back({{"name", "Placer"},
                       {"components", {{{"type", "ObjectPlacer"}, {"_player", Ref("Rider")},
                                        {"_grounds", grounds}}}}});
    objects.push_back({{"name", "Adverts"},
                       {"components", {{{"type", "Advert"}, {"_enableAdverts", false}}}}});
    objects.push_back({{"name", "GameOver"},
                       {"components",
                        {{{"type", "UISledGameOver"}, {"_finalScore", Ref("Canvas/Final")},
                          {"_adverts", Ref("Adverts")}, {"_newHighScore", Ref("Canvas/NewBest")},
                          {"_numRestartsBeforeShowAd", 1000000}}}}});
    objects.push_back({{"name", "Continue"},
                       {"components",
                        {{{"type", "ContinueManager"}, {"_fillImage", Ref("Canvas/Fill")},
                          {"_sled", Ref("Rider")}, {"_uiGameOver", Ref("GameOver")}}}}});
    objects.push_back({{"name", "Sounds"},
                       {"components", {{{"type", "AudioSource"}}, {{"type", "AudioPlayer"}, {"_autoDestroy", 0}}}}});
    objects.push_back(
        {{"name", "Ragdoll"},
         {"active", false},
         {"layer", "Ragdoll"},
         {"components", {{{"type", "RigidBody"}, {"_mass", 2}}, {{"type", "BoxCollider"}, {"_size", {0.5, 0.5, 0.5}}}}},
         {"children",
          {{{"name", "Body"},
            {"transform", {{"position", {0, 0.6, 0}}}},
            {"components", {{{"type", "RigidBody"}}, {{"type", "SphereCollider"}, {"_radius", 0.2}}}}}}}});
    // Turned 180 degrees about y so that its forward axis points along -z, down the track. The
    // body is kinematic and without gravity, so scripts move it and the physics solver does not.
    // The collider's centre at half its height puts its underside at the rider's origin, level
    // with the tile tops.
    objects.push_back(
        {{"name", "Rider"},
         {"tag", "Player"},
         {"transform", {{"position", {0, 0, -2}}, {"rotation", {0, 180, 0}}}},
         {"components",
          {{{"type", "RigidBody"}, {"_isKinematic", true}, {"_useGravity", false}},
           {{"type", "BoxCollider"}, {"_size", {1, 1, 1}}, {"_center", {0, 0.5, 0}}},
           {{"type", "AudioSource"}},
           {{"type", "Sled"},
            {"_audioPlayer", Ref("Sounds")},
            {"_ps", Ref("Rider/Snow")},
            {"_continue", Ref("Continue")},
            {"_speed", 5},
            {"_turnSpeed", 2},
            {"_santaRagdoll", Ref("Ragdoll")},
            {"_santa", Ref("Rider/Santa")},
            {"_objectPlacer", Ref("Placer")},
            {"_mainCamera", Ref("Cam")}},
           {{"type", "SledScore"},
            {"_scorePointPlusPrefab", Template("sled/plus")},
            {"_totalScore", Ref("Canvas/Total")},
            {"_canvas", Ref("Canvas")}}}},
         {"children",
          {{{"name", "Santa"},
            {"components", {{{"type", "Animator"}, {"_controller", "test_santa"}}}},
            {"children", {{{"name", "Body"}, {"transform", {{"position", {0, 0.6, 0}}}}}}}},
           {{"name", "Snow"}, {"components", {{{"type", "ParticleSystem"}}}}},
           {{"name", "Trail"}, {"components", {{{"type", "TrailRenderer"}}}}}}}});
    return objects;
}

// Must run before a scene that names these templates is loaded: sled/pine is looked up as
// templates/sled/pine.json and test_tree as animations/test_tree.json under the assets root.
void WriteTemplates(testing_support::TempAssets& a) {
    a.Write("animations/test_santa.json", R"({
      "parameters": {"Speed": {"type": "float", "default": 0}},
      "defaultState": "Ride", "states": {"Ride": {"loop": true}}})");
    a.Write("animations/test_total.json", R"({
      "parameters": {"FadeIn": "bool"},
      "defaultState": "Idle", "states": {"Idle": {"loop": true}}})");
    a.Write("animations/test_tree.json", R"({
      "parameters": {"BigCollision": "trigger", "SmallCollision": "trigger"},
      "defaultState": "Idle", "states": {"Idle": {"loop": true}}})");
    // The collider is 2 high with its centre at 1, so the tree stands on its origin and can be
    // placed right at a ground point. References inside a template begin with the template's own
    // root name.
    a.Write("templates/sled/pine.json", R"({"name": "Pine", "tag": "PineSled",
      "components": [
        {"type": "BoxCollider", "_size": [0.8, 2, 0.8], "_center": [0, 1, 0]},
        {"type": "Animator", "_controller": "test_tree"},
        {"type": "Pine", "_snowLayer": [{"ref": "Pine/Snow"}], "_crashParticles": {"template": "sled/burst"},
         "_treeAnimator": {"ref": "Pine"}}],
      "children": [{"name": "Snow"}]})");
    // Lying flat: its forward axis points down, so the lift along -forward raises it.
    a.Write("templates/sled/ice.json", R"({"name": "Ice", "transform": {"rotation": [90, 0, 0]},
      "components": [{"type": "BoxCollider", "_isTrigger": true, "_size": [2, 2, 0.2]}, {"type": "IcePatch"}]})");
    a.Write("templates/sled/present.json", R"({"name": "Present", "tag": "Present",
      "components": [{"type": "BoxCollider", "_size": [0.6, 0.6, 0.6], "_center": [0, 0.3, 0]},
        {"type": "PresentCollectables", "_addScore": 1, "_collidedPfx": {"template": "sled/burst"}}]})");
    a.Write("templates/sled/snowman.json", R"({"name": "Snowman", "tag": "Snowman",
      "components": [{"type": "BoxCollider", "_size": [0.8, 1.5, 0.8], "_center": [0, 0.75, 0]},
        {"type": "SnowManCollectables", "_addScore": 1, "_collidedPfx": {"template": "sled/burst"}}]})");
    a.Write("templates/sled/burst.json", R"({"name": "Burst", "components": []})");
    a.Write("templates/sled/pooled_burst.json", R"({"name": "PooledBurst",
      "components": [{"type": "ParticleSystem"}, {"type": "ParticleEffect", "_destroyTimer": 0.5}]})");
    // Same tag, collider and score as sled/present; it differs in the effect it names, which
    // carries a ParticleEffect with a timer.
    a.Write("templates/sled/pooled_present.json", R"({"name": "PooledPresent", "tag": "Present",
      "components": [{"type": "BoxCollider", "_size": [0.6, 0.6, 0.6], "_center": [0, 0.3, 0]},
        {"type": "PresentCollectables", "_addScore": 1, "_collidedPfx": {"template": "sled/pooled_burst"}}]})");
    a.Write("templates/sled/plus.json", R"({"name": "Plus", "components": [
        {"type": "RectTransform", "_sizeDelta": [120, 60]}, {"type": "Text", "_text": ""},
        {"type": "UIScorePointPlus", "_floatStep": 0.5}]})");
}

SledWorld::SledWorld(json scene, std::uint64_t seed) {
    WriteTemplates(_assets);
    testing_support::HarnessOptions options;
    options.assetsRoot = _assets.Path();
    options.frameTime = 0.02f;
    // The seed is set before the load, because the placer already draws random numbers when it
    // fills the tiles on creation.
    options.seed = seed;
    _harness = std::make_unique<testing_support::Harness>(options);
    _harness->LoadSnippet(scene.dump());
    // After this step the placer has filled the tiles and rotated its list, which is the state the
    // tests count on.
    _harness->Step();
    // The count is static and outlives a world, so it is reset here to keep one test's runs out of
    // the next.
    game::UISledGameOver::ResetNumSledGamesPlayed();
}

// A scene change, so every object gets its destruction moment before the runtime goes.
SledWorld::~SledWorld() {
    // The step is needed for the old objects to go while the harness still runs. Afterwards the
    // harness is destroyed before the assets folder, since members go in reverse order of
    // declaration.
    _harness->LoadSnippet("[]");
    _harness->Step();
}

game::Sled& SledWorld::Rider() { return _harness->Get<game::Sled>("Rider"); }
game::ObjectPlacer& SledWorld::Placer() { return _harness->Get<game::ObjectPlacer>("Placer"); }
// The index is the number in the tile's name, not its place in the placer's list: after one
// conveyor step Tile(0) is the last in the list.
game::Ground& SledWorld::Tile(int index) {
    return _harness->Get<game::Ground>("T" + std::to_string(index));
}
game::SledScore& SledWorld::Score() { return _harness->Get<game::SledScore>("Rider"); }
game::UIScoreTotal& SledWorld::Total() { return _harness->Get<game::UIScoreTotal>("Canvas/Total"); }
game::ContinueManager& SledWorld::Continue() {
    return _harness->Get<game::ContinueManager>("Continue");
}
engine::SceneObject& SledWorld::Ragdoll() { return _harness->Get("Ragdoll"); }
engine::SceneObject& SledWorld::Santa() { return _harness->Get("Rider/Santa"); }

}  // namespace sled_tests

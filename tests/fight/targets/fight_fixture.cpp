/*
 * Builds the world the target tests run in: templates and an animation are written as JSON into a
 * temporary assets folder, then a scene with camera, ground, total, clock and Santa is loaded on
 * top of them. The JSON is joined from raw strings, where Target gives the walking body and Elfish
 * the component placed inside it. References are paths that start at a template's own name, so
 * both helpers must be given the same name. Templates have to exist before the scene that refers
 * to them is loaded. Throw then launches pooled balls at a point, and LeaveScene swaps the scene
 * for an empty one when the world ends.
 */
#include "fight_fixture.h"

#include "core/ui_score_total.h"
#include "engine/physics.h"
#include "fight/scoring/player_combo_score.h"
#include "fight/throwing/player.h"
#include "fight/throwing/snow_ball.h"
#include "tests/support/fight_world.h"

namespace targets_tests {

namespace {

// A walking target: a box body on the given layer with a run animation and bones named like the
// ragdoll's ("Body" with the hands node, "Head").
std::string Target(const std::string& name, const std::string& layer, const std::string& tag,
                   const std::string& controllerType, const std::string& component) {
    // Arguments go in unescaped, so they must not break the JSON. The component is a whole object
    // placed last in the list after a comma, so an empty string would leave the list invalid.
    return R"({"name": ")" + name + R"(", "layer": ")" + layer + R"(", "tag": ")" + tag + R"(",
      "components": [
        {"type": "RigidBody", "_useGravity": false, "_constraints": ["FreezeRotation", "FreezePositionY"]},
        {"type": "BoxCollider", "_size": [0.6, 1, 0.6]},
        {"type": "MeshRenderer", "_mesh": "box"},
        {"type": "Animator", "_controller": "test_target"},
        {"type": ")" + controllerType + R"("},
        {"type": "HitBySnowBallSoundFX"},
        )" + component + R"(],
      "children": [
        {"name": "Body", "transform": {"position": [0, 0.1, 0], "rotation": [0, 0, 10]},
         "children": [{"name": "Hands", "transform": {"position": [0, 0.2, 0.45], "scale": 2}}]},
        {"name": "Head", "transform": {"position": [0, 0.7, 0], "rotation": [20, 0, 0]}}]})";
}

// The name must match the one given to Target, because it begins the paths to the hands node and
// to the hit sound, as in "ElfTwo/Body/Hands". Extra fields in more follow the last field
// directly, so they start with a comma, or more is empty.
std::string Elfish(const std::string& type, const std::string& name, const std::string& carry,
                   const std::string& more) {
    return R"({"type": ")" + type + R"(", "_presentNode": {"ref": ")" + name + R"(/Body/Hands"},
        "_randomPresentsToCarry": [)" + carry + R"(],
        "_ragdoll": {"template": "fight/elf_ragdoll"},
        "_particleOnDestroyPrefab": {"template": "fight/elf_burst"},
        "_hitBySnowBallSoundFX": {"ref": ")" + name + R"("})" + more + "}";
}

// Drag is zero because Throw gives the ball one starting velocity for a path under gravity alone;
// drag would make it fall short of its target.
std::string Ball(const std::string& type, const std::string& burst) {
    return testing_support::BallTemplate(type, burst, "fight/audio_player", R"(, "_mass": 0.2, "_drag": 0, "_angularDrag": 0)");
}

std::string Burst(const std::string& type) {
    return testing_support::BurstTemplate(type, R"({"type": ")" + type + R"(", "_destroyTimer": 1})");
}

// Has a mesh but neither collider nor body, so a carried object takes no part in the physics and a
// ball can only hit its carrier.
std::string Carried(const std::string& name, const std::string& type) {
    return R"({"name": ")" + name + R"(", "transform": {"scale": 0.5},
      "components": [{"type": "MeshRenderer", "_mesh": "box"}, {"type": ")" + type + R"("}]})";
}

}  // namespace

// A reference such as "fight/elf" names the file templates/fight/elf.json, so moving a file here
// means changing the references to it in these helpers, in the scene and in the tests.
void WriteTemplates(testing_support::TempAssets& a) {
    // Shared by all the targets through the controller name in Target. Run is the only state, so
    // setting ShieldDestroyed changes no animation; Speed scales the run and starts at 1.
    a.Write("animations/test_target.json", R"({
      "parameters": {"Speed": {"type": "float", "default": 1}, "ShieldDestroyed": "bool"},
      "defaultState": "Run",
      "states": {"Run": {"loop": true, "speedParameter": "Speed"}}})");
    a.Write("templates/fight/elf.json",
            Target("Elf", "Elf", "Untagged", "AnimationController",
                   Elfish("Elf", "Elf", R"({"template": "fight/present1"})", R"(, "_scoreGainedFromKilled": 3)")));
    // Two entries give the elf a choice of what to carry. It sets no score, so the component's own
    // default applies.
    a.Write("templates/fight/elf_two_presents.json",
            Target("ElfTwo", "Elf", "Untagged", "AnimationController",
                   Elfish("Elf", "ElfTwo", R"({"template": "fight/present1"}, {"template": "fight/present2"})", "")));
    // Leaves out the presents, the hands node, the ragdoll and the sound reference, for an elf
    // with those fields unset.
    a.Write("templates/fight/bare_elf.json",
            Target("BareElf", "Elf", "Untagged", "AnimationController",
                   R"({"type": "Elf", "_particleOnDestroyPrefab": {"template": "fight/elf_burst"}})"));
    // Stays on the Elf layer like the others, so its tag and component type tell it apart. Its
    // score is negative: hitting it costs 3.
    a.Write("templates/fight/bomb_elf.json",
            Target("BombElf", "Elf", "BombElf", "AnimationController",
                   Elfish("ElfBomb", "BombElf", R"({"template": "fight/bomb"})", R"(, "_scoreGainedFromKilled": -3)")));
    // Carries two scores, 2 for a hit on the shield and 7 for the elf itself, each kind of shield
    // hit with its own burst, and needs the shield version of the animation controller.
    a.Write("templates/fight/shield_elf.json",
            Target("ShieldElf", "Elf", "Untagged", "ShieldElfAnimationController",
                   Elfish("ShieldElf", "ShieldElf", R"({"template": "fight/shield_present"})",
                          R"(, "_scoreGainedFromKilled": 7, "_scoreGainedFromHittingShield": 2,
                             "_shieldHitParticleEffect": {"template": "fight/shield_hit_burst"},
                             "_shieldDestroyParticleEffect": {"template": "fight/shield_destroy_burst"})")));
    // Has its own layer and gives time instead of score. It is built without Elfish, so it carries
    // nothing and leaves no ragdoll.
    a.Write("templates/fight/reindeer.json",
            Target("Reindeer", "Reindeer", "Untagged", "AnimationController",
                   R"({"type": "Reindeer", "_timeGained": 5, "_particleOnDestroyPrefab": {"template": "fight/elf_burst"}})"));
    a.Write("templates/fight/present1.json", Carried("Present1", "Present1"));
    a.Write("templates/fight/present2.json", Carried("Present2", "Present2"));
    a.Write("templates/fight/bomb.json", Carried("Bomb", "Bomb"));
    a.Write("templates/fight/shield_present.json", Carried("ShieldPresent", "ShieldPresent"));
    // Body and Head sit at the same offsets as in Target, so the ragdoll can take over where the
    // elf stood. The joint's anchor lies 0.3 below the head at 0.7, so at 0.4, which is the top of
    // the body's box: its centre at 0.1 plus half of 0.6. Change one of these numbers and the neck
    // no longer meets the body.
    a.Write("templates/fight/elf_ragdoll.json", R"({"name": "ElfRagdoll", "layer": "Ragdoll",
      "components": [{"type": "ElfRagdoll"}],
      "children": [
        {"name": "Body", "transform": {"position": [0, 0.1, 0]},
         "components": [{"type": "RigidBody", "_mass": 2}, {"type": "BoxCollider", "_size": [0.5, 0.6, 0.4]},
                        {"type": "MeshRenderer", "_mesh": "box"},
                        {"type": "OnBecameInvisibleDelegate", "_delegateCallTo": {"ref": "ElfRagdoll"}}]},
        {"name": "Head", "transform": {"position": [0, 0.7, 0]},
         "components": [{"type": "RigidBody", "_mass": 1}, {"type": "SphereCollider", "_radius": 0.25},
                        {"type": "CharacterJoint", "_connectedBody": {"ref": "ElfRagdoll/Body"},
                         "_anchor": [0, -0.3, 0]}]}]})");
    a.Write("templates/fight/snowball.json", Ball("SnowBall", "fight/snow_burst"));
    a.Write("templates/fight/fireball.json", Ball("FireSnowBall", "fight/fire_burst"));
    a.Write("templates/fight/snow_burst.json", Burst("SnowBallDestroyParticleEffect"));
    a.Write("templates/fight/fire_burst.json", Burst("FireballDestroyEffect"));
    a.Write("templates/fight/elf_burst.json", Burst("ElfDestroyParticleEffect"));
    a.Write("templates/fight/shield_hit_burst.json", Burst("ShieldBreakParticleEffect"));
    a.Write("templates/fight/shield_destroy_burst.json", Burst("ShieldDestroyParticleEffect"));
    // Nothing but a name and a tag, for code that looks only at the tag.
    a.Write("templates/fight/snow_pile.json", R"({"name": "SnowPile", "tag": "Snowman", "components": []})");
    a.Write("templates/fight/audio_player.json", R"({"name": "AudioPlayer",
      "components": [{"type": "AudioSource"}, {"type": "AudioPlayer", "_autoDestroy": 1}]})");
}

// The extra objects are put straight before the closing bracket, so the text must begin with a
// comma or be empty.
std::string SceneJson(const std::string& extra) {
    // The ground box is 1 high and centred at -0.5, so its top lies at height 0. Santa's hand is 2
    // above his feet, which puts it at (0, 2, -8) in the world.
    return R"([
      {"name": "Cam", "tag": "MainCamera", "transform": {"position": [0, 2, -12]},
       "components": [{"type": "Camera"}]},
      {"name": "Ground", "layer": "Ground", "transform": {"position": [0, -0.5, 0]},
       "components": [{"type": "BoxCollider", "_size": [200, 1, 200]}]},
      {"name": "Total", "components": [{"type": "UIScoreTotal"}]},
      {"name": "Clock", "components": [{"type": "CountDownTimer"}]},
      {"name": "Santa", "tag": "Player", "transform": {"position": [0, 0, -8]},
       "components": [
         {"type": "Player", "_snowBallPrefab": {"template": "fight/snowball"},
          "_powerUpSnowBallPrefab": {"template": "fight/fireball"},
          "_snowBallStartNode": {"ref": "Santa/Hand"}, "_countDownTimer": {"ref": "Clock"}},
         {"type": "PlayerComboScore", "_totalScore": {"ref": "Total"}, "_countDownTimer": {"ref": "Clock"}}],
       "children": [{"name": "Hand", "transform": {"position": [0, 2, 0]}}]})" +
           extra + "]";
}

FightWorld::FightWorld(const std::string& extra, float frameTime) {
    WriteTemplates(_assets);
    _harness = testing_support::FightHarness(_assets, SceneJson(extra), frameTime, 7);
}

// The destructor body runs before the members are destroyed, so the scene is left while the
// harness and the assets folder still exist.
FightWorld::~FightWorld() { LeaveScene(*_harness); }

// The step runs a frame on the empty scene, so that work put off to the next frame is done before
// the caller goes on.
void LeaveScene(testing_support::Harness& h) {
    h.LoadSnippet("[]");
    h.Step();
}

game::Player& FightWorld::Santa() { return _harness->Get<game::Player>("Santa"); }
game::PlayerComboScore& FightWorld::Combo() { return _harness->Get<game::PlayerComboScore>("Santa"); }
game::UIScoreTotal& FightWorld::Total() { return _harness->Get<game::UIScoreTotal>("Total"); }

// Aims at the point as it is now, without leading a moving target. The ball belongs to the pool,
// so the reference is good only until the ball is recycled.
game::SnowBall& FightWorld::Throw(const engine::Vector3& from, const engine::Vector3& target,
                                  const std::string& ball) {
    // The pool may hand back a ball that has flown before, so the parent, constraints, gravity and
    // collider are all set again below and not taken from the template.
    game::SnowBall* b = game::ObjectPool::Create(&Template<game::SnowBall>(ball));
    b->GetTransform().SetParent(nullptr);
    b->GetTransform().SetPosition(from);
    // A position still frozen from earlier use would hold the ball back from its path, and without
    // gravity it would fly straight on over the target.
    b->rigidBody()->SetConstraints(engine::RigidbodyConstraints::None);
    b->rigidBody()->SetUseGravity(true);
    b->EnableCollider(true);
    // The pointer belongs to the scene loaded in the constructor, so Throw must not be called
    // after that scene has been left.
    if (!_santa) _santa = &Santa();  // looked up once: a lookup by path allocates
    b->SetThrownBy(_santa);
    // Comes last, when the ball is in place and free to move. The target is the first argument and
    // the start the second, the reverse of this method's own order.
    b->SetBallisticVelocity(target, from);
    return *b;
}

}  // namespace targets_tests

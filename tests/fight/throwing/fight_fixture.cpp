/*
 * Builds a complete fight from text: templates and sound files go into a temporary assets folder,
 * a scene list is put together around the caller's options, and a harness loads it. The templates
 * have to be on disk before the harness loads the scene, because Santa's entry names the two ball
 * templates. The options are kept so that a reload can assemble the same scene again in the same
 * harness and folder. Tests also use the template getters to ask the object pool for the parked
 * copies of a template.
 */
#include "tests/fight/throwing/fight_fixture.h"

#include "tests/support/fight_world.h"

namespace throwing_tests {

namespace {
// Zero drag keeps the flight a plain parabola, which the arc test compares with a closed formula.
// Continuous detection matters at these speeds: 15 units in 0.5 s is 0.6 units per 0.02 s step,
// enough to jump past a thin collider.
std::string Ball(const std::string& kind, const std::string& burst) {
    return testing_support::BallTemplate(kind, burst, "fight/sound",
                                         R"(, "_drag": 0, "_angularDrag": 0, "_collisionDetectionMode": "Continuous")");
}
}  // namespace

void Fight::WriteTemplates(testing_support::TempAssets& assets) {
    assets.Write("templates/fight/snowball.json", Ball("SnowBall", "fight/snowball_burst"));
    assets.Write("templates/fight/fireball.json", Ball("FireSnowBall", "fight/fireball_burst"));
    assets.Write("templates/fight/snowball_burst.json",
                 testing_support::BurstTemplate("SnowBurst", R"({"type": "SnowBallDestroyParticleEffect"},
                   {"type": "ParticleSystem", "_bursts": [{"time": 0, "count": 10}]})"));
    assets.Write("templates/fight/fireball_burst.json",
                 testing_support::BurstTemplate("FireBurst", R"({"type": "FireballDestroyEffect"}, {"type": "ParticleSystem"})"));
    // The sound reference finds its component through the object's own name, so "Target" must stay
    // the same in both places.
    assets.Write("templates/fight/target.json", R"({"name": "Target", "layer": "Elf",
      "components": [{"type": "BoxCollider"}, {"type": "MeshRenderer", "_mesh": "box"},
        {"type": "HitBySnowBallSoundFX", "_audioClipList": ["elf_hit"]},
        {"type": "PlayerTargetBase", "_particleOnDestroyPrefab": {"template": "fight/snowball_burst"},
         "_hitBySnowBallSoundFX": {"ref": "Target", "component": "HitBySnowBallSoundFX"}}]})");
    assets.Write("templates/fight/sound.json", R"({"name": "HitSound",
      "components": [{"type": "AudioSource", "playOnAwake": false}, {"type": "AudioPlayer"}]})");
    // Every clip named by the scene and the templates above needs an entry here, since the
    // temporary folder starts without sounds.
    for (const char* sound : {"snow_splat", "throw_whoosh", "elf_hit"})
        assets.Write(std::string("sounds/") + sound + ".json",
                     testing_support::ReadFile(std::string(SNOWBOUND_SOURCE_ASSETS) + "/sounds/" + sound + ".json"));
}

std::string Fight::SceneJson(const SceneOptions& o) {
    // The trailing comma belongs to the optional entry, so the component list stays valid with or
    // without an animator.
    std::string animator = o.santaController.empty()
                               ? ""
                               : R"({"type": "Animator", "_controller": ")" + o.santaController + R"("},)";
    // Order matters here: a load-error test expects Santa at index 5 and, without an animator,
    // Player at component index 1. The ground box is 1 high and centred at y = -0.5, so its top is
    // y = 0 and aims with y = 0 lie on the surface.
    return R"([
  {"name": "Cam", "tag": "MainCamera", "transform": {"position": [0, 9, -14], "rotation": [30, 0, 0]},
   "components": [{"type": "Camera", "_fieldOfView": 60}]},
  {"name": "Ground", "layer": "Ground", "transform": {"position": [0, -0.5, 10]},
   "components": [{"type": "BoxCollider", "_size": [80, 1, 80]},
                  {"type": "HitBySnowBallSoundFX", "_audioClipList": ["snow_splat"]}]},
  {"name": "Clock", "components": [{"type": "CountDownTimer", "_startTimeLeft": )" +
           std::to_string(o.startTimeLeft) + R"(}]},
  {"name": "PowerUpEffect", "active": false},
  {"name": "OnFireText", "active": false},
  {"name": "Santa", "tag": "Player", "children": [{"name": "Hand", "transform": {"position": [0.4, 1.5, 0]}}],
   "components": [)" + animator + R"(
     {"type": "AudioSource", "playOnAwake": false},
     {"type": "Player", "_snowBallPrefab": {"template": "fight/snowball"},
      "_powerUpSnowBallPrefab": {"template": "fight/fireball"}, "_snowBallStartNode": {"ref": "Santa/Hand"},
      "_throwSnowBallSoundFX": "throw_whoosh", "_powerUpSFX": "elf_hit",
      "_coolDownBeforeFiring": )" + std::to_string(o.coolDown) + R"(, "_countDownTimer": {"ref": "Clock"},
      "_powerUpUIEffect": {"ref": "PowerUpEffect"}, "_youAreOnFireText": {"ref": "OnFireText"}},
     {"type": ")" + o.input + R"(", "_mainCamera": {"ref": "Cam"}, "_snowBallTargetLocationLayerMask": ["Ground"]},
     {"type": "SantaAnimationController"}, {"type": "SantaAnimationCallback"},
     {"type": "PlayerComboScore", "_comboType": "Plus", "_numCombo": 3, "_countDownTimer": {"ref": "Clock"},
      "_totalScore": {"ref": "Total"}}]},
  {"name": "Total", "components": [{"type": "UIScoreTotal"}]})" +
           o.extraObjects + "\n]";
}

Fight::Fight(const SceneOptions& options) : _options(options) {
    WriteTemplates(_assets);
    _h = testing_support::FightHarness(_assets, SceneJson(options), options.frameTime, 0, "snowfight.json");
}

// References and pointers taken from the scene before this call belong to the old load and must be
// fetched again.
void Fight::Reload() {
    _h->LoadSnippet(SceneJson(_options), "snowfight.json");
    _h->Step();
}

game::SnowBall* Fight::BallTemplate() {
    return engine::Objects::LoadTemplate("fight/snowball").GetComponent<game::SnowBall>();
}
game::SnowBall* Fight::FireballTemplate() {
    return engine::Objects::LoadTemplate("fight/fireball").GetComponent<game::SnowBall>();
}

// Depth is dropped, so the result cannot tell a caller that the point was behind the camera.
engine::Vector2 Fight::ScreenOf(const engine::Vector3& world) {
    engine::Vector3 s = Cam().WorldToScreenPoint(world);
    return {s.x, s.y};
}

}  // namespace throwing_tests

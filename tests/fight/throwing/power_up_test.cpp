// The power-up's course, the fireball's area kill of visible non-bomb targets, slow motion.
#include <gtest/gtest.h>

#include "engine/time.h"
#include "fight/targets/player_target_base.h"
#include "fight/targets/fire_snow_ball.h"
#include "fight/throwing/slow_motion.h"
#include "tests/fight/throwing/fight_fixture.h"

using engine::Vector3;
using throwing_tests::Fight;
using throwing_tests::SceneOptions;

namespace {

bool Active(Fight& f, const char* name) { return f.H().Get(name).ActiveSelf(); }
// An empty hand also gives false, so tests that expect an ordinary ball check for a non-null one
// as well.
bool HoldsFireball(Fight& f) {
    auto* ball = f.Santa().armedSnowBall();
    return ball && engine::Cast<game::FireSnowBall>(ball) != nullptr;
}

// Counted from activation, the throw is at 1 s, the cooldown checks at 1.2 s and 1.55 s, and the
// text checks at 2.9 s and 3.1 s. The text therefore runs from the activation and is not cut short
// by the throw, while the other effect ends with it.
TEST(PowerUp, OneFireballIsThrownWithTheOrdinaryCooldownAndTheTextStaysItsTime) {
    Fight f;
    f.Santa().ActivatePowerUp();
    EXPECT_TRUE(f.Santa().powerUpActivated());
    EXPECT_TRUE(HoldsFireball(f));
    EXPECT_TRUE(Active(f, "PowerUpEffect"));
    EXPECT_TRUE(Active(f, "OnFireText"));
    f.H().StepSeconds(1);

    // Kept before the throw, since an ordinary ball takes its place in the hand at once.
    game::SnowBall* fireball = f.Santa().armedSnowBall();
    f.Santa().FireSnowBall({0, 0, 9});
    EXPECT_EQ(fireball->GetTransform().Parent(), nullptr) << "the fireball flies";
    EXPECT_FALSE(f.Santa().powerUpActivated());
    EXPECT_FALSE(HoldsFireball(f));
    ASSERT_NE(f.Santa().armedSnowBall(), nullptr) << "an ordinary ball is armed at once";
    EXPECT_FALSE(Active(f, "PowerUpEffect"));
    EXPECT_TRUE(Active(f, "OnFireText"));
    // 0.2 s and then 0.55 s after the throw lie on either side of the 0.5 s cooldown from the
    // scene.
    f.H().StepSeconds(0.2);
    EXPECT_FALSE(f.Santa().canFire()) << "the ordinary cooldown, not the short one";
    f.H().StepSeconds(0.35);
    EXPECT_TRUE(f.Santa().canFire());

    f.H().StepSeconds(1.35);  // 2.9 s after activation
    EXPECT_TRUE(Active(f, "OnFireText"));
    f.H().StepSeconds(0.2);
    EXPECT_FALSE(Active(f, "OnFireText"));
    EXPECT_FALSE(HoldsFireball(f));
    EXPECT_NE(f.Santa().armedSnowBall(), nullptr);
}

TEST(PowerUp, NotThrowingEndsItAfterItsTimeWithAnOrdinaryBallInHand) {
    Fight f;
    f.Santa().ActivatePowerUp();
    f.H().StepSeconds(1.5);
    f.Santa().ActivatePowerUp();  // a second activation restarts the time
    // This is 4.4 s after the first activation but 2.9 s after the second, so the power-up can
    // only still be on if the second one restarted the time.
    f.H().StepSeconds(2.9);
    EXPECT_TRUE(f.Santa().powerUpActivated());
    EXPECT_TRUE(HoldsFireball(f));
    f.H().StepSeconds(0.2);
    EXPECT_FALSE(f.Santa().powerUpActivated());
    EXPECT_FALSE(HoldsFireball(f));
    EXPECT_NE(f.Santa().armedSnowBall(), nullptr);
    EXPECT_FALSE(Active(f, "PowerUpEffect"));
    EXPECT_FALSE(Active(f, "OnFireText"));
    // Two activations leave one parked fireball, so activating again while one is in hand does not
    // add another to the pool.
    EXPECT_EQ(game::ObjectPool::Parked(f.FireballTemplate()).size(), 1u) << "the unthrown fireball went back";
}

// All these targets share the Elf layer, and only the tag sets a bomb elf apart. A float printed
// with %g takes at most 12 characters, so three of them with brackets and separators fit in the
// buffer.
std::string Target(const char* name, const char* tag, Vector3 at) {
    char pos[64];
    std::snprintf(pos, sizeof pos, "[%g, %g, %g]", at.x, at.y, at.z);
    return std::string(R"(, {"name": ")") + name + R"(", "tag": ")" + tag + R"(", "layer": "Elf",
      "transform": {"position": )" + pos + R"(},
      "components": [{"type": "BoxCollider"}, {"type": "MeshRenderer", "_mesh": "box"},
        {"type": "HitBySnowBallSoundFX", "_audioClipList": ["elf_hit"]},
        {"type": "PlayerTargetBase", "_hitBySnowBallSoundFX": {"ref": ")" + name + R"(", "component": "HitBySnowBallSoundFX"}}]})";
}

// Elf1, Elf2 and Bomb stand in front of the camera. Far is 60 units to the side at a depth of
// about 25, where half the picture's height is about 14 units, so the picture would have to be
// over four times as wide as it is high to show it.
SceneOptions WithTargets() {
    SceneOptions o;
    o.extraObjects = Target("Elf1", "Untagged", {-2, 0.5f, 11}) + Target("Elf2", "Untagged", {2.5f, 0.5f, 12}) +
                     Target("Bomb", "BombElf", {0, 0.5f, 14}) + Target("Far", "Untagged", {60, 0.5f, 10});
    return o;
}

bool Registered(Fight& f, const char* name) {
    auto* t = &f.H().Get<game::PlayerTargetBase>(name);
    const auto& list = game::PlayerTargetContainer::List();
    return std::find(list.begin(), list.end(), t) != list.end();
}

int PlayingSounds(Fight& f) {
    int n = 0;
    for (auto* p : f.Active<game::AudioPlayer>()) n += p->Source()->IsPlaying() ? 1 : 0;
    return n;
}

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this helper, and the
// calling test goes on.
void ThrowFireballAt(Fight& f, const Vector3& aim) {
    f.Santa().ActivatePowerUp();
    game::SnowBall* fireball = f.Santa().armedSnowBall();
    f.Santa().FireSnowBall(aim);
    ASSERT_TRUE(f.H().StepUntil([&] { return fireball->processedRecycleCall(); }, 1.0));
    f.H().Step();
}

TEST(Fireball, StrikingTheGroundFellsEveryVisibleTargetButBombElvesThenBreaksTheCombo) {
    Fight f(WithTargets());
    // All four have to be registered first, or a target could pass as spared or felled without the
    // fireball having had a say.
    ASSERT_EQ(game::PlayerTargetContainer::List().size(), 4u);
    // The nearest target is more than 5 units from this point, so nothing is struck directly and
    // every loss comes from the area kill.
    ThrowFireballAt(f, {0, 0, 6});

    for (const char* felled : {"Elf1", "Elf2"}) {
        EXPECT_FALSE(Active(f, felled)) << felled;
        EXPECT_FALSE(Registered(f, felled)) << felled;
        // A felled target is inactive and off the list but still exists in the scene, so it can be
        // looked up and asked for its state.
        auto& target = f.H().Get<game::PlayerTargetBase>(felled);
        EXPECT_TRUE(target.IsProcessedRecycled());
    }
    for (const char* spared : {"Bomb", "Far"}) {
        EXPECT_TRUE(Active(f, spared)) << spared;
        EXPECT_TRUE(Registered(f, spared)) << spared;
    }
    // Elf1 and Elf2 with two sounds each make 4, which leaves no room for the ground's own clip.
    EXPECT_EQ(PlayingSounds(f), 4) << "each felled target is heard twice";
    EXPECT_TRUE(f.Active<game::FireballDestroyEffect>().empty()) << "no burst of its own";
    EXPECT_EQ(f.Combo().NumCombo(), 0) << "the ground ends the combo";
    EXPECT_FALSE(f.Santa().powerUpActivated());
}

TEST(Fireball, StrikingABombElfIsAnOrdinaryHit) {
    Fight f(WithTargets());
    // The aim is the bomb elf's centre, and the path from the hand runs between the two elves
    // without touching them.
    ThrowFireballAt(f, {0, 0.5f, 14});
    EXPECT_FALSE(Active(f, "Bomb")) << "the bomb elf takes its own hit";
    for (const char* spared : {"Elf1", "Elf2", "Far"}) EXPECT_TRUE(Registered(f, spared)) << spared;
    EXPECT_EQ(f.Active<game::FireballDestroyEffect>().size(), 1u) << "the fireball's own burst";
    EXPECT_EQ(f.Combo().NumCombo(), 3) << "a hit on the Elf layer keeps the combo";
}

TEST(SlowMotion, SlowsTheGameClockAndRestoresIt) {
    SceneOptions o;
    o.extraObjects = R"(, {"name": "Slow", "components": [{"type": "SlowMotion"}]})";
    Fight f(o);
    game::SlowMotion* slow = game::SlowMotion::instance();
    ASSERT_EQ(slow, &f.H().Get<game::SlowMotion>("Slow"));
    slow->Activate();
    EXPECT_TRUE(slow->Activated());
    double t0 = engine::Time::GameTime();
    f.H().StepSeconds(1);
    // One second of stepping moves the game clock by about a tenth of that. The tolerance leaves
    // room for one frame of 1/60 s at full speed.
    EXPECT_NEAR(engine::Time::GameTime() - t0, 0.1, 0.02);
    slow->Deactivate();
    EXPECT_FALSE(slow->Activated());
    // Compared exactly, since any remainder would leave the game running at the wrong speed.
    EXPECT_EQ(engine::Time::TimeScale(), 1.0f);
}

}  // namespace

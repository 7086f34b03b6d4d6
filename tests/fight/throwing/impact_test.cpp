// The ball's impact: burst at the contact, the struck object's sound, the combo break on a miss,
// back to the pool; leaving the view parks it silently.
#include <gtest/gtest.h>

#include "fight/targets/player_target_base.h"
#include "tests/fight/throwing/fight_fixture.h"

using engine::Vector3;
using throwing_tests::Fight;
using throwing_tests::SceneOptions;

namespace {

// Makes one more scene entry, with the leading comma that extraObjects needs. The sounds argument
// is pasted in as a JSON array, so "[]" means no clips. The position is the same point the test
// aims at.
std::string Box(const char* name, const char* layer, const char* sounds, bool target) {
    std::string components = R"({"type": "BoxCollider"}, {"type": "MeshRenderer", "_mesh": "box"},
        {"type": "HitBySnowBallSoundFX", "_audioClipList": )" + std::string(sounds) + "}";
    if (target)
        components += R"(, {"type": "PlayerTargetBase", "_hitBySnowBallSoundFX": {"ref": ")" + std::string(name) +
                      R"(", "component": "HitBySnowBallSoundFX"}})";
    return R"(, {"name": ")" + std::string(name) + R"(", "layer": ")" + layer +
           R"(", "transform": {"position": [0, 1.5, 9]}, "components": [)" + components + "]}";
}

// Counts only players that are active and still sounding. Santa's own AudioSource has no
// AudioPlayer beside it, so the whoosh of the throw does not enter the count.
int PlayingSounds(Fight& f) {
    int n = 0;
    for (auto* p : f.Active<game::AudioPlayer>()) n += p->Source()->IsPlaying() ? 1 : 0;
    return n;
}

TEST(Impact, BurstSoundAndComboFollowWhatWasStruck) {
    struct Case {
        const char* what;
        std::string object;  // "" aims at the ground
        bool resetsCombo;
        int sounds;
        bool retiresTarget;
    };
    // The layer decides the combo: Ground and Scenery break it, Elf and Reindeer keep it, whether
    // or not the object is a target. The clip list alone decides the sound, which is why scenery
    // with an empty list still breaks the combo.
    const Case cases[] = {
        {"ground", "", true, 1, false},
        {"scenery", Box("Rock", "Scenery", R"(["snow_splat"])", false), true, 1, false},
        {"scenery without sounds", Box("Rock", "Scenery", "[]", false), true, 0, false},
        {"elf-layer object", Box("Rock", "Elf", R"(["elf_hit"])", false), false, 1, false},
        {"reindeer-layer object", Box("Rock", "Reindeer", R"(["elf_hit"])", false), false, 1, false},
        {"a target: its own sound only", Box("Rock", "Elf", R"(["elf_hit"])", true), false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneOptions o;
        o.extraObjects = c.object;
        Fight f(o);
        // Taken before the throw, because the hand is empty afterwards and the ball could no
        // longer be reached through Santa.
        game::SnowBall* ball = f.Santa().armedSnowBall();
        Vector3 aim = c.object.empty() ? Vector3(0, 0, 9) : Vector3(0, 1.5f, 9);
        f.Santa().FireSnowBall(aim);
        // The aim is about 9 units away and the ball covers 30 units per second, so it lands after
        // about 0.3 s, well inside the limit.
        ASSERT_TRUE(f.H().StepUntil([&] { return ball->processedRecycleCall(); }, 1.0));
        f.H().Step();

        EXPECT_FALSE(ball->Object().ActiveSelf());
        EXPECT_EQ(game::ObjectPool::Parked(f.BallTemplate()).front(), ball);
        auto bursts = f.Active<game::SnowBallDestroyParticleEffect>();
        ASSERT_EQ(bursts.size(), 1u);
        // The contact lies on the surface while the aim may be the centre of a box, hence a whole
        // unit of tolerance.
        EXPECT_LT(engine::math::Distance(bursts[0]->GetTransform().Position(), aim), 1.0f) << "at the contact";
        // The scene starts the combo at 3, so a break and an untouched combo give different
        // numbers.
        EXPECT_EQ(f.Combo().NumCombo(), c.resetsCombo ? 0 : 3);
        EXPECT_EQ(PlayingSounds(f), c.sounds);
        // The ground case adds no Rock to look up.
        if (!c.object.empty()) {
            EXPECT_EQ(f.H().Get("Rock").ActiveSelf(), !c.retiresTarget);
        }
    }
}

TEST(Impact, ABallLeavingTheViewIsParkedOnceWithoutBurstSoundOrComboChange) {
    Fight f;
    game::SnowBall* ball = f.Santa().armedSnowBall();
    // The aim is 30 units behind the hand, a flight of about 1 s. The camera stands at z = -14 and
    // faces forward, so the ball is out of the picture before the 2 s limit.
    f.Santa().FireSnowBall(f.Hand() + Vector3(0, 0, -30));  // back over the camera
    ASSERT_TRUE(f.H().StepUntil([&] { return !ball->Object().ActiveSelf(); }, 2.0));
    // The empty collision names no struck object, so a parked ball has to ignore the report before
    // using it. Parking twice would show as a size of 2 below.
    ball->OnCollisionEnter({});  // a late report changes nothing
    f.H().Step(5);
    EXPECT_EQ(game::ObjectPool::Parked(f.BallTemplate()).size(), 1u);
    EXPECT_TRUE(f.Active<game::SnowBallDestroyParticleEffect>().empty());
    EXPECT_EQ(PlayingSounds(f), 0);
    EXPECT_EQ(f.Combo().NumCombo(), 3);
}

TEST(Impact, ARecycledBallIsReadyForItsNextLifeWhateverStateItWasIn) {
    Fight f;
    game::SnowBall* ball = f.Santa().armedSnowBall();
    f.Santa().FireSnowBall({0, 0, 9});
    // A pooled ball is reused, not rebuilt, so whatever Recycle leaves changed is carried into the
    // next throw. These three lines put renderer, body and collider into the state opposite to the
    // one expected after recycling.
    ball->GetComponent<engine::MeshRenderer>()->SetEnabled(false);
    ball->rigidBody()->SetIsKinematic(true);
    ball->EnableCollider(false);
    ball->Recycle();
    EXPECT_TRUE(ball->GetComponent<engine::MeshRenderer>()->Enabled());
    EXPECT_TRUE(ball->GetComponent<engine::SphereCollider>()->Enabled());
    EXPECT_FALSE(ball->rigidBody()->IsKinematic());
    // The trail is the exception: it stays off while the ball is parked and comes back on with the
    // next throw.
    EXPECT_FALSE(ball->GetComponent<engine::TrailRenderer>()->Enabled());
    f.H().StepSeconds(0.6);  // cooldown over; the hand is empty (no throw animation here)
    f.Santa().FireSnowBall({0, 0, 9});
    EXPECT_EQ(ball->thrownBy(), &f.Santa()) << "the parked ball is the one thrown next";
    EXPECT_TRUE(ball->Object().ActiveInHierarchy());
    EXPECT_FALSE(ball->processedRecycleCall()) << "restarted by the pool";
    EXPECT_TRUE(ball->GetComponent<engine::TrailRenderer>()->Enabled());
    EXPECT_EQ(ball->GetComponent<engine::TrailRenderer>()->PositionCount(), 0) << "no streak from the last flight";
}

}  // namespace

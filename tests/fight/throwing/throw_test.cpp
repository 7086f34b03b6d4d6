// Throwing: the launch velocity and the real arc, aiming through the camera, cooldown and clock,
// the first finger only, re-arming from the idle state, and the pool across fight scenes.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/animation.h"
#include "engine/physics.h"
#include "engine/time.h"
#include "fight/targets/player_target_base.h"
#include "fight/throwing/input_base.h"
#include "tests/fight/throwing/fight_fixture.h"

using engine::Vector3;
using throwing_tests::Fight;
using throwing_tests::SceneOptions;

namespace {

// Offsets are relative to the hand, so the cases hold wherever the scene puts it.
struct ArcCase {
    const char* what;
    Vector3 offset;  // aimed point minus the hand
    // The straight distance divided by 30: 15 units take 0.5 s. A distance of zero gives one
    // physics step instead of 0, which keeps the velocity finite.
    float flightTime;
};

// The launch is computed once; real Bullet then flies it. Semi-implicit Euler lags the exact
// parabola by g*t*dt/2, so the ball must be within that (plus a millimetre) of the point at t.
TEST(Throw, LaunchVelocityFliesTheArcToTheAimedPoint) {
    const float g = 9.81f;
    const float dt = 0.02f;
    // Each flight time is a whole number of 0.02 s steps (25, 50, 10, 2, 10 and 1), so the ball
    // can be compared with the aimed point right after a step. The third offset is 6 units long,
    // from 3.6 and 4.8, which gives 0.2 s.
    for (const ArcCase& c : {ArcCase{"15 units away, level", {9, 0, 12}, 0.5f},
                             ArcCase{"30 units away, level", {18, 0, 24}, 1.0f},
                             ArcCase{"ahead and above", {0, 3.6f, 4.8f}, 0.2f},
                             ArcCase{"straight below", {0, -1.2f, 0}, 0.04f},
                             ArcCase{"straight above", {0, 6, 0}, 0.2f},
                             ArcCase{"the hand itself", {0, 0, 0}, dt}}) {
        SCOPED_TRACE(c.what);
        SceneOptions o;
        o.frameTime = dt;  // one physics step per frame
        Fight f(o);
        // The armed ball is the one that will be thrown, so the velocity asked of it below is
        // worked out with the same settings as the real launch.
        game::SnowBall* ball = f.Santa().armedSnowBall();
        ASSERT_NE(ball, nullptr);
        Vector3 start = f.Hand();
        Vector3 target = start + c.offset;

        EXPECT_NEAR(ball->FlightTime(engine::math::Distance(start, target)), c.flightTime, 1e-6);
        Vector3 v = ball->GetVelocityToTarget(target, start);
        ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
        float horizontal = std::hypot(v.x, v.z);
        // For the first case this is hypot(9, 12) / 0.5 = 30 units per second.
        EXPECT_NEAR(horizontal, std::hypot(c.offset.x, c.offset.z) / c.flightTime, 1e-3);
        // Only a level throw has its apex halfway, because a height difference adds its own share
        // to v.y. For 0.5 s, v.y is 2.4525 and v.y / g is 0.25.
        if (c.offset.y == 0) {
            EXPECT_NEAR(v.y / g, c.flightTime / 2, 1e-5) << "apex at t/2";
        }
        // Compared exactly: with no sideways offset there is nothing to round, and the velocity
        // must have no sideways part at all.
        if (c.offset.x == 0 && c.offset.z == 0) {
            EXPECT_EQ(horizontal, 0.0f) << "a purely vertical throw";
        }

        f.Santa().FireSnowBall(target);
        EXPECT_EQ(ball->GetTransform().Parent(), nullptr);
        EXPECT_EQ(ball->thrownBy(), &f.Santa());
        // Rounded, because a float quotient such as 0.2 / 0.02 may come out just under 10 and a
        // plain cast would then lose a step.
        int steps = static_cast<int>(std::lround(c.flightTime / dt));
        f.H().Step(steps);
        // For 0.5 s this is about 0.049 + 0.001 = 0.05 units, and for 1 s about 0.099.
        float tolerance = g * c.flightTime * dt / 2 + 0.001f;
        EXPECT_LT(engine::math::Distance(ball->rigidBody()->Position(), target), tolerance)
            << "after " << steps << " steps";
    }
}

// Bursts near a ground point: where a ball came down. The sphere touches the ground a little
// before its centre would pass the aimed point, most on long, flat throws.
int BurstsNear(Fight& f, const Vector3& point) {
    // Callers' points must lie more than 3 units apart for one burst not to count for two of them.
    // Only bursts that are still active are seen, so the count has to be taken before they retire.
    int n = 0;
    for (auto* burst : f.Active<game::SnowBallDestroyParticleEffect>())
        if (engine::math::Distance(burst->GetTransform().Position(), point) < 1.5f) ++n;
    return n;
}

TEST(Throw, ClicksAimThroughTheCameraAndTheCooldownDropsTapsInBetween) {
    Fight f;
    const Vector3 a{-3, 0, 8}, b{0, 0, 10}, c{3, 0, 12};
    // The click is read during a frame, so the step after it is what makes Santa throw. Going
    // through ScreenOf exercises the same camera the input uses to turn the click back into a
    // point.
    auto click = [&](const Vector3& p) {
        engine::Vector2 s = f.ScreenOf(p);
        f.H().Click(s.x, s.y);
        f.H().Step();
    };
    click(a);
    EXPECT_FALSE(f.Santa().canFire());
    f.H().StepSeconds(0.3);
    click(b);  // 0.3 s after the first: dropped
    f.H().StepSeconds(0.3);
    click(c);  // 0.6 s after the first: thrown
    // The last ball needs about 0.4 s to land. The first burst is then a little over 1 s old and
    // must still be active to be counted, so this wait cannot be stretched freely.
    f.H().StepSeconds(0.8);
    EXPECT_EQ(BurstsNear(f, a), 1);
    EXPECT_EQ(BurstsNear(f, b), 0);
    EXPECT_EQ(BurstsNear(f, c), 1);

    // The cooldown has to be over before the next click, or a canFire of false would say nothing
    // about that click.
    f.H().StepSeconds(1);
    ASSERT_TRUE(f.Santa().canFire());
    // The camera is tilted down by 30 degrees with a 60 degree field of view, so its top edge
    // looks almost level and the ray passes over the far end of the ground.
    f.H().Click(640, 715);  // the sky: nothing on the aim layers
    f.H().Step();
    EXPECT_TRUE(f.Santa().canFire()) << "a tap on nothing starts no cooldown";
}

TEST(Throw, OnlyTheAimLayersStopTheRay) {
    SceneOptions o;
    o.extraObjects = R"(, {"name": "Rock", "layer": "Scenery", "transform": {"position": [0, 1, 6]},
                           "components": [{"type": "BoxCollider", "_size": [2, 2, 2]}]})";
    Fight f(o);
    auto& input = f.H().Get<game::MouseInput>("Santa");
    // The rock is 2 units wide around (0, 1, 6), so its front face is at z = 5 and its back at z =
    // 7.
    engine::Vector2 s = f.ScreenOf({0, 1, 5});  // the rock's front face
    Vector3 aimed;
    ASSERT_TRUE(input.GetTargetPos({s.x, s.y, 0}, aimed));
    EXPECT_NEAR(aimed.y, 0, 1e-3) << "the ground behind the rock";
    // The ray drops 8 units over 19 from the camera to the rock's face, so it meets y = 0 at about
    // z = 7.4, just behind the rock.
    EXPECT_GT(aimed.z, 7);

    auto& body = f.H().Get("Ground").GetTransform();
    body.SetPosition({0, -0.5f, 200});  // ground moved out of reach: _maxRaycastDistance is 100
    // The ray is tested against the physics world, which does not know the moved ground until the
    // transforms are passed on. No step runs in between to do it.
    engine::Physics::SyncTransforms();
    EXPECT_FALSE(input.GetTargetPos({s.x, s.y, 0}, aimed));
    // The variable still held the earlier hit, so a miss has to clear it and not just return
    // false.
    EXPECT_EQ(aimed, Vector3(0, 0, 0));
}

TEST(Throw, NoBallLeavesOnceTheClockHasRunOut) {
    struct Case {
        float startTimeLeft;
        bool throws;
    };
    for (Case c : {Case{90, true}, Case{0, false}}) {
        SceneOptions o;
        o.startTimeLeft = c.startTimeLeft;
        Fight f(o);
        f.Santa().FireSnowBall({0, 0, 10});
        // A refused throw must leave both things alone: the cooldown does not start and the ball
        // stays in the hand. With time left, both change.
        EXPECT_EQ(!f.Santa().canFire(), c.throws) << "time left " << c.startTimeLeft;
        EXPECT_EQ(f.Santa().armedSnowBall() == nullptr, c.throws);
    }
}

TEST(Throw, OnlyTheFirstFingersTouchDownFires) {
    SceneOptions o;
    o.input = "MobileInput";
    Fight f(o);
    engine::Vector2 p = f.ScreenOf({0, 0, 10});
    auto wait = [&] { f.H().StepSeconds(0.7); };  // past every cooldown
    // Reads the cooldown as the sign of a throw and then waits it out. Without the wait, the
    // cooldown of an earlier throw would be taken for a new one at the next check.
    auto threw = [&] {
        bool t = !f.Santa().canFire();
        wait();
        return t;
    };
    f.H().TouchDown(0, p.x, p.y);
    f.H().Step();
    EXPECT_TRUE(threw()) << "first finger down";
    f.H().TouchMove(0, p.x + 40, p.y);
    f.H().Step();
    EXPECT_FALSE(threw()) << "first finger moving";
    // Finger 0 is still down here, so this touch is not the first one even though it has just
    // begun.
    f.H().TouchDown(1, p.x - 40, p.y);
    f.H().Step();
    EXPECT_FALSE(threw()) << "second finger down while the first is held";
    f.H().TouchUp(0, p.x, p.y);
    f.H().Step();
    EXPECT_FALSE(threw()) << "first finger up";
    f.H().TouchUp(1, p.x, p.y);
    f.H().Step();
    EXPECT_FALSE(threw()) << "second finger up";
    // Both fingers are up by now, so this tap counts as a first touch again.
    f.H().Tap(p.x, p.y);
    f.H().Step();
    EXPECT_TRUE(threw()) << "a new first touch";
}

TEST(Throw, TheHandIsReArmedWhenTheThrowAnimationReturnsToIdle) {
    // At speed 1.25 the throw takes 1 / 1.25 = 0.8 s, and an exit time of 1 holds the state until
    // its end. With a cooldown of 0.5 s, this leaves a gap from 0.5 s to 0.8 s in which Santa may
    // fire while his hand is empty.
    engine::AnimatorController::AddFromText("test_santa", R"({
      "parameters": {"FireSnowBall": "trigger"},
      "defaultState": "Idle",
      "states": {"Idle": {"loop": true, "behaviours": ["OnIdle"]}, "Throw": {"speed": 1.25}},
      "transitions": [{"from": "Idle", "to": "Throw", "conditions": [{"parameter": "FireSnowBall"}]},
                      {"from": "Throw", "to": "Idle", "exitTime": 1}]})");
    SceneOptions o;
    o.santaController = "test_santa";  // the throw lasts 0.8 s, longer than the cooldown
    Fight f(o);
    game::Player& santa = f.Santa();
    auto& animator = f.H().Get<engine::Animator>("Santa");
    ASSERT_NE(santa.armedSnowBall(), nullptr);

    santa.FireSnowBall({0, 0, 12});
    // The trigger moves the animator only when a frame runs.
    f.H().Step();
    EXPECT_TRUE(animator.GetCurrentAnimatorStateInfo().IsName("Throw"));
    EXPECT_EQ(santa.armedSnowBall(), nullptr) << "the hand is empty during the throw";
    // About 0.62 s after the throw, inside that gap.
    f.H().StepSeconds(0.6);
    ASSERT_TRUE(santa.canFire());
    ASSERT_EQ(santa.armedSnowBall(), nullptr);

    santa.FireSnowBall({2, 0, 12});  // after the cooldown, before idle: a fresh ball from the hand
    EXPECT_FALSE(santa.canFire());
    EXPECT_EQ(santa.armedSnowBall(), nullptr);
    // About 1.02 s after the first throw. Had the second throw restarted the animation, idle would
    // not return before about 1.4 s and the hand would still be empty here.
    f.H().StepSeconds(0.4);
    game::SnowBall* inHand = santa.armedSnowBall();
    ASSERT_NE(inHand, nullptr) << "back in idle: armed again";
    EXPECT_EQ(inHand->GetTransform().Parent(), santa.snowBallStartNode());
    EXPECT_LT(engine::math::Distance(inHand->GetTransform().Position(), f.Hand()), 1e-4);
    // Held in place, without gravity and with its collider off, the ball follows the hand and
    // cannot hit anything before it is thrown.
    EXPECT_EQ(inHand->rigidBody()->Constraints(), engine::RigidbodyConstraints::FreezeAll);
    EXPECT_FALSE(inHand->rigidBody()->UseGravity());
    EXPECT_FALSE(inHand->GetComponent<engine::SphereCollider>()->Enabled());
    f.H().StepSeconds(0.5);
    EXPECT_LT(engine::math::Distance(inHand->GetTransform().Position(), f.Hand()), 1e-4) << "an armed ball does not fall";
}

// Each fight starts with an empty pool and registry, and nothing of the last fight is handed out.
TEST(Throw, AReloadedFightStartsWithAnEmptyPool) {
    Fight f;
    // Each wait of 0.6 s outlasts the 0.5 s cooldown, so all three calls throw and balls have time
    // to land and be parked.
    for (int i = 0; i < 3; ++i) {
        f.Santa().FireSnowBall({static_cast<float>(i), 0, 10});
        f.H().StepSeconds(0.6);
    }
    // Without used ids and parked balls, the checks after the reload would pass on a pool that had
    // never been filled.
    ASSERT_GT(game::ObjectPool::IdGen(), 0);
    ASSERT_FALSE(game::ObjectPool::Parked(f.BallTemplate()).empty());
    // Kept only to compare addresses. The object it points to belongs to the old scene and must
    // not be used after the reload.
    game::Player* before = &f.Santa();

    f.Reload();
    EXPECT_NE(&f.Santa(), before);
    EXPECT_EQ(game::Player::instance(), &f.Santa());
    EXPECT_TRUE(game::PlayerTargetContainer::List().empty());
    // The new Santa armed once: one new copy, numbered from 0 again (the idle re-arm reuses it).
    EXPECT_EQ(game::ObjectPool::IdGen(), 1);
    EXPECT_EQ(f.Santa().armedSnowBall()->Object().Name(), "SnowBall0");
    for (const char* t : {"fight/snowball", "fight/snowball_burst", "fight/sound"}) {
        auto* prefab = engine::Objects::LoadTemplate(t).GetComponent<game::RecycleObject>();
        // Finding each parked object by its path must give back that same object, which shows it
        // belongs to the current scene and is not left over from the last one.
        for (game::RecycleObject* parked : game::ObjectPool::Parked(prefab))
            EXPECT_EQ(engine::Objects::Find(parked->Object().Path()), &parked->Object()) << t;
    }
    f.Santa().FireSnowBall({0, 0, 10});
    f.H().StepSeconds(0.6);
    EXPECT_EQ(BurstsNear(f, {0, 0, 10}), 1) << "the reloaded fight throws and bursts as the first";
}

}  // namespace

namespace {

// Inserts before the first occurrence of the anchor. An anchor that is not in the text makes
// insert throw std::out_of_range, so a renamed field fails the test instead of leaving the text
// unchanged. The inserted text brings its own trailing comma.
std::string InsertBefore(std::string text, const std::string& anchor, const std::string& what) {
    return text.insert(text.find(anchor), what);
}

TEST(Throw, TuningValuesThatWouldBreakTheThrowAreRefusedWhereTheyAreWritten) {
    struct Case {
        const char* what;
        bool inTemplate;  // else in the scene
        std::string anchor, insert, expected;
    };
    // The expected text is a path into the JSON. In the scene, objects/5 is Santa and components/1
    // is Player, counted without an animator, so reordering SceneJson or the ball template means
    // updating these strings.
    const Case cases[] = {
        {"a combo step of 0 (the power-up on every hit)", false, "\"_coolDownBeforeFiring\"",
         "\"_numComboActivatesPowerUp\": 0, ",
         "snowfight.json: /objects/5/components/1/_numComboActivatesPowerUp: must be at least 1"},
        {"a time divisor of 0 (no flight time)", true, "\"_particleOnDestroyPrefab\"", "\"_timeDampner\": 0, ",
         "templates/fight/snowball.json: /components/4/_timeDampner"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder, so an altered template cannot reach the next one. The
        // Fight class is of no use here because its constructor loads the scene before a value
        // could be changed.
        testing_support::TempAssets assets;
        Fight::WriteTemplates(assets);
        std::string scene = Fight::SceneJson({});
        if (c.inTemplate) {
            std::string path = assets.Path() + "/templates/fight/snowball.json";
            assets.Write("templates/fight/snowball.json", InsertBefore(testing_support::ReadFile(path), c.anchor, c.insert));
        } else {
            scene = InsertBefore(scene, c.anchor, c.insert);
        }
        testing_support::HarnessOptions ho;
        ho.assetsRoot = assets.Path();
        // Built outside the try block, so an error in setting up the harness is not taken for the
        // refusal of the value.
        testing_support::Harness h(ho);
        try {
            h.LoadSnippet(scene, "snowfight.json");
            ADD_FAILURE() << "loaded";
        } catch (const engine::AssetError& e) {
            // Searches for the place within the message, so further wording around it does not
            // matter.
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

}  // namespace

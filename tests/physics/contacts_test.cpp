// Contact and trigger reports: fast balls never tunnel, both sides hear each new contact once
// with the impact velocity from before the solver, and trigger zones report enter, stay and exit
// in order (exit also when a side is disabled or deactivated).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "physics_test_support.h"

using namespace physics_tests;
using testing_support::Harness;
using engine::RigidBody;
using engine::Vector3;

namespace {

// Formats a number for splicing into JSON, so the value must be finite: infinity and NaN have no
// JSON form. %g keeps six significant digits, and its longest float text fits easily in the
// buffer.
std::string Num(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

}  // namespace

// A 40 unit/s ball covers 0.8 units per step: without continuous collision it would step over a
// 0.3-unit elf or a 5 cm wall at most starting offsets.
TEST(Contacts, FastBallHitsThinTargetsFromEveryStartingOffset) {
    struct Target {
        const char* name;
        const char* components;
        // Half of the x size. The target is centred on x = 0, so the face the ball meets lies at
        // minus this value: -0.15 for the elf, -0.025 for the wall.
        float halfThickness;
    } targets[] = {
        {"elf", R"({"type": "BoxCollider", "_size": [0.3, 1, 1]}, {"type": "RigidBody", "_useGravity": false})", 0.15f},
        {"wall", R"({"type": "BoxCollider", "_size": [0.05, 2, 2]})", 0.025f},
    };
    for (const Target& target : targets) {
        for (int k = 0; k < 16; ++k) {
            // Sixteen offsets from 0 to 0.75 sweep one whole 0.8-unit step in 0.05 increments, so
            // the ball's step positions fall differently against the target in each run.
            float offset = 0.05f * static_cast<float>(k);
            Harness h(OneStepPerFrame());
            h.LoadSnippet(std::string(R"([
              {"name": "Target", "layer": "Elf", "transform": {"position": [0, 1, 0]},
               "components": [{"type": "PhysRecorder"}, )") + target.components + R"(]},
              {"name": "Ball", "tag": "SnowBall", "transform": {"position": [)" + Num(-6 - offset) + R"(, 1, 0]},
               "components": [{"type": "SphereCollider", "_radius": 0.1}, {"type": "PhysRecorder"},
                              {"type": "RigidBody", "_useGravity": false, "_mass": 0.2}]}
            ])");
            h.Get<RigidBody>("Ball").SetVelocity({40, 0, 0});
            // Twenty steps at 0.8 units carry an unhindered ball 16 units. Even from the farthest
            // start, -6.75, it would end at 9.25, well beyond the target, so a missed hit shows
            // up.
            h.Step(20);
            auto& hitTarget = h.Get<PhysRecorder>("Target");
            auto& ball = h.Get<PhysRecorder>("Ball");
            // These have to be ASSERTs, because the reports are dereferenced right after. A
            // failure ends the whole test and skips the offsets that are left.
            ASSERT_EQ(hitTarget.Count("contact"), 1) << target.name << " offset " << offset;
            ASSERT_EQ(ball.Count("contact"), 1) << target.name << " offset " << offset;
            const Report& r = *hitTarget.First("contact");
            EXPECT_EQ(r.other, "Ball");
            // Other minus this, before the solver stopped the ball.
            EXPECT_NEAR(r.relativeVelocity.x, 40, 0.5f) << target.name << " offset " << offset;
            // Each side sees the velocity from its own point of view: for the ball it is the
            // resting target's 0 minus its own 40.
            EXPECT_NEAR(ball.First("contact")->relativeVelocity.x, -40, 0.5f);
            EXPECT_NEAR(r.point.x, -target.halfThickness, 0.12f);
            EXPECT_GT(r.normal.x, 0.9f) << "points from the ball toward the target";
            // The normal flips with the listener and points from the other object toward the one
            // that hears the report.
            EXPECT_LT(ball.First("contact")->normal.x, -0.9f);
            // Compared with the target's current position and not with x = 0, since the elf has a
            // dynamic body and is knocked along by the hit.
            EXPECT_LT(h.Get("Ball").GetTransform().Position().x, h.Get("Target").GetTransform().Position().x)
                << "did not pass through";
        }
    }
}

TEST(Contacts, BothSidesHearTheHitEvenWhenTheFirstHandlerDeactivatesItsObject) {
    // Each side takes a turn at deactivating itself, so the test covers the case where the first
    // listener to be called switches its object off, whichever side that is.
    for (const char* deactivating : {"Ball", "Target"}) {
        Harness h(OneStepPerFrame());
        h.LoadSnippet(R"([
          {"name": "Target", "transform": {"position": [0, 1, 0]},
           "components": [{"type": "BoxCollider"}, {"type": "RigidBody", "_useGravity": false},
                          {"type": "PhysRecorder"}]},
          {"name": "Ball", "transform": {"position": [-3, 1, 0]},
           "components": [{"type": "SphereCollider", "_radius": 0.1}, {"type": "PhysRecorder"},
                          {"type": "RigidBody", "_useGravity": false}]}
        ])");
        h.Get<PhysRecorder>(deactivating).deactivateOnContact = true;
        h.Get<RigidBody>("Ball").SetVelocity({20, 0, 0});
        // The ball covers 0.4 units a step and has 2.4 to go before its surface meets the box, so
        // the hit comes after about six steps and leaves the rest for a stray second report to
        // appear.
        h.Step(20);
        EXPECT_EQ(h.Get<PhysRecorder>("Ball").Count("contact"), 1) << deactivating;
        EXPECT_EQ(h.Get<PhysRecorder>("Target").Count("contact"), 1) << deactivating;
        // Confirms that the handler really switched its object off; without that, the two counts
        // would prove nothing.
        EXPECT_FALSE(h.Get(deactivating).ActiveSelf());
    }
}

// Guards against a resting contact being reported again while the two shapes go on touching.
TEST(Contacts, ARestingBodyReportsItsLandingOnce) {
    Harness h(OneStepPerFrame());
    h.LoadSnippet(R"([
      {"name": "Ground", "components": [{"type": "MeshCollider", "_mesh": {"plane": [20, 20]}}, {"type": "PhysRecorder"}]},
      {"name": "Box", "transform": {"position": [0, 2.5, 0]},
       "components": [{"type": "BoxCollider"}, {"type": "RigidBody"}, {"type": "PhysRecorder"}]}
    ])");
    // The fall takes about 0.64 seconds, or 32 steps of 0.02. The box then lies on the ground for
    // more than a hundred steps, during which the count must stay at one.
    h.Step(150);
    auto& box = h.Get<PhysRecorder>("Box");
    ASSERT_EQ(box.Count("contact"), 1) << box.Sequence();
    EXPECT_EQ(h.Get<PhysRecorder>("Ground").Count("contact"), 1);
    // Fell 2 units: about sqrt(2 g 2) = 6.3 units/s when it landed; the ground is still.
    EXPECT_NEAR(box.First("contact")->relativeVelocity.y, std::sqrt(2 * 9.81f * 2.0f), 0.25f);
    // The ground is the other side here, so the box's normal points straight up.
    EXPECT_NEAR(box.First("contact")->normal.y, 1, 1e-3f);
    EXPECT_NEAR(h.Get("Box").GetTransform().Position().y, 0.5f, 0.02f);
}

// Neither of two unmoved-by-force objects pushes the other, but the contact is still reported to
// whichever side hears contacts: on the kinematic body's own object, on its parent body when the
// collider sits on a child, or on the static collider; never to a side without a listener.
TEST(Contacts, AKinematicBodyMovedIntoAStaticColliderIsHeardByEachSideThatListens) {
    struct Case {
        const char* what;
        // onChild moves the collider, not the recorder: the collider goes to the child Part, while
        // the recorder stays on Sled whenever onBody is set.
        bool onBody, onChild, onWall;  // where a recorder listens
    };
    const Case cases[] = {
        {"the body listens", true, false, false},
        {"the wall listens", false, false, true},
        {"both listen", true, false, true},
        {"the body listens, its collider on a child", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h(OneStepPerFrame());
        const std::string recorder = R"(, {"type": "PhysRecorder"})";
        const std::string collider = R"({"type": "BoxCollider", "_size": [0.4, 0.4, 0.4]})";
        // The commas depend on the case: the collider either follows the RigidBody in Sled's own
        // list or goes into the children array, and the recorder, if there is one, closes Sled's
        // list.
        const std::string sled = R"({"name": "Sled", "transform": {"position": [-2, 0.5, 0]},
           "components": [{"type": "RigidBody", "_isKinematic": true})" +
                                 (c.onChild ? "" : ", " + collider) + (c.onBody ? recorder : "") + "]" +
                                 (c.onChild ? R"(, "children": [{"name": "Part", "components": [)" + collider + "]}]" : "") + "}";
        h.LoadSnippet("[" + sled + R"(, {"name": "Wall", "transform": {"position": [0, 0.5, 0]},
           "components": [{"type": "BoxCollider", "_size": [0.2, 1, 2]})" + (c.onWall ? recorder : "") + "]}]");
        auto& body = h.Get<RigidBody>("Sled");
        // Thirty moves of 0.1 take the sled from x = -2 to x = 1. The shapes touch from about -0.3
        // to 0.3, so it goes in at one side of the wall and out at the other, and the whole
        // passage must count as one contact.
        for (int i = 0; i < 30; ++i) {
            body.MovePosition(body.Position() + Vector3(0.1f, 0, 0));
            h.Step();
        }
        // A recorder is looked up only where this case has placed one.
        if (c.onBody) {
            EXPECT_EQ(h.Get<PhysRecorder>("Sled").Count("contact"), 1);
        }
        if (c.onWall) {
            EXPECT_EQ(h.Get<PhysRecorder>("Wall").Count("contact"), 1);
        }
        // The tolerance covers the rounding of thirty float additions; a push from the wall would
        // show as a much larger difference.
        EXPECT_NEAR(h.Get("Sled").GetTransform().Position().x, 1, 1e-4f) << "nothing pushes a kinematic body";
    }
}

// A body crossing a zone at 5 units/s: the overlap starts at step 16 and ends at step 46
// (sphere of radius 0.5 from x = -3.05, zone from -1 to 1).
TEST(Triggers, EnterStayExitInOrderOnBothSides) {
    // The sphere's front starts at -2.55 and needs 1.55 units to reach -1, which is 15.5 steps of
    // 0.1. Its back starts at -3.55 and needs 4.55 to clear 1, which is 45.5 steps. The start of
    // -3.05 puts both crossings halfway between two steps, so rounding can't shift them to a
    // neighbour.
    Harness h(OneStepPerFrame());
    h.LoadSnippet(R"([
      {"name": "Zone", "components": [{"type": "BoxCollider", "_isTrigger": true, "_size": [2, 2, 2]},
                                       {"type": "PhysRecorder"}]},
      {"name": "Rider", "transform": {"position": [-3.05, 0, 0]},
       "components": [{"type": "SphereCollider", "_radius": 0.5}, {"type": "PhysRecorder"},
                      {"type": "RigidBody", "_useGravity": false}]}
    ])");
    h.Get<RigidBody>("Rider").SetVelocity({5, 0, 0});
    h.Step(60);
    for (const char* side : {"Zone", "Rider"}) {
        auto& r = h.Get<PhysRecorder>(side);
        // Stays come on steps 16 to 45, which makes thirty. The run continues for 14 steps after
        // the exit, so a late report would alter the sequence.
        EXPECT_EQ(r.Sequence(), "enter,stay*30,exit") << side;
        ASSERT_NE(r.First("enter"), nullptr);
        EXPECT_EQ(r.First("enter")->step, 16) << side;
        EXPECT_EQ(r.First("stay")->step, 16) << side << ": stay comes every step, the first with the enter";
        EXPECT_EQ(r.First("exit")->step, 46) << side;
    }
    EXPECT_EQ(h.Get<PhysRecorder>("Zone").First("enter")->other, "Rider");
    EXPECT_EQ(h.Get<PhysRecorder>("Rider").First("enter")->other, "Zone");
    EXPECT_EQ(h.Get("Rider").GetTransform().Position().y, 0.0f) << "a trigger does not push";
}

TEST(Triggers, ExitComesAtOnceWhenEitherSideStopsTakingPart) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; the harness is
        // passed in instead.
        void (*act)(Harness&);
    } cases[] = {
        {"rider deactivated", [](Harness& h) { h.Get("Rider").SetActive(false); }},
        {"rider collider disabled", [](Harness& h) { h.Get<engine::SphereCollider>("Rider").SetEnabled(false); }},
        {"rider body disabled", [](Harness& h) { h.Get<RigidBody>("Rider").SetEnabled(false); }},
        {"zone deactivated", [](Harness& h) { h.Get("Zone").SetActive(false); }},
        {"zone collider disabled", [](Harness& h) { h.Get<engine::BoxCollider>("Zone").SetEnabled(false); }},
    };
    for (const Case& c : cases) {
        Harness h(OneStepPerFrame());
        h.LoadSnippet(R"([
          {"name": "Zone", "components": [{"type": "BoxCollider", "_isTrigger": true, "_size": [4, 4, 4]},
                                           {"type": "PhysRecorder"}]},
          {"name": "Rider", "components": [{"type": "SphereCollider", "_radius": 0.5}, {"type": "PhysRecorder"},
                                            {"type": "RigidBody", "_useGravity": false}]}
        ])");
        h.Step(3);
        // Both objects sit at the origin, so they overlap from the first step. That step brings
        // the enter and the first stay, hence three stays for three steps.
        ASSERT_EQ(h.Get<PhysRecorder>("Zone").Sequence(), "enter,stay*3") << c.what;
        // No step runs between this call and the checks, so the exit has to be delivered from
        // within the call itself.
        c.act(h);
        EXPECT_EQ(h.Get<PhysRecorder>("Zone").Sequence(), "enter,stay*3,exit") << c.what << ": at once";
        EXPECT_EQ(h.Get<PhysRecorder>("Rider").Sequence(), "enter,stay*3,exit") << c.what;
        // Without its body the rider's collider is static, and static pairs are not reported.
        h.Step(5);
        EXPECT_EQ(h.Get<PhysRecorder>("Zone").Sequence(), "enter,stay*3,exit") << c.what << ": nothing more";
    }
}

// Triggers count pairs where either side has a body; two static colliders never report.
TEST(Triggers, StaticZoneOverStaticColliderIsSilentButAKinematicBodyIsNot) {
    // Both Rock and Lift lie inside the zone from the start. If the static Rock counted too, the
    // sequence would hold a second enter.
    Harness h(OneStepPerFrame());
    h.LoadSnippet(R"([
      {"name": "Zone", "components": [{"type": "BoxCollider", "_isTrigger": true, "_size": [4, 4, 4]},
                                       {"type": "PhysRecorder"}]},
      {"name": "Rock", "components": [{"type": "BoxCollider"}]},
      {"name": "Lift", "transform": {"position": [1, 0, 0]},
       "components": [{"type": "BoxCollider"}, {"type": "RigidBody", "_isKinematic": true}]}
    ])");
    h.Step(2);
    auto& zone = h.Get<PhysRecorder>("Zone");
    EXPECT_EQ(zone.Sequence(), "enter,stay*2");
    EXPECT_EQ(zone.First("enter")->other, "Lift");
}

TEST(Contacts, IgnoredLayerPairsPassThroughEachOther) {
    testing_support::TempAssets assets;
    // The project file is read, changed in one place and written back, so its other settings stay
    // in force. This must be done before the harness is built with these assets.
    auto project = nlohmann::json::parse(testing_support::ReadFile(assets.Path() + "/project.json"));
    // Spelled with json::array because a bare nested brace list holding one pair of strings would
    // become an object with the first string as key.
    project["physics"]["ignoreCollisions"] = nlohmann::json::array({nlohmann::json::array({"SnowBall", "Scenery"})});
    assets.Write("project.json", project.dump());
    auto options = OneStepPerFrame();
    options.assetsRoot = assets.Path();
    Harness h(options);
    h.LoadSnippet(R"([
      {"name": "Fence", "layer": "Scenery", "transform": {"position": [0, 1, 0]},
       "components": [{"type": "BoxCollider", "_size": [0.5, 2, 2]}, {"type": "PhysRecorder"}]},
      {"name": "Elf", "layer": "Elf", "transform": {"position": [3, 1, 0]},
       "components": [{"type": "BoxCollider", "_size": [0.5, 2, 2]}, {"type": "PhysRecorder"}]},
      {"name": "Ball", "layer": "SnowBall", "transform": {"position": [-3, 1, 0]},
       "components": [{"type": "SphereCollider", "_radius": 0.1}, {"type": "RigidBody", "_useGravity": false}]}
    ])");
    // Checks that the setting arrived, so that a failure below can be told apart from a project
    // file that was not applied.
    EXPECT_TRUE(engine::Physics::GetIgnoreLayerCollision(engine::Layers::NameToLayer("SnowBall"),
                                                         engine::Layers::NameToLayer("Scenery")));
    h.Get<RigidBody>("Ball").SetVelocity({10, 0, 0});
    // At 0.2 units a step the ball passes the fence around x = 0 and meets the elf's face at 2.75
    // after roughly 28 steps.
    h.Step(60);
    EXPECT_EQ(h.Get<PhysRecorder>("Fence").Count("contact"), 0);
    // The elf stands behind the fence, so its contact proves that the ball went all the way
    // through and that layers outside the ignored pair still collide.
    EXPECT_EQ(h.Get<PhysRecorder>("Elf").Count("contact"), 1);
}

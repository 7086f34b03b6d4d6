// How bodies move: the exact ballistic launch, frozen axes, kinematic and dynamic moves to a
// target, colliders on children, and sleeping bodies that still take a hit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "physics_test_support.h"

using namespace physics_tests;
using testing_support::Harness;
using engine::RigidBody;
using engine::Vector3;

namespace {

// Builds one ball as JSON with drag set to 0, since drag would bend the flight away from the
// formula tested below. The extra text goes in right after that 0, so it must begin with a comma,
// and the whole object has to fit in the buffer because snprintf cuts off what doesn't.
std::string Ball(const Vector3& at, const std::string& extra = "") {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  R"({"name": "Ball", "transform": {"position": [%g, %g, %g]},
                      "components": [{"type": "SphereCollider", "_radius": 0.1},
                                     {"type": "RigidBody", "_drag": 0 %s}]})",
                  at.x, at.y, at.z, extra.c_str());
    return buf;
}

}  // namespace

// v = (h/t, dy/t + g t/2, 0) lands on the aimed point after t seconds; the only error allowed
// is the integrator's own (g t dt / 2 for symplectic Euler) plus 1 mm.
TEST(Motion, BallisticLaunchPassesTheAimedPointAfterItsFlightTime) {
    struct Case {
        // Horizontal distance, change in height and flight time of the aimed shot.
        float h, dy, t;
    } cases[] = {{15, 0, 0.5f}, {30, 0, 1.0f}, {10, -2, 0.4f}, {0, 3, 0.6f}, {20, 4, 1.2f}};
    for (const Case& c : cases) {
        Harness h(OneStepPerFrame());
        h.LoadSnippet("[" + Ball({0, 5, 0}) + "]");
        auto& rb = h.Get<RigidBody>("Ball");
        // Gravity points down the y axis; the formula wants its size as a positive number.
        float g = -engine::Physics::Gravity().y;
        ASSERT_NEAR(g, 9.81f, 1e-5f);
        // For the last row this gives 20 / 1.2 = 16.67 across and 4 / 1.2 + 9.81 * 0.6 = 9.22 up.
        rb.SetVelocity({c.h / c.t, c.dy / c.t + g * c.t * 0.5f, 0});
        // Rounded and not truncated, because a float quotient may fall just under the whole number
        // and lose a step. A flight of 1.2 seconds is 60 steps.
        int steps = static_cast<int>(std::lround(c.t / 0.02f));
        h.Step(steps);
        Vector3 target(c.h, 5 + c.dy, 0);
        Vector3 at = h.Get("Ball").GetTransform().Position();
        // Symplectic Euler applies gravity to the velocity before it moves the body, so the ball
        // ends slightly low. For a flight of one second that is 9.81 * 0.01 = 0.098 units.
        float allowed = g * c.t * 0.02f * 0.5f + 0.001f;
        EXPECT_LE(engine::math::Distance(at, target), allowed)
            << "h=" << c.h << " dy=" << c.dy << " t=" << c.t << " ended at " << at.x << "," << at.y;
        // Nothing accelerates the ball along x, so this check is much tighter than the one on the
        // full distance.
        EXPECT_NEAR(at.x, target.x, 1e-3f) << "horizontal motion is exact";
    }
}

TEST(Motion, FrozenAxesStayFrozenUnderGravityImpulsesAndContacts) {
    struct Case {
        const char* constraints;
        // What the row's constraints should hold still. The last row also passes a single name as
        // a plain string where the others pass a list.
        bool freezeX, freezeY, freezeRotation;
    } cases[] = {
        {R"(["FreezePositionY"])", false, true, false},
        {R"(["FreezePositionX", "FreezeRotation"])", true, false, true},
        {R"("FreezeAll")", true, true, true},
    };
    for (const Case& c : cases) {
        Harness h(OneStepPerFrame());
        // A box dropped onto a steep ramp: unfrozen it slides and tumbles.
        h.LoadSnippet(std::string(R"([
          {"name": "Ramp", "transform": {"position": [0, 0, 0], "rotation": [0, 0, 30]},
           "components": [{"type": "BoxCollider", "_size": [10, 0.5, 10]}]},
          {"name": "Box", "transform": {"position": [0, 1.5, 0]},
           "components": [{"type": "BoxCollider"}, {"type": "RigidBody", "_constraints": )") +
                      c.constraints + "}]}]");
        auto& rb = h.Get<RigidBody>("Box");
        // The impulse, the torque and the added velocity push along the frozen directions too, so
        // the constraints must hold against direct calls as well as against gravity and the ramp.
        rb.AddForce({2, 3, 1}, engine::ForceMode::Impulse);
        rb.AddTorque({1, 2, 3}, engine::ForceMode::Impulse);
        rb.SetVelocity(rb.Velocity() + Vector3(1, 1, 0));
        // Taken before the first step, as the reference for how far the box has turned.
        engine::Quaternion r0 = h.Get("Box").GetTransform().Rotation();
        h.Step(60);
        Vector3 p = h.Get("Box").GetTransform().Position();
        // Frozen axes are compared exactly, since even a tiny drift would add up over a long run.
        // The free ones must have moved, so a box that is stuck altogether fails too.
        if (c.freezeX) EXPECT_EQ(p.x, 0.0f) << c.constraints;
        else EXPECT_GT(std::fabs(p.x), 0.05f) << c.constraints;
        if (c.freezeY) EXPECT_EQ(p.y, 1.5f) << c.constraints;
        else EXPECT_NE(p.y, 1.5f) << c.constraints;
        float turned = engine::math::Angle(r0, h.Get("Box").GetTransform().Rotation());
        if (c.freezeRotation) EXPECT_LT(turned, 1e-3f) << c.constraints;
        else EXPECT_GT(turned, 1.0f) << c.constraints;
        if (c.freezeY) {
            // The velocity must read zero as well, although 1 was added to it above and gravity
            // has pulled for 60 steps.
            EXPECT_EQ(rb.Velocity().y, 0.0f);
        }
    }
}

// A sinking ragdoll bone: kinematic, moved down 0.1 every step. It moves exactly that, and the
// kinematic move still triggers the zone it sinks into.
TEST(Motion, KinematicBodyMovedDownEachStepMovesExactlyThatAndTriggers) {
    Harness h(OneStepPerFrame());
    h.LoadSnippet(R"([
      {"name": "Bone", "transform": {"position": [0, 2, 0]},
       "components": [{"type": "BoxCollider", "_size": [0.4, 0.4, 0.4]},
                      {"type": "RigidBody", "_isKinematic": true},
                      {"type": "Sinker", "perStep": 0.1}, {"type": "PhysRecorder"}]},
      {"name": "Zone", "transform": {"position": [0, 0, 0]},
       "components": [{"type": "BoxCollider", "_isTrigger": true, "_size": [2, 1.05, 2]},
                      {"type": "PhysRecorder"}]}
    ])");
    auto& t = h.Get("Bone").GetTransform();
    h.Step();  // the first frame's step comes before the first physics-step moment
    for (int i = 0; i < 20; ++i) {
        // Read afresh before each step, so every move is measured by itself and rounding from
        // earlier ones doesn't build up in the comparison.
        float before = t.Position().y;
        h.Step();
        EXPECT_NEAR(t.Position().y, before - 0.1f, 1e-6f) << "step " << i;
        EXPECT_EQ(t.Position().x, 0.0f);
    }
    // Moves start with step 2: the bottom, 1.8 - 0.1 (k - 1), passes the zone's top (0.525) at
    // step 14.
    const Report* enter = h.Get<PhysRecorder>("Zone").First("enter");
    ASSERT_NE(enter, nullptr);
    EXPECT_EQ(enter->other, "Bone");
    EXPECT_EQ(enter->step, 14);
    EXPECT_EQ(h.Get<PhysRecorder>("Bone").First("enter")->step, 14);
}

TEST(Motion, MovePositionOfADynamicBodyPlacesItAndStillHits) {
    Harness h(OneStepPerFrame());
    h.LoadSnippet(R"([
      {"name": "Sled", "transform": {"position": [0, 0.5, 0]},
       "components": [{"type": "BoxCollider"}, {"type": "PhysRecorder"},
                      {"type": "RigidBody", "_useGravity": false, "_constraints": "FreezeRotation"}]},
      {"name": "Tree", "transform": {"position": [0, 0.5, -3]},
       "components": [{"type": "BoxCollider", "_size": [0.3, 2, 0.3]}, {"type": "PhysRecorder"}]}
    ])");
    auto& rb = h.Get<RigidBody>("Sled");
    // Stops at the first contact. The gap between the faces is 2.35 units, so the twelfth move
    // closes it; the limit of 30 ends the loop when no contact is ever reported, and the assertion
    // after it then fails.
    for (int i = 0; i < 30 && h.Get<PhysRecorder>("Sled").Count("contact") == 0; ++i) {
        Vector3 next = rb.Position() + Vector3(0, 0, -0.2f);
        rb.MovePosition(next);
        // Read before the step, so the new position must be visible right after the call and not
        // just once the simulation has run.
        EXPECT_EQ(rb.Position(), next) << "placed at once";
        h.Step();
    }
    ASSERT_EQ(h.Get<PhysRecorder>("Sled").Count("contact"), 1);
    EXPECT_EQ(h.Get<PhysRecorder>("Sled").First("contact")->other, "Tree");
    EXPECT_EQ(h.Get<PhysRecorder>("Tree").First("contact")->other, "Sled");
    EXPECT_GT(h.Get("Sled").GetTransform().Position().z, -3.0f) << "the tree stops it";
}

// Colliders on children without bodies of their own belong to the parent's body: they move with
// it, report it as their body, and rays that hit them name it.
TEST(Motion, ChildCollidersBelongToTheParentBody) {
    Harness h(OneStepPerFrame());
    h.LoadSnippet(R"([
      {"name": "Ground", "components": [{"type": "MeshCollider", "_mesh": {"plane": [50, 50]}}]},
      {"name": "Cart", "transform": {"position": [0, 3, 0]},
       "components": [{"type": "RigidBody"}, {"type": "PhysRecorder"}],
       "children": [
         {"name": "Left", "transform": {"position": [-1, 0, 0]}, "components": [{"type": "BoxCollider", "_size": [0.5, 0.5, 0.5]}]},
         {"name": "Right", "transform": {"position": [1, 0, 0]}, "components": [{"type": "SphereCollider", "_radius": 0.25}]}]}
    ])");
    auto* body = &h.Get<RigidBody>("Cart");
    // Holds straight after loading, before any step has run.
    EXPECT_EQ(h.Get<engine::BoxCollider>("Cart/Left").AttachedRigidBody(), body);
    // Falling 2.75 units takes about 0.75 seconds, or 38 steps; the others let the cart settle.
    h.Step(100);
    Vector3 cart = h.Get("Cart").GetTransform().Position();
    // The half height of the box and the radius of the sphere are both 0.25, so the cart's origin
    // comes to rest at that height.
    EXPECT_NEAR(cart.y, 0.25f, 0.05f) << "rests on its child colliders";
    Vector3 left = h.Get("Cart/Left").GetTransform().Position();
    // The distance is measured instead of the x difference, because it stays 1 even if the cart
    // has turned.
    EXPECT_NEAR(engine::math::Distance(left, cart), 1.0f, 1e-4f);
    // At least one and not exactly one, since the two child colliders can land separately.
    EXPECT_GE(h.Get<PhysRecorder>("Cart").Count("contact"), 1) << "the body's object hears its children's contacts";
    engine::RaycastHit hit;
    // Aimed from where the box is now, five units above it, so the ray finds it even if the cart
    // has shifted.
    ASSERT_TRUE(engine::Physics::Raycast(engine::Ray(left + Vector3(0, 5, 0), {0, -1, 0}), hit));
    // The hit names the child that owns the collider, while its body is the one on the parent.
    EXPECT_EQ(hit.object, &h.Get("Cart/Left"));
    EXPECT_EQ(hit.rigidBody, body);
    // The top of the resting box: its centre at 0.25 plus half its height.
    EXPECT_NEAR(hit.point.y, 0.5f, 0.06f);
}

TEST(Motion, ASleepingBodyStillReportsTheBallThatHitsIt) {
    Harness h(OneStepPerFrame());
    h.LoadSnippet(R"([
      {"name": "Ground", "components": [{"type": "BoxCollider", "_size": [50, 1, 50], "_center": [0, -0.5, 0]}]},
      {"name": "Crate", "transform": {"position": [0, 0.5, 0]},
       "components": [{"type": "BoxCollider"}, {"type": "RigidBody"}, {"type": "PhysRecorder"}]},
      {"name": "Ball", "transform": {"position": [-6, 0.5, 0]},
       "components": [{"type": "SphereCollider", "_radius": 0.1}, {"type": "RigidBody", "_useGravity": false}]}
    ])");
    auto& ball = h.Get<RigidBody>("Ball");
    // Four seconds for the crate to come to rest and fall asleep. The ball has neither gravity nor
    // speed, so it waits at its starting point.
    h.Step(200);
    // Without a sleeping crate the rest would not test what the name promises, so the test stops
    // here.
    ASSERT_TRUE(h.Get<RigidBody>("Crate").IsSleeping());
    // Forgets the crate's contact with the ground, so the count below covers the ball's hit alone.
    h.Get<PhysRecorder>("Crate").reports.clear();
    ball.SetVelocity({30, 0, 0});
    // At 0.6 units a step the ball closes the 5.4-unit gap in nine steps, which leaves time for
    // the crate to be pushed visibly.
    h.Step(30);
    ASSERT_EQ(h.Get<PhysRecorder>("Crate").Count("contact"), 1);
    EXPECT_EQ(h.Get<PhysRecorder>("Crate").First("contact")->other, "Ball");
    EXPECT_GT(h.Get("Crate").GetTransform().Position().x, 0.01f) << "woken and pushed";
}

TEST(Motion, DumpShowsEachBodysStateAndTheWorld) {
    Harness h(OneStepPerFrame());
    h.LoadSnippet(R"([
      {"name": "Faller", "transform": {"position": [0, 10, 0]},
       "components": [{"type": "SphereCollider"}, {"type": "RigidBody", "_constraints": ["FreezePositionX", "FreezeRotationY"]}]},
      {"name": "Lift", "components": [{"type": "BoxCollider"}, {"type": "RigidBody", "_isKinematic": true, "_useGravity": false}]}
    ])");
    // The faller drops a little over one unit from y = 10, so it stays far above the lift and its
    // speed is that of free fall.
    h.Step(25);  // half a second of falling
    nlohmann::json dump = h.Runtime().Dump();
    // Finds the RigidBody fields of a named object in the dump. When nothing matches it returns a
    // null value, which the is_object check below turns into a clear failure.
    auto fieldsOf = [&](const std::string& name) {
        for (const auto& o : dump["objects"])
            if (o["name"] == name)
                for (const auto& c : o["components"])
                    if (c["type"] == "RigidBody") return c["fields"];
        return nlohmann::json();
    };
    nlohmann::json faller = fieldsOf("Faller");
    ASSERT_TRUE(faller.is_object());
    // 25 steps of 0.02 seconds at 9.81 give 4.905 downward. Unlike the position, the velocity
    // carries no integration error under constant gravity.
    EXPECT_NEAR(faller["_velocity"][1].get<float>(), -9.81f * 0.5f, 0.01f);
    EXPECT_EQ(faller["_constraints"], nlohmann::json::array({"FreezePositionX", "FreezeRotationY"}));
    EXPECT_EQ(faller["_isKinematic"], false);
    EXPECT_EQ(faller["_useGravity"], true);
    nlohmann::json lift = fieldsOf("Lift");
    EXPECT_EQ(lift["_isKinematic"], true);
    EXPECT_EQ(lift["_useGravity"], false);
    // The kinematic lift counts as a body just like the falling one.
    EXPECT_EQ(dump["physics"]["bodies"], 2);
    EXPECT_EQ(dump["physics"]["steps"], 25);
    EXPECT_NEAR(dump["physics"]["gravity"][1].get<float>(), -9.81f, 1e-5f);
}

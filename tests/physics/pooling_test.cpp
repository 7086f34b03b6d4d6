// Pooled objects switched off and on again: after their first activation a cycle allocates
// nothing (neither our code nor Bullet), and every cycle still reports its contacts and trigger
// enters and exits, while queries never see what is switched off.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>


#include "physics_test_support.h"
#include "support/allocation_counter.h"

// The counting operator new of this test binary is defined in queries_test.cpp.

using namespace physics_tests;
using testing_support::Harness;
using engine::Collider;
using engine::Physics;
using engine::QueryTriggerInteraction;
using engine::Ray;
using engine::RaycastHit;
using engine::RigidBody;
using engine::Vector3;

namespace {

// Counts what it hears without allocating (the recorder keeps strings).
class Tally : public engine::Component {
    SNOWBOUND_COMPONENT(Tally, engine::Component)
public:
    int contacts = 0, enters = 0, exits = 0;
    void OnCollisionEnter(const engine::Collision&) override { ++contacts; }
    void OnTriggerEnter(Collider&) override { ++enters; }
    void OnTriggerExit(Collider&) override { ++exits; }
};
SNOWBOUND_REGISTER(Tally) {}

// A ball (one collider: no compound), an elf (collider on the root and a head on a child, plus a
// reach trigger riding on it), a kinematic sled, a rock and a zone that are switched off as
// colliders, all over a static ground.
constexpr const char* Pool = R"([
  {"name": "Ground", "components": [{"type": "MeshCollider", "_mesh": {"plane": [40, 40]}}]},
  {"name": "Zone", "components": [{"type": "BoxCollider", "_isTrigger": true, "_size": [3, 2, 3], "_center": [0, 1, 0]},
                                   {"type": "Tally"}]},
  {"name": "Rock", "transform": {"position": [5, 0.5, 0]}, "components": [{"type": "BoxCollider"}, {"type": "Tally"}]},
  {"name": "Ball", "components": [{"type": "SphereCollider", "_radius": 0.2}, {"type": "Tally"},
     {"type": "RigidBody", "_mass": 0.2, "_collisionDetectionMode": "Continuous"}]},
  {"name": "Elf", "components": [{"type": "BoxCollider", "_size": [0.4, 0.8, 0.4]}, {"type": "RigidBody"}, {"type": "Tally"}],
   "children": [{"name": "Head", "transform": {"position": [0, 0.6, 0]}, "components": [{"type": "SphereCollider", "_radius": 0.2}]},
                {"name": "Reach", "components": [{"type": "BoxCollider", "_isTrigger": true, "_size": [11, 3, 2]}]}]},
  {"name": "Sled", "components": [{"type": "BoxCollider", "_size": [1, 0.4, 2]}, {"type": "RigidBody", "_isKinematic": true}]}
])";

struct Pooled {
    Harness& h;
    engine::SceneObject& ball = h.Get("Ball");
    engine::SceneObject& elf = h.Get("Elf");
    engine::SceneObject& sled = h.Get("Sled");
    Collider& rock = h.Get<engine::BoxCollider>("Rock");
    Collider& zone = h.Get<engine::BoxCollider>("Zone");
    Collider& ground = h.Get<engine::MeshCollider>("Ground");
    int queriesSawSwitchedOff = 0;

    // Everything off; the ball was resting in the zone and the elf's reach covered it.
    void Off() {
        ball.SetActive(false);
        elf.SetActive(false);
        sled.SetActive(false);
        rock.SetEnabled(false);
        zone.SetEnabled(false);
        h.Step(2);
        RaycastHit hit;
        for (float x : {0.0f, 5.0f, -5.0f}) {
            bool any = Physics::Raycast(Ray({x, 10, 0}, {0, -1, 0}), hit, 20, engine::LayerMask::Everything(),
                                        QueryTriggerInteraction::Collide);
            queriesSawSwitchedOff += !any || hit.collider != &ground;
        }
        queriesSawSwitchedOff += Physics::CheckBox({5, 0.5f, 0}, {0.3f, 0.3f, 0.3f}, engine::Quaternion(1, 0, 0, 0),
                                                   engine::LayerMask::Everything(), QueryTriggerInteraction::Collide);
    }
    // Back at the spawn points: the ball drops through the zone onto the ground, the elf onto
    // the rock next to it, and the sled slides under a ray.
    void On() {
        rock.SetEnabled(true);
        zone.SetEnabled(true);
        ball.GetTransform().SetPosition({0, 3, 0});
        ball.SetActive(true);
        ball.GetComponent<RigidBody>()->SetVelocity({0, -12, 0});
        elf.GetTransform().SetPosition({5, 1.6f, 0});
        elf.GetTransform().SetRotation(engine::Quaternion(1, 0, 0, 0));
        elf.SetActive(true);
        elf.GetComponent<RigidBody>()->SetVelocity({0, 0, 0});
        elf.GetComponent<RigidBody>()->SetAngularVelocity({0, 0, 0});
        sled.GetTransform().SetPosition({-5, 0.2f, -3});
        sled.SetActive(true);
        auto* sledBody = sled.GetComponent<RigidBody>();
        for (int i = 0; i < 30; ++i) {
            sledBody->MovePosition({-5, 0.2f, -3 + 0.2f * static_cast<float>(i)});
            h.Step();
        }
    }
};

}  // namespace

TEST(Pooling, SwitchingBodiesTriggersAndCollidersOffAndOnAllocatesNothingAfterWarmUp) {
    Harness h(OneStepPerFrame());
    h.LoadSnippet(Pool);
    Pooled p{h};
    auto& ballTally = h.Get<Tally>("Ball");
    auto& zoneTally = h.Get<Tally>("Zone");
    auto& elfTally = h.Get<Tally>("Elf");
    auto& rockTally = h.Get<Tally>("Rock");
    p.Off();
    for (int i = 0; i < 5; ++i) {
        p.On();
        p.Off();
    }
    // Each cycle the ball drops through the zone and the elf's reach (which also covers the zone,
    // the rock and the ground) and lands once; the elf lands on the rock once; switching off
    // ends every overlap.
    struct Expected {
        Tally& tally;
        int contacts, enters;
    } expected[] = {{zoneTally, 0, 2}, {ballTally, 1, 2}, {rockTally, 1, 1}, {elfTally, 1, 8}};
    auto check = [&](int n, const char* when) {
        for (const Expected& e : expected) {
            EXPECT_EQ(e.tally.contacts, e.contacts * n) << e.tally.Object().Name() << " " << when;
            EXPECT_EQ(e.tally.enters, e.enters * n) << e.tally.Object().Name() << " " << when;
            EXPECT_EQ(e.tally.exits, e.enters * n) << e.tally.Object().Name() << " " << when;
        }
        EXPECT_EQ(p.queriesSawSwitchedOff, 0) << when;
        EXPECT_NEAR(h.Get("Elf").GetTransform().Position().y, 1.4f, 0.05f) << "stood on the rock " << when;
    };
    check(5, "warming up");

    const int cycles = 40;
    long ours = 0, bullet = 0;
    {
        BulletAllocations counter;
        long before = testing_support::AllocationCount();
        for (int i = 0; i < cycles; ++i) {
            p.On();
            p.Off();
        }
        ours = testing_support::AllocationCount() - before;
        bullet = counter.Count();
    }
    EXPECT_EQ(ours, 0);
    EXPECT_EQ(bullet, 0);
    check(5 + cycles, "measured");
}

// A pooled body that fell asleep before it was switched off is awake again when it comes back
// somewhere else, and one switched off in flight keeps its velocity.
TEST(Pooling, ABodyComesBackAwakeWithItsVelocity) {
    Harness h(OneStepPerFrame());
    h.LoadSnippet(R"([
      {"name": "Ground", "components": [{"type": "MeshCollider", "_mesh": {"plane": [40, 40]}}]},
      {"name": "Box", "transform": {"position": [0, 0.6, 0]},
       "components": [{"type": "BoxCollider"}, {"type": "RigidBody"}, {"type": "Tally"}]}
    ])");
    auto& box = h.Get("Box");
    auto& body = h.Get<RigidBody>("Box");
    ASSERT_TRUE(h.StepUntil([&] { return body.IsSleeping(); }, 5.0));
    ASSERT_EQ(h.Get<Tally>("Box").contacts, 1);
    box.SetActive(false);
    EXPECT_TRUE(body.IsSleeping()) << "switched off as it was";
    box.GetTransform().SetPosition({3, 4, 0});
    box.SetActive(true);
    h.Step(5);
    EXPECT_FALSE(body.IsSleeping());
    EXPECT_LT(box.GetTransform().Position().y, 3.97f) << "falls from where it was put";
    h.Step(150);
    EXPECT_EQ(h.Get<Tally>("Box").contacts, 2) << "and lands again";
    EXPECT_NEAR(box.GetTransform().Position().y, 0.5f, 0.02f);

    // Thrown sideways, switched off mid-flight for a while, switched on: it flies on.
    box.GetTransform().SetPosition({0, 5, 0});
    h.Step();
    body.SetVelocity({4, 0, 0});
    h.Step();
    box.SetActive(false);
    h.Step(20);
    box.SetActive(true);
    EXPECT_NEAR(body.Velocity().x, 4, 0.05f);
    const float x = box.GetTransform().Position().x;
    h.Step(5);
    EXPECT_NEAR(box.GetTransform().Position().x - x, 4 * 0.1f, 0.03f);
}

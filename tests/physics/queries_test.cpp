// Ray casts and box overlaps: layer masks, trigger handling, the caller's hit buffer, moved
// static colliders, and no allocation once warm.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>


#include "physics_test_support.h"
#include "support/allocation_counter.h"

// Supplies the counter for the whole test binary; pooling_test.cpp reads the same one, so it must
// not be repeated there.
SNOWBOUND_COUNT_ALLOCATIONS()

using namespace physics_tests;
using testing_support::Harness;
using engine::LayerMask;
using engine::Physics;
using engine::QueryTriggerInteraction;
using engine::Ray;
using engine::RaycastHit;
using engine::Vector3;

namespace {

// From the top down: a trigger zone (Default), an elf (Elf), a present (Default), the ground.
constexpr const char* Stack = R"([
  {"name": "Ground", "layer": "Ground", "components": [{"type": "MeshCollider", "_mesh": {"plane": [40, 40]}}]},
  {"name": "Present", "transform": {"position": [0, 1, 0]}, "components": [{"type": "BoxCollider", "_size": [1, 0.5, 1]}]},
  {"name": "Elf", "layer": "Elf", "transform": {"position": [0, 2, 0]}, "components": [{"type": "CapsuleCollider", "_radius": 0.3, "_height": 1}]},
  {"name": "Zone", "transform": {"position": [0, 4, 0]}, "components": [{"type": "BoxCollider", "_isTrigger": true, "_size": [3, 1, 3]}]}
])";

LayerMask Mask(std::initializer_list<std::string_view> names) { return engine::Layers::GetMask(names); }

}  // namespace

// The expected heights are the top faces in Stack: the zone is centred at 4 and 1 high, so 4.5;
// the capsule at 2 is 1 high, so 2.5; the present at 1 is 0.5 high, so 1.25. The ray starts at 10
// and points straight down, which makes each distance 10 minus that height, 5.5 for the zone.
TEST(Raycasts, MaskAndTriggerSettingChooseWhatTheRayStopsAt) {
    Harness h;
    h.LoadSnippet(Stack);
    const Ray down({0, 10, 0}, {0, -1, 0});
    struct Case {
        LayerMask mask;
        QueryTriggerInteraction triggers;
        const char* expected;  // nullptr: no hit
        float y;
    } cases[] = {
        {LayerMask::Everything(), QueryTriggerInteraction::Collide, "Zone", 4.5f},
        {LayerMask::Everything(), QueryTriggerInteraction::UseGlobal, "Zone", 4.5f},  // project: hit
        {LayerMask::Everything(), QueryTriggerInteraction::Ignore, "Elf", 2.5f},
        {Mask({"Ground"}), QueryTriggerInteraction::Collide, "Ground", 0.0f},
        {Mask({"Ground", "Elf"}), QueryTriggerInteraction::Ignore, "Elf", 2.5f},
        {Mask({"Default"}), QueryTriggerInteraction::Ignore, "Present", 1.25f},
        {Mask({"Reindeer"}), QueryTriggerInteraction::Collide, nullptr, 0},
    };
    for (const Case& c : cases) {
        RaycastHit hit;
        bool got = Physics::Raycast(down, hit, 100, c.mask, c.triggers);
        if (!c.expected) {
            EXPECT_FALSE(got);
            continue;
        }
        // Has to stop the test on a miss, because the lines below go through hit.object.
        ASSERT_TRUE(got) << c.expected;
        EXPECT_EQ(hit.object->Name(), c.expected);
        EXPECT_EQ(hit.collider, hit.object->GetComponent<engine::Collider>());
        EXPECT_EQ(hit.rigidBody, nullptr);
        EXPECT_NEAR(hit.point.y, c.y, 1e-3f) << c.expected;
        EXPECT_NEAR(hit.distance, 10 - c.y, 1e-3f) << c.expected;
        EXPECT_NEAR(hit.normal.y, 1, 1e-4f) << c.expected;
    }
    // The global setting turned off: UseGlobal now skips the zone.
    Physics::SetQueriesHitTriggers(false);
    RaycastHit hit;
    // Mask and trigger setting are left to their defaults, and the result depends on the default
    // following the global switch: a ray that still collided with triggers would stop at the zone.
    ASSERT_TRUE(Physics::Raycast(down, hit));
    EXPECT_EQ(hit.object->Name(), "Elf");
    // Too short to reach anything but the zone.
    EXPECT_FALSE(Physics::Raycast(down, hit, 5.4f, LayerMask::Everything(), QueryTriggerInteraction::Collide));
    // The zone's top is 5.5 along the ray, so a length of 5.4 ends just above it and 5.6 just
    // inside.
    EXPECT_TRUE(Physics::Raycast(down, 5.6f, LayerMask::Everything(), QueryTriggerInteraction::Collide));
}

TEST(Raycasts, BufferGetsTheNearestHitsOnePerColliderAndTheCount) {
    Harness h;
    h.LoadSnippet(Stack);
    const Ray down({0, 10, 0}, {0, -1, 0});
    RaycastHit three[3];
    // Four colliders lie under the ray but the buffer holds three, so the ground, being farthest,
    // is the one that must drop out. The count returned is what was written, not what was there.
    int n = Physics::RaycastNonAlloc(down, three, 100, LayerMask::Everything(), QueryTriggerInteraction::Collide);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(three[0].object->Name(), "Zone");
    EXPECT_EQ(three[1].object->Name(), "Elf");
    EXPECT_EQ(three[2].object->Name(), "Present");

    RaycastHit eight[8];
    n = Physics::RaycastNonAlloc(down, eight, 100, LayerMask::Everything(), QueryTriggerInteraction::Ignore);
    ASSERT_EQ(n, 3) << "the zone is left out, every other collider once";
    EXPECT_EQ(eight[0].object->Name(), "Elf");
    EXPECT_EQ(eight[2].object->Name(), "Ground");
    // Strictly rising distances (7.5, 8.75, 10) check the sorting and would also fail if one
    // collider were reported twice at the same point.
    for (int i = 1; i < n; ++i) EXPECT_LT(eight[i - 1].distance, eight[i].distance);

    // The first element still holds the zone from the first call, so finding the ground there
    // shows that the entry was rewritten.
    n = Physics::RaycastNonAlloc(down, std::span<RaycastHit>(three, 1), 100, Mask({"Ground"}));
    ASSERT_EQ(n, 1);
    EXPECT_EQ(three[0].object->Name(), "Ground");
    // Starts above the whole stack and points up, so an empty result must come back as 0.
    EXPECT_EQ(Physics::RaycastNonAlloc(Ray({0, 10, 0}, {0, 1, 0}), three), 0);
}

// A ground tile moved by game code is where the next ray looks for it, without waiting for a
// physics step (the track's conveyor moves a tile and fills it at once).
TEST(Raycasts, SeeStaticCollidersWhereGameCodeJustMovedThem) {
    Harness h;
    h.LoadSnippet(Stack);
    // A shift of 100 is far more than the 40 by 40 plane can span, so the old and new places do
    // not overlap and the two rays below can tell them apart.
    h.Get("Ground").GetTransform().SetPosition({0, 0, -100});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Ray({0, 10, -100}, {0, -1, 0}), hit, 100, Mask({"Ground"})));
    EXPECT_NEAR(hit.point.y, 0, 1e-4f);
    // The other half of the check: the collider must also be gone from its old place, not just
    // present at the new one.
    EXPECT_FALSE(Physics::Raycast(Ray({0, 10, 0}, {0, -1, 0}), hit, 100, Mask({"Ground"})));
    // Scaled with its transform too.
    h.Get("Present").GetTransform().SetLocalScale({1, 4, 1});
    ASSERT_TRUE(Physics::Raycast(Ray({0, 10, 0}, {0, -1, 0}), hit, 100, Mask({"Default"}),
                                 QueryTriggerInteraction::Ignore));
    // Half the present's height is 0.25, scaled by 4 it is 1, and with the centre at 1 the top
    // comes to 2. The elf's top is higher, at 2.5, but the mask leaves it out, and the zone shares
    // the Default layer, so it has to be ignored as a trigger.
    EXPECT_NEAR(hit.point.y, 2.0f, 1e-3f);
}

TEST(Overlaps, BoxTestsFindTheCollidersInsideInCreationOrder) {
    Harness h;
    h.LoadSnippet(Stack);
    engine::Collider* found[4] = {};
    // With half extents of 1 in height the box spans 0.5 to 2.5, which takes in the present and
    // the elf but neither the ground at 0 nor the zone, whose underside is at 3.5. The present
    // comes first because it stands before the elf in the snippet.
    int n = Physics::OverlapBoxNonAlloc({0, 1.5f, 0}, {0.2f, 1, 0.2f}, found, {1, 0, 0, 0},
                                        LayerMask::Everything(), QueryTriggerInteraction::Ignore);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(found[0]->Object().Name(), "Present");
    EXPECT_EQ(found[1]->Object().Name(), "Elf");
    // Only the zone reaches this spot, so the answers here and in the next check depend on the
    // trigger setting alone.
    EXPECT_TRUE(Physics::CheckBox({0, 4, 0}, {0.1f, 0.1f, 0.1f}));
    EXPECT_FALSE(Physics::CheckBox({0, 4, 0}, {0.1f, 0.1f, 0.1f}, {1, 0, 0, 0}, LayerMask::Everything(),
                                   QueryTriggerInteraction::Ignore));
    EXPECT_FALSE(Physics::CheckBox({5, 1, 5}, {0.4f, 0.4f, 0.4f}));
    // Collider bounds, the other way the sled tests the screen edge.
    engine::Bounds b = h.Get<engine::BoxCollider>("Present").WorldBounds();
    // The present is 1 wide, so its side lies at x 0.5, between the two points tested.
    EXPECT_TRUE(b.Contains({0.49f, 1.2f, 0}));
    EXPECT_FALSE(b.Contains({0.51f, 1.2f, 0}));
    EXPECT_NEAR(b.extents.y, 0.25f, 1e-4f);
}

TEST(Raycasts, AllocateNothingOnceWarmAndNeitherDoesTheStep) {
    Harness h(OneStepPerFrame());
    h.LoadSnippet(Stack);
    h.LoadSnippet(R"([{"name": "Faller", "transform": {"position": [5, 3, 5]},
                       "components": [{"type": "SphereCollider"}, {"type": "RigidBody"}]}])",
                  "more.json");
    RaycastHit hits[3];
    RaycastHit one;
    auto work = [&] {
        for (int i = 0; i < 50; ++i) {
            // The offset grows to 0.49, which carries the ray off the elf (radius 0.3) but keeps
            // it over the present and the zone, so the set of hits changes during the loop.
            Physics::RaycastNonAlloc(Ray({0.01f * i, 10, 0}, {0, -1, 0}), hits, 100, LayerMask::Everything(),
                                     QueryTriggerInteraction::Collide);
            // The mask is built from names on every pass, so the name lookup has to be free of
            // allocations as well.
            Physics::Raycast(Ray({0, 10, 0.01f * i}, {0, -1, 0}), one, 100, Mask({"Ground"}));
            Physics::CheckBox({0, 1, 0}, {0.3f, 0.3f, 0.3f});
        }
    };
    h.Step(5);
    // One uncounted run with the same calls lets buffers reach their working size before the
    // measurement.
    work();
    long rays = 0, bulletRays = 0, steps = 0, bulletSteps = 0;
    {
        BulletAllocations counter;
        long before = testing_support::AllocationCount();
        work();
        rays = testing_support::AllocationCount() - before;
        bulletRays = counter.Count();
        h.Step(100);  // the ball lands and rests: steady contact
        // Both counts start afresh here, because the landing in the steps above may allocate for a
        // new contact; only the steady state must not.
        counter.Reset();
        before = testing_support::AllocationCount();
        h.Step(50);
        steps = testing_support::AllocationCount() - before;
        bulletSteps = counter.Count();
    }
    // The checks wait until the block has closed, so they work on saved numbers and whatever the
    // assertions allocate stays out of them.
    EXPECT_EQ(rays, 0);
    EXPECT_EQ(bulletRays, 0);
    EXPECT_EQ(steps, 0) << "50 frames of the whole runtime with a resting body";
    EXPECT_EQ(bulletSteps, 0);
}

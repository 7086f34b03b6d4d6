// After warm-up, spawning, hitting (with the ragdoll) and retiring targets allocate nothing.
#include <gtest/gtest.h>

#include "engine/physics.h"
#include "fight/targets/elf.h"
#include "fight/targets/spawner.h"
#include "fight/throwing/snow_ball.h"
#include "fight_fixture.h"
#include "tests/support/allocation_counter.h"

SNOWBOUND_COUNT_ALLOCATIONS()

using namespace game;

namespace {

// The spawner puts a standing elf at a fixed point every 0.5 s; each is hit by a thrown ball
// and drops a ragdoll that sinks and retires on its own a few seconds later.
// A ball now and then lands on an earlier ragdoll instead: those cycles count too.
// A cycle in which the pool had to make a new copy (its peak use still growing), and the cycle
// after it (the copy's colliders join the physics world at the next step), take that copy's memory
// from scene memory: they allocate nothing either, and are counted apart to show they happened.
struct Measured {
    long allocations = 0;        // in cycles that reused parked copies
    long growthAllocations = 0;  // in cycles that made new copies (and the cycle after)
    int reuseCycles = 0;
    int growthCycles = 0;
    int hits = 0;
};
Measured CycleAllocations(targets_tests::FightWorld& w, int cycles) {
    Measured m;
    auto& list = PlayerTargetContainer::List();
    bool grewBefore = false;
    for (int i = 0; i < cycles; ++i) {
        long before = testing_support::AllocationCount();
        int copiesBefore = ObjectPool::IdGen();
        EXPECT_TRUE(w.H().StepUntil([&] { return !list.empty(); }, 1.0)) << "cycle " << i;
        PlayerTargetBase* elf = list.back();
        w.Throw({0, 2, -8}, elf->GetTransform().Position());
        m.hits += w.H().StepUntil([&] { return elf->IsProcessedRecycled(); }, 1.0);
        bool grew = ObjectPool::IdGen() != copiesBefore;
        const bool growth = grew || grewBefore;
        grewBefore = grew;
        const long n = testing_support::AllocationCount() - before;
        if (growth) {
            m.growthAllocations += n;
            ++m.growthCycles;
            continue;
        }
        m.allocations += n;
        ++m.reuseCycles;
    }
    return m;
}
// One elf at a time walking across the field, a new one every half second.
constexpr const char* kElfLane = R"(, {"name": "Start", "transform": {"position": [-7, 0.5, 0], "rotation": [0, 90, 0]}},
      {"name": "End", "transform": {"position": [7, 0.5, 0]}},
      {"name": "Spawner", "components": [{"type": "ElfSpawner", "_spawnPointStart": {"ref": "Start"},
        "_spawnPointEnd": {"ref": "End"}, "_startRandSpawnTime": 0.5, "_endRandSpawnTime": 0.5,
        "_elfListPrefab": [{"_spawnRate": 1, "_elfPrefab": {"template": "fight/elf"},
                            "_minRandomSpeed": 0, "_maxRandomSpeed": 0}]}]})";

// A place to break on for finding allocations in a debugger.
[[gnu::noinline]] void MeasureStart() { asm volatile(""); }

}  // namespace

TEST(Allocations, SpawnHitRagdollAndRetirementAllocateNothingAfterWarmUp) {
    targets_tests::FightWorld w(kElfLane, 0.02f);
    CycleAllocations(w, 100);  // 50 s: ragdolls, balls, bursts and sound players reach their pool sizes
    int copies = ObjectPool::IdGen();
    MeasureStart();
    Measured m = CycleAllocations(w, 40);
    RecordProperty("new_copies_in_40_cycles", ObjectPool::IdGen() - copies);
    RecordProperty("reuse_cycles", m.reuseCycles);
    RecordProperty("allocations_in_reuse_cycles", static_cast<int>(m.allocations));
    RecordProperty("growth_cycles", m.growthCycles);
    EXPECT_GE(m.hits, 30);
    EXPECT_GE(m.reuseCycles, 30) << "the pools should have reached their size after warm-up";
    EXPECT_EQ(m.allocations, 0);
    EXPECT_EQ(m.growthAllocations, 0) << "in " << m.growthCycles << " cycles that made new copies";
}

// Soon after the start the pools still grow (ragdolls pile up, more balls are in flight): the new
// copies, their bodies, joints and animators come from the memory reserved at scene load.
TEST(Allocations, CopiesMadeWhilePoolsGrowTakeNoHeapAllocation) {
    targets_tests::FightWorld w(kElfLane, 0.02f);
    CycleAllocations(w, 4);  // every kind of copy made once
    const int copies = ObjectPool::IdGen();
    Measured m = CycleAllocations(w, 40);
    RecordProperty("new_copies", ObjectPool::IdGen() - copies);
    EXPECT_GT(ObjectPool::IdGen() - copies, 3) << "the pools should still be growing";
    EXPECT_GT(m.growthCycles, 0);
    EXPECT_EQ(m.allocations + m.growthAllocations, 0) << "in " << m.growthCycles << " cycles that made new copies";
}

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
long CycleAllocations(targets_tests::FightWorld& w, int cycles, int& hits) {
    long total = 0;
    hits = 0;
    auto& list = PlayerTargetContainer::List();
    for (int i = 0; i < cycles; ++i) {
        long before = testing_support::AllocationCount();
        EXPECT_TRUE(w.H().StepUntil([&] { return !list.empty(); }, 1.0)) << "cycle " << i;
        PlayerTargetBase* elf = list.back();
        w.Throw({0, 2, -8}, elf->GetTransform().Position());
        hits += w.H().StepUntil([&] { return elf->IsProcessedRecycled(); }, 1.0);
        total += testing_support::AllocationCount() - before;
    }
    return total;
}

// A place to break on for finding allocations in a debugger.
[[gnu::noinline]] void MeasureStart() { asm volatile(""); }

}  // namespace

// Disabled until the engine's activation path is allocation-free: switching a pooled object on or
// off allocates inside the runtime (Scene::OnActiveChanged) and the physics world
// (World::BodyEnabled gathers colliders into a new vector), and each physics step's write-back
// allocates; about 11 allocations a cycle, none from game code. Run it with
// --gtest_also_run_disabled_tests to measure.
TEST(Allocations, DISABLED_SpawnHitRagdollAndRetirementAllocateNothingAfterWarmUp) {
    targets_tests::FightWorld w(R"(, {"name": "Start", "transform": {"position": [-7, 0.5, 0], "rotation": [0, 90, 0]}},
      {"name": "End", "transform": {"position": [7, 0.5, 0]}},
      {"name": "Spawner", "components": [{"type": "ElfSpawner", "_spawnPointStart": {"ref": "Start"},
        "_spawnPointEnd": {"ref": "End"}, "_startRandSpawnTime": 0.5, "_endRandSpawnTime": 0.5,
        "_elfListPrefab": [{"_spawnRate": 1, "_elfPrefab": {"template": "fight/elf"},
                            "_minRandomSpeed": 0, "_maxRandomSpeed": 0}]}]})",
                                0.02f);
    int hits = 0;
    CycleAllocations(w, 100, hits);  // 50 s: ragdolls, balls, bursts and sound players reach their pool sizes
    int copies = ObjectPool::IdGen();
    MeasureStart();
    long allocations = CycleAllocations(w, 40, hits);
    RecordProperty("new_copies_in_40_cycles", ObjectPool::IdGen() - copies);
    EXPECT_GE(hits, 30);
    RecordProperty("allocations_in_40_cycles", static_cast<int>(allocations));
    EXPECT_EQ(allocations, 0);
}

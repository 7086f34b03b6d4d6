// The sled track's conveyor step: one PlaceNextGround (recycle the passed tile, move it to the
// end of the chain, fill it anew with trees, ice, presents and snowmen) on a warm track, its
// cost per tile and its heap allocations per step; and, for scale in the same run, one riding
// frame of the rider. Deterministic: seed 7, the same track every run.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/random.h"
#include "sled/ground.h"
#include "sled/object_placer.h"
#include "sled/sled.h"
#include "support/allocation_counter.h"
#include "support/harness.h"
#include "tests/sled/sled_fixture.h"

SNOWBOUND_COUNT_ALLOCATIONS()

namespace {

void BM_SledConveyorStep(benchmark::State& state) {
    sled_tests::SledWorld w(sled_tests::SledScene(static_cast<int>(state.range(0))));
    game::ObjectPlacer& placer = w.Placer();
    for (int i = 0; i < 300; ++i) placer.PlaceNextGround();  // pools reach their peaks
    long steps = 0;
    const long before = testing_support::AllocationCount();
    for (auto _ : state) {
        placer.PlaceNextGround();
        ++steps;
    }
    const long allocations = testing_support::AllocationCount() - before;
    long objects = 0;
    for (game::Ground* g : placer.grounds())
        objects += static_cast<long>(g->Pines().size() + g->Collectables().size() + g->SnowMans().size() +
                                     g->IcePatches().size());
    state.counters["allocs_per_step"] = benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(steps));
    state.counters["objects_per_tile"] = static_cast<double>(objects) / static_cast<double>(placer.grounds().size());
    state.SetItemsProcessed(steps);
}
BENCHMARK(BM_SledConveyorStep)->Arg(3)->Arg(6)->Unit(benchmark::kMicrosecond);

// One frame of the headless runtime with the rider riding a cleared track (the step includes
// the ground ray, the easing and the screen-edge test).
void BM_SledRidingFrame(benchmark::State& state) {
    sled_tests::SledWorld w;
    for (int i = 0; i < 3; ++i) w.Tile(i).Recycle();
    game::Sled& rider = w.Rider();  // looked up once: a lookup by path allocates
    testing_support::Harness& h = w.H();
    rider.StartMoving();
    h.StepSeconds(1);
    long frames = 0;
    const long before = testing_support::AllocationCount();
    for (auto _ : state) {
        if (rider.GetTransform().Position().z < -50) {
            state.PauseTiming();
            rider.GetTransform().SetPosition(engine::Vector3(0, 0, -2));
            state.ResumeTiming();
        }
        h.Step();
        ++frames;
    }
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(testing_support::AllocationCount() - before) / static_cast<double>(frames));
}
BENCHMARK(BM_SledRidingFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

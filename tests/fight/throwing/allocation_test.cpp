// After warm-up, a spawn from the pool, a throw, a hit and the retirements that follow (target,
// ball, burst, sound players) make no copies and reach the heap only where the engine does.
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/time.h"
#include "fight/targets/player_target_base.h"
#include "tests/support/allocation_counter.h"
#include "tests/fight/throwing/fight_fixture.h"

SNOWBOUND_COUNT_ALLOCATIONS()

using engine::Vector3;
using testing_support::AllocationCount;
using throwing_tests::Fight;
using throwing_tests::SceneOptions;

namespace {

struct Window {
    long allocations = 0;
    long frames = 0;
    int throws = 0;
    int hits = 0;
};

// One throw every 0.5 s for `seconds`, each at a fresh target taken from the pool.
Window ThrowAtTargets(Fight& f, game::PlayerTargetBase* prefab, double seconds, bool throwing) {
    game::Player& santa = f.Santa();  // looked up before counting: finding by path allocates
    Window run;
    long before = AllocationCount();
    std::int64_t frame0 = engine::Time::FrameCount();
    int cycles = static_cast<int>(seconds / 0.5);
    for (int i = 0; i < cycles; ++i) {
        if (throwing) {
            Vector3 at(static_cast<float>(i % 5) - 2.0f, 0.5f, 9.0f + static_cast<float>(i % 3));
            game::PlayerTargetBase* target = game::ObjectPool::Create(prefab);
            target->GetTransform().SetPosition(at);
            santa.FireSnowBall(at);
            run.throws += santa.canFire() ? 0 : 1;
            f.H().StepSeconds(0.5);
            run.hits += target->IsProcessedRecycled() ? 1 : 0;
        } else {
            f.H().StepSeconds(0.5);
        }
    }
    run.allocations = AllocationCount() - before;
    run.frames = engine::Time::FrameCount() - frame0;
    return run;
}

TEST(Allocations, ThrowHitAndRetirementAllocateNothingAfterWarmUp) {
    SceneOptions o;
    o.coolDown = 0.45f;  // a throw every 0.5 s must never meet the end of the cooldown
    o.startTimeLeft = 1000;  // longer than the run
    Fight f(o);
    f.H().Step();
    auto* prefab = engine::Objects::LoadTemplate("fight/target").GetComponent<game::PlayerTargetBase>();
    ASSERT_NE(prefab, nullptr);

    ThrowAtTargets(f, prefab, 10, true);  // warm-up: every pool and buffer reaches its size
    std::size_t parkedTargets = game::ObjectPool::Parked(prefab).size();
    ASSERT_GT(parkedTargets, 0u) << "targets were hit and retired";
    Window idle = ThrowAtTargets(f, prefab, 60, false);
    int copies = game::ObjectPool::IdGen();
    Window busy = ThrowAtTargets(f, prefab, 60, true);
    std::printf("60 s idle: %ld allocations over %ld frames (%.3f per frame)\n", idle.allocations,
                idle.frames, static_cast<double>(idle.allocations) / static_cast<double>(idle.frames));
    std::printf("60 s with a throw and a hit every 0.5 s: %ld allocations over %ld frames (%.3f per frame), "
                "%d throws, %d hits\n",
                busy.allocations, busy.frames,
                static_cast<double>(busy.allocations) / static_cast<double>(busy.frames), busy.throws, busy.hits);
    EXPECT_EQ(busy.throws, 120);
    EXPECT_EQ(busy.hits, 120);
    EXPECT_EQ(game::ObjectPool::IdGen(), copies) << "every spawn after warm-up is a reuse";
    // After warm-up, a minute of throws, hits and retirements allocates nothing at all.
    EXPECT_EQ(busy.allocations, 0);
}

}  // namespace

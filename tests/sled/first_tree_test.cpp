// A gentle start: whatever the seed, the first trees of a run stand about three seconds of riding
// ahead of the rider (the placer's start offset is scene data, tuned for it).
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "engine/scene.h"
#include "engine/time.h"
#include "sled/ground.h"
#include "sled/sled.h"
#include "tests/support/harness.h"

namespace {

using testing_support::Harness;
using testing_support::HarnessOptions;

TEST(SledStart, TheFirstTreesAreAboutThreeSecondsOfRidingAhead) {
    for (std::uint64_t seed : {1u, 2u, 3u, 4u, 5u}) {
        Harness h(HarnessOptions{.seed = seed});
        h.LoadScene("sled");
        h.Step(2);
        auto& sled = h.Get<game::Sled>("Sled");
        ASSERT_TRUE(sled.HasStartedMoving());
        const float startZ = sled.GetTransform().Position().z;
        std::vector<game::Ground*> grounds;
        engine::Objects::FindObjectsOfType(grounds);
        float firstTreeZ = -1e9f;
        for (game::Ground* g : grounds)
            for (engine::SceneObject* tree : g->Pines())
                if (tree->ActiveInHierarchy() && tree->GetTransform().Position().z < startZ)
                    firstTreeZ = std::max(firstTreeZ, tree->GetTransform().Position().z);
        ASSERT_GT(firstTreeZ, -1e8f) << "seed " << seed;
        const double began = engine::Time::GameTime();
        // A player who has read the hint taps now and then, which keeps the rider off the edges.
        double nextTap = began + 0.7;
        ASSERT_TRUE(h.StepUntil(
            [&] {
                if (engine::Time::GameTime() >= nextTap) {
                    h.Click(640, 400);
                    nextTap += 0.7;
                }
                // Riding into that first tree reaches it too (the crash comes a body's length early).
                const float z = sled.GetTransform().Position().z;
                return z <= firstTreeZ || (sled.IsRagdollUsed() && z <= firstTreeZ + 3);
            },
            10))
            << "seed " << seed << ": the rider never reached the first trees (at x "
            << sled.GetTransform().Position().x << ", z " << sled.GetTransform().Position().z << ", "
            << (engine::Time::GameTime() - began) << " s)";
        const double seconds = engine::Time::GameTime() - began;
        std::printf("seed %llu: first tree %.1f ahead, reached after %.2f s\n", static_cast<unsigned long long>(seed),
                    startZ - firstTreeZ, seconds);
        EXPECT_GT(seconds, 2.5) << "seed " << seed;
        EXPECT_LT(seconds, 4.0) << "seed " << seed;
    }
}

}  // namespace

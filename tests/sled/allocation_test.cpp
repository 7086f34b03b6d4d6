// After warm-up, the conveyor step (recycle a tile, move it, fill it anew) and the riding
// rider's frames allocate nothing.
#include <gtest/gtest.h>

#include "engine/random.h"
#include "sled/ground.h"
#include "sled/object_placer.h"
#include "sled/sled.h"
#include "sled_fixture.h"
#include "tests/support/allocation_counter.h"

SNOWBOUND_COUNT_ALLOCATIONS()

namespace sled_tests {
namespace {

std::size_t Stock(const game::Ground& t) {
    return t.Pines().size() + t.PinesPool().size() + t.Collectables().size() + t.CollectablesPool().size() +
           t.SnowMans().size() + t.SnowMansPool().size() + t.IcePatches().size() + t.IcePatchesPool().size();
}

// Looked up once: a lookup by path allocates.
struct Track {
    game::ObjectPlacer* placer;
    game::Ground* tiles[3];
    explicit Track(SledWorld& w) : placer(&w.Placer()), tiles{&w.Tile(0), &w.Tile(1), &w.Tile(2)} {}
    std::size_t Stock() const { return sled_tests::Stock(*tiles[0]) + sled_tests::Stock(*tiles[1]) + sled_tests::Stock(*tiles[2]); }
};

TEST(Allocations, ConveyorStepsAllocateNothingOncePoolsHoldEnough) {
    SledWorld w;
    Track t(w);
    for (int i = 0; i < 200; ++i) t.placer->PlaceNextGround();  // the tiles' stocks reach their peaks
    long allocations = 0;
    int counted = 0, grew = 0;
    for (int i = 0; i < 100; ++i) {
        const std::size_t stock = t.Stock();
        const long before = testing_support::AllocationCount();
        t.placer->PlaceNextGround();
        const long after = testing_support::AllocationCount();
        if (t.Stock() != stock) {
            ++grew;  // a tile needed one more object than ever before: a new copy is made
            continue;
        }
        allocations += after - before;
        ++counted;
    }
    RecordProperty("steps_counted", counted);
    RecordProperty("steps_with_new_copies", grew);
    EXPECT_GE(counted, 90);
    EXPECT_EQ(allocations, 0);
}

TEST(Allocations, RidingFramesAllocateNothing) {
    SledWorld w;
    for (int i = 0; i < 3; ++i) w.Tile(i).Recycle();
    game::Sled& rider = w.Rider();
    rider.StartMoving();
    w.H().StepSeconds(2);
    const float z = rider.GetTransform().Position().z;
    const long before = testing_support::AllocationCount();
    w.H().Step(100);
    const long allocations = testing_support::AllocationCount() - before;
    EXPECT_TRUE(rider.enableMovement());
    EXPECT_FALSE(rider.IsRagdollUsed());
    EXPECT_LT(rider.GetTransform().Position().z, z - 5);  // it rode on
    EXPECT_EQ(allocations, 0);
}

}  // namespace
}  // namespace sled_tests

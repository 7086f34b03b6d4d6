// A paused fight (overlay up, sounds held, the world standing still) reaches the heap not at all.
#include <gtest/gtest.h>

#include "engine/input.h"
#include "engine/time.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/harness.h"

SNOWBOUND_COUNT_ALLOCATIONS()

namespace {

TEST(PausedFrames, DoNotAllocate) {
    testing_support::Harness h;
    h.LoadScene("snowfight");
    h.StepSeconds(3);
    h.PressKey(engine::Key::P);
    h.StepSeconds(1);
    ASSERT_TRUE(engine::Time::Paused());
    const long before = testing_support::AllocationCount();
    h.StepSeconds(5);
    EXPECT_EQ(testing_support::AllocationCount() - before, 0);
}

}  // namespace

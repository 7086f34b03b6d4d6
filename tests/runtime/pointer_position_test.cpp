// Where the player last pointed: the latest touch or mouse event's position, kept after release.
#include <gtest/gtest.h>

#include "engine/input.h"

namespace {

TEST(PointerPosition, FollowsTheLatestTouchOrMouseEventAndStaysAfterRelease) {
    engine::InputState s;
    EXPECT_EQ(s.PointerPosition(), engine::Vector2(0, 0));
    s.TouchDown(0, {100, 50});
    s.BeginFrame();
    EXPECT_EQ(s.PointerPosition(), engine::Vector2(100, 50));
    s.TouchMove(0, {120, 60});
    s.BeginFrame();
    EXPECT_EQ(s.PointerPosition(), engine::Vector2(120, 60));
    s.TouchUp(0, {130, 70});
    s.BeginFrame();
    s.BeginFrame();
    EXPECT_EQ(s.PointerPosition(), engine::Vector2(130, 70));  // lifted: the last place stays
    EXPECT_EQ(s.MousePosition(), engine::Vector2(0, 0));        // touches leave the mouse alone
    s.MouseMove({5, 6});
    s.KeyDown(engine::Key::Space);
    s.BeginFrame();
    EXPECT_EQ(s.PointerPosition(), engine::Vector2(5, 6));
    // A tap down and up within one frame ends at the lifting point.
    s.TouchDown(1, {300, 200});
    s.TouchUp(1, {310, 210});
    s.BeginFrame();
    s.BeginFrame();
    EXPECT_EQ(s.PointerPosition(), engine::Vector2(310, 210));
}

}  // namespace

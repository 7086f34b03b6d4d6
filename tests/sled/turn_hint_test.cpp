// The first ride of a launch teaches the one control: the hint is up from the start of the ride,
// its hand on the side a tap sends the rider to, until the second turn; later rides know.
#include <gtest/gtest.h>

#include "engine/scene.h"
#include "engine/ui.h"
#include "sled/sled.h"
#include "sled/sled_turn_hint.h"
#include "tests/support/harness.h"

namespace {

using testing_support::Harness;

TEST(SledTurnHint, TheFirstRideShowsItUntilTheSecondTurnAndLaterRidesDoNot) {
    game::SledTurnHint::SetShown(false);
    Harness h;
    h.LoadScene("sled");
    h.Step(2);
    auto& sled = h.Get<game::Sled>("Sled");
    ASSERT_TRUE(sled.HasStartedMoving()) << "a later sled game of the launch rides at once";
    engine::SceneObject& sign = h.Get("UI/TurnHint/Sign");
    auto& hand = h.Get<engine::ui::RectTransform>("UI/TurnHint/Sign/Hand");
    EXPECT_TRUE(sign.ActiveInHierarchy());
    for (int turn = 1; turn <= 2; ++turn) {
        // The hand is on the side opposite the heading: where a tap would turn the rider.
        EXPECT_EQ(hand.AnchoredPosition().x > 0, sled.turnLeft()) << "before turn " << turn;
        h.StepSeconds(0.3);
        const bool before = sled.turnLeft();
        h.Click(640, 400);
        h.Step(2);
        ASSERT_NE(sled.turnLeft(), before) << "turn " << turn << " " << sled.EnableControl();
        if (turn == 1) {
            EXPECT_TRUE(sign.ActiveInHierarchy()) << "one turn is not yet the lesson";
        }
    }
    EXPECT_FALSE(sign.ActiveInHierarchy());
    h.LoadScene("sled");
    h.Step(2);
    EXPECT_FALSE(h.Get("UI/TurnHint/Sign").ActiveInHierarchy()) << "the next ride knows";
}

}  // namespace

// An upright phone gives the fight's HUD the empty sky: bigger panels, the pause control moved
// clear of them; a landscape window keeps the designed layout.
#include <gtest/gtest.h>

#include "engine/ui.h"
#include "tests/support/harness.h"

namespace {

using testing_support::Harness;
using testing_support::HarnessOptions;

TEST(PortraitScale, AnUprightWindowGrowsTheFightHudAndMovesThePauseControlClear) {
    struct Case {
        int width, height;
        float scale;
        float pauseY;
    };
    for (const Case c : {Case{1280, 720, 1.0f, -146}, Case{720, 1280, 1.8f, -236}, Case{1080, 1920, 1.8f, -236}}) {
        Harness h(HarnessOptions{.screenWidth = c.width, .screenHeight = c.height});
        h.LoadScene("snowfight");
        h.Step(2);
        for (const char* panel : {"UI/ClockPanel", "UI/ScorePanel", "UI/Combo"})
            EXPECT_FLOAT_EQ(h.Get(panel).GetTransform().LocalScale().x, c.scale) << panel << " " << c.width;
        EXPECT_FLOAT_EQ(h.Get<engine::ui::RectTransform>("Pause/Control").AnchoredPosition().y, c.pauseY) << c.width;
        // The clock panel's lower edge stays above the pause control's upper edge.
        const auto clock = h.Get<engine::ui::RectTransform>("UI/ClockPanel").ScreenRect();
        const auto pause = h.Get<engine::ui::RectTransform>("Pause/Control").ScreenRect();
        EXPECT_GT(clock.y, pause.y + pause.height) << c.width;
    }
}

}  // namespace

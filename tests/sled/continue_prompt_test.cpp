// The real sled scene's continue offer as a player meets it: one prompt at a time, and the one
// the taps so far call for, even when the player is still tapping as the offer slides in.
#include <gtest/gtest.h>

#include "core/ui_score_total.h"
#include "sled/continue_manager.h"
#include "sled/sled.h"
#include "sled/sled_score.h"
#include "tests/support/harness.h"

namespace {

using testing_support::Harness;
using testing_support::HarnessOptions;

TEST(SledContinuePrompt, OnePromptAtATimeTheOneTheTapsCallFor) {
    struct Case {
        const char* name;
        double tapAfterOffer;  // seconds after the offer opened; < 0: no tap
        bool advertPrompt;     // "Watch an advert to ride on" with its countdown, else "Tap CONTINUE"
    };
    const Case cases[] = {
        {"left alone", -1, true},
        {"tapped as the panel slides in", 0.1, false},
        {"tapped after the prompt came", 1.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(HarnessOptions{.frameTime = 1.0f / 60, .seed = 3});
        h.LoadScene("sled");
        h.Step(3);
        auto& rider = h.Get<game::Sled>("Sled");
        h.Get<game::SledScore>("Sled")._totalScore->SetScore(5);
        // Untouched, the rider runs into the edge of the screen.
        ASSERT_TRUE(h.StepUntil([&] { return rider.IsRagdollUsed() && rider.IsCountingDown(); }, 30));
        if (c.tapAfterOffer >= 0) {
            h.StepSeconds(c.tapAfterOffer);
            h.Click(640, 360);
        }
        h.StepSeconds(1.2);  // past the panel's show animation
        ASSERT_TRUE(rider.IsCountingDown());
        const bool advert = h.Get("UI/Continue/Panel/TapPrompt").ActiveInHierarchy();
        const bool tapToStart = h.Get("UI/Continue/Panel/TapToStart").ActiveInHierarchy();
        EXPECT_NE(advert, tapToStart) << "exactly one prompt";
        EXPECT_EQ(advert, c.advertPrompt);
        EXPECT_EQ(h.Get("UI/Continue/Panel/TapCountdown").ActiveInHierarchy(), advert)
            << "the small countdown belongs to the advert prompt";
    }
}

}  // namespace

// The continue offer is heard counting down: a tick as it opens and one at every further second,
// none once it is over.
#include <gtest/gtest.h>

#include <string>

#include "sled/tap_screen_to_continue.h"
#include "tests/support/harness.h"

namespace {

using testing_support::Harness;

bool Ticking(Harness& h) {
    const auto dump = h.Runtime().Dump();
    for (const auto& v : dump["audio"]["playing"])
        if (v["clip"] == "tick") return true;
    return false;
}

TEST(ContinueTicks, TheOfferTicksOnceASecondWhileItCounts) {
    Harness h;
    h.LoadSnippet(R"([
        {"template": "shell/game_audio", "name": "Audio", "components": [{"type": "GameAudio", "_music": ""}]},
        {"name": "UI", "components": [{"type": "Canvas"}], "children": [
            {"name": "Countdown", "active": false,
             "components": [{"type": "RectTransform"}, {"type": "Image"}, {"type": "TapScreenToContinue"}]}]}
    ])");
    h.Step();
    auto& countdown = h.Get<game::TapScreenToContinue>("UI/Countdown");
    countdown.Show(2.5f);
    // Each tick starts once: at 0, 1 and 2 s of the 2.5 s offer.
    std::string starts;
    bool was = false;
    for (int frame = 0; frame < 4 * 60; ++frame) {
        h.Step();
        const bool now = Ticking(h);
        if (now && !was) starts += std::to_string(frame / 60);
        was = now;
    }
    EXPECT_EQ(starts, "012");
}

}  // namespace

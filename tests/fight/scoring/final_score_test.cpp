// The final score against the stored best, and the top-score display.
#include <gtest/gtest.h>

#include "core/save_prefs.h"
#include "fight/scoring/final_score.h"
#include "tests/fight/scoring/fight_ui.h"

namespace {

using scoring_tests::Fight;

// The rows pin the comparison at its edges: 12 against a stored 12 is no new best, 13 is, and a
// lower score leaves the stored 20 alone.
TEST(FinalScore, ANewBestIsShownAndStoredOnlyWhenStrictlyAboveTheStoredOne) {
    struct Case {
        int stored, final;
        bool newBest;
        int storedAfter;
        const char* plus;   // "" when hidden
        const char* minus;  // "" when hidden
    } cases[] = {
        {0, 12, true, 12, "12", ""},
        {12, 12, false, 12, "12", ""},
        {12, 13, true, 13, "13", ""},
        {20, 13, false, 20, "13", ""},
        {0, 0, false, 0, "0", ""},
        {0, -3, false, 0, "", "-3"},
        {0, 12345, true, 12345, "12345", ""},  // plain digits, no separators
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " then " << c.final);
        Fight f;
        // Written anew for each case, so that the 20 of one row cannot decide the result of the
        // next.
        game::SavePrefs::SetSnowFightHighScore(c.stored);
        f.Total().SetScore(c.final);
        // The panel is hidden in the scene, so the test switches it on itself before asking for
        // the display.
        f.h->Get("Canvas/Final").SetActive(true);
        f.h->Get<game::FinalScore>("Canvas/Final").DisplayFinalScore();
        EXPECT_EQ(f.h->Get("Canvas/Final/NewBest").ActiveSelf(), c.newBest);
        EXPECT_EQ(game::SavePrefs::SnowFightHighScore(), c.storedAfter);
        EXPECT_TRUE(f.h->Get("Canvas/Final/Menu").ActiveSelf());
        // Only one of the two labels shows, chosen by the sign: 0 goes to Plus, -3 to Minus. The
        // text of the hidden label is left unchecked.
        for (auto [path, text] : {std::pair{"Canvas/Final/Plus", c.plus}, std::pair{"Canvas/Final/Minus", c.minus}}) {
            EXPECT_EQ(f.h->Get(path).ActiveSelf(), *text != 0) << path;
            if (*text) {
                EXPECT_EQ(f.Text(path).GetText(), text);
            }
        }
    }
}

// Each round has its own harness, destroyed at the end of the loop body, so only what reached the
// shared data folder can carry the 250 over.
TEST(FinalScore, TheBestScoreSurvivesARestart) {
    testing_support::TempDir data;
    for (int round = 0; round < 2; ++round) {
        testing_support::HarnessOptions o;
        o.dataDir = data.Path();
        testing_support::Harness h(o);
        auto scene = scoring_tests::FightScene();
        // The display joins only in the second round, so it loads when the best score is already
        // stored.
        if (round == 1)
            scene.push_back({{"name", "Best"},
                             {"components", {scoring_tests::Label(""), {{"type", "TopScore"}, {"_totalScore", scoring_tests::Ref("Best")}}}}});
        h.LoadSnippet(scene.dump());
        h.Step();
        if (round == 0) {
            h.Get<game::UIScoreTotal>("Canvas/Total").SetScore(250);
            h.Get("Canvas/Final").SetActive(true);
            h.Get<game::FinalScore>("Canvas/Final").DisplayFinalScore();
        } else {
            EXPECT_TRUE(h.Get("Best").ActiveSelf());
            EXPECT_EQ(h.Get<engine::ui::Text>("Best").GetText(), "250");
        }
    }
}

// The display refers to the object it sits on, so hiding its text hides itself. The untouched "x"
// shows that no "0" was written before hiding.
TEST(TopScore, HidesItselfWhileNothingIsStored) {
    testing_support::Harness h;
    h.LoadSnippet(R"([{"name": "Best", "components": [{"type": "Text", "_text": "x"},
        {"type": "TopScore", "_totalScore": {"ref": "Best"}}]}])");
    h.Step();
    EXPECT_FALSE(h.Get("Best").ActiveSelf());
    EXPECT_EQ(h.Get<engine::ui::Text>("Best").GetText(), "x");
}

}  // namespace

// The menu's records as a player meets them: a tap on the best-scores card opens the tables with
// places, scores and days; the stats panel; the way into today's slope with the day's best (and
// yesterday's gone); and the settings' reset taking tables, stats and the day's ride along.
#include <algorithm>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/daily_slope.h"
#include "core/lifetime_stats.h"
#include "core/score_table.h"
#include "engine/calendar.h"
#include "engine/scene.h"
#include "engine/settings.h"
#include "engine/ui.h"
#include "shell/score_tables_panel.h"
#include "tests/support/harness.h"

namespace {

using game::ScoreTable;
using testing_support::Harness;
using testing_support::HarnessOptions;
using testing_support::TempDir;
namespace modes = game::score_modes;

// Pins the calendar to a date written as yyyymmdd, so 20270102 is 2 January 2027, for as long as
// the guard lives. The destructor passes 0 and does not put back an earlier date, so two guards
// must not overlap: the end of the inner one would also undo the outer one.
struct FixedDay {
    explicit FixedDay(std::int32_t date) { engine::Calendar::FixToday(date); }
    ~FixedDay() { engine::Calendar::FixToday(0); }
};

// Each call starts a new runtime on the given folder, so a second call sees what an earlier one
// stored there. The wait matters because a press on the world during the opening is not taken.
std::unique_ptr<Harness> Menu(const std::string& dataDir) {
    HarnessOptions o;
    o.dataDir = dataDir;
    auto h = std::make_unique<Harness>(o);
    h->Runtime().LoadSceneNow(0);
    h->StepSeconds(3);  // past the opening
    return h;
}

// The centre is worked out at the moment of the call, so the control has to be laid out on screen
// already. The three steps let the press take effect before the caller looks at the result.
void ClickOn(Harness& h, const char* path) {
    const engine::Vector2 p = h.Get<engine::ui::RectTransform>(path).ScreenRect().Center();
    h.Click(p.x, p.y);
    h.Step(3);
}
std::string Label(Harness& h, const std::string& path) { return h.Get<engine::ui::Text>(path).GetText(); }

// Two rows are laid out for three places. The missing third gives a dash as its score but an empty
// line as its day, which is why the dates end in a line break; date 0 in the second row gives the
// dash there.
TEST(Records, EmptyPlacesShowADashAndABestFromBeforeTheTablesHasNoDay) {
    const auto column = game::ScoreTablesPanel::Layout({{148, 20261230}, {96, 0}}, 3);
    EXPECT_EQ(column.places, "1st\n2nd\n3rd");
    EXPECT_EQ(column.scores, "148\n96\n-");
    EXPECT_EQ(column.dates, "30 Dec 2026\n-\n");
}

TEST(Records, TheCardOpensTheTablesAndTheStatsAndTodaysEntryShowWhatIsStored) {
    TempDir data;
    {
        // The seeding runtime ends with this block, before the menu opens the same folder, so what
        // the menu shows has come from storage.
        Harness seed([&] { HarnessOptions o; o.dataDir = data.Path(); return o; }());
        {
            // This guard needs its own scope: it must be gone before the next day is pinned below.
            FixedDay day(20270101);
            ScoreTable::Record(modes::SnowFight, 120, 3);
            ScoreTable::Record(modes::Daily, 55, 3);  // yesterday's slope
        }
        FixedDay day(20270102);
        ScoreTable::Record(modes::SnowFight, 80, 3);
        ScoreTable::Record(modes::Sled, 14, 3);
        game::LifetimeStats::Add(game::LifetimeStats::Counter::PresentsCollected, 31);
        game::LifetimeStats::Offer(game::LifetimeStats::Counter::LongestRideSeconds, 42);
        game::LifetimeStats::EndGame(modes::Sled);
    }
    // Pinned again because the earlier guard ended with the block, and before the menu loads, so
    // that its first texts already use this day.
    FixedDay day(20270102);
    auto h = Menu(data.Path());
    EXPECT_EQ(Label(*h, "Records/Daily/Best"), "No ride yet today");  // yesterday's best is gone

    ASSERT_FALSE(h->Get("Score Tables/Panel").ActiveInHierarchy());
    ClickOn(*h, "Menu UI/Scores");
    ASSERT_TRUE(h->Get("Score Tables/Panel").ActiveInHierarchy());
    const std::string box = "Score Tables/Panel/Box/";
    EXPECT_EQ(Label(*h, box + "Fight/Scores"), "120\n80\n-");
    // Rows follow the score and not the day: 120 from 1 January stands above 80 from 2 January.
    EXPECT_EQ(Label(*h, box + "Fight/Dates"), "1 Jan 2027\n2 Jan 2027\n");
    EXPECT_EQ(Label(*h, box + "Sled/Scores"), "14\n-\n-");
    EXPECT_EQ(Label(*h, box + "Daily/Scores"), "-\n-\n-");
    ClickOn(*h, "Score Tables/Panel/Box/Done");
    EXPECT_FALSE(h->Get("Score Tables/Panel").ActiveInHierarchy());

    ClickOn(*h, "Records/StatsButton");
    ASSERT_TRUE(h->Get("Stats/Panel").ActiveInHierarchy());
    // The seeded values are the 1 for the sled game that ended, the 31 presents and the 42
    // seconds; the other seven figures were never touched and read 0.
    EXPECT_EQ(Label(*h, "Stats/Panel/Box/Values"), "0\n1\n0\n31\n0\n0\n0\n0\n42 s\n0");
    const std::string labels = Label(*h, "Stats/Panel/Box/Labels");
    // Ten figures are separated by nine line breaks, so the labels need nine as well to stay level
    // with them.
    EXPECT_EQ(std::count(labels.begin(), labels.end(), '\n'), 9);  // a label for every figure
    ClickOn(*h, "Stats/Panel/Box/Done");

    ClickOn(*h, "Records/Daily");
    h->Step(2);
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), game::DailySlope::SceneName);
}

// Both panels are tried in one running menu, so the second round also depends on the first panel
// having really closed.
TEST(Records, TheBackKeyClosesTheTablesAndTheStatsInsteadOfQuitting) {
    TempDir data;
    auto h = Menu(data.Path());
    const struct {
        const char* open;
        const char* panel;
    } panels[] = {{"Menu UI/Scores", "Score Tables/Panel"}, {"Records/StatsButton", "Stats/Panel"}};
    for (const auto& p : panels) {
        SCOPED_TRACE(p.panel);
        ClickOn(*h, p.open);
        ASSERT_TRUE(h->Get(p.panel).ActiveInHierarchy());
        h->PressKey(engine::Key::Escape);
        h->Step(2);
        EXPECT_FALSE(h->Get(p.panel).ActiveInHierarchy());
        EXPECT_FALSE(h->Runtime().QuitRequested());
    }
}

TEST(Records, TheResetTakesTheTablesTheStatsAndTheDaysRideAlong) {
    TempDir data;
    // Declared before the harness and so destroyed after it: the day stays pinned until the
    // runtime has shut down.
    FixedDay day(20270102);
    auto h = Menu(data.Path());
    ScoreTable::Record(modes::SnowFight, 120, 3);
    ScoreTable::Record(modes::SnowFight, 80, 3);
    ScoreTable::Record(modes::Daily, 9, 3);
    // Any bytes will do, since the test asks just whether the blob is still there.
    const std::uint8_t ride[] = {1, 2, 3};
    engine::Settings::SetBlob(game::DailySlope::GhostKey, ride);
    game::LifetimeStats::Add(game::LifetimeStats::Counter::ElvesHit, 4);
    game::LifetimeStats::EndGame(modes::SnowFight);

    ClickOn(*h, "Settings/Open");
    ClickOn(*h, "Settings/Panel/Box/Reset");
    ClickOn(*h, "Settings/Panel/Box/Confirm/Yes");
    for (const game::ScoreMode* mode : {&modes::SnowFight, &modes::Sled, &modes::Daily})
        EXPECT_TRUE(ScoreTable::Read(*mode).empty()) << mode->bestKey;
    EXPECT_EQ(engine::Settings::GetInt("SnowFightHighScore"), 0);
    // Reading 0 would not be enough here; the key itself has to be gone, or a lower place could
    // outlive the reset.
    EXPECT_FALSE(engine::Settings::HasKey("SnowFightHighScore.2"));
    EXPECT_EQ(engine::Settings::GetBlob(game::DailySlope::GhostKey), nullptr);
    EXPECT_EQ(game::LifetimeStats::Value(game::LifetimeStats::Counter::ElvesHit), 0);
    EXPECT_EQ(game::LifetimeStats::GamesPlayed(modes::SnowFight), 0);
}

// The scores are recorded while the first menu is already open, so a second launch is needed for
// the card to start out with 700 and 30. After that nothing is reloaded: the texts must change in
// the running menu.
TEST(Records, TheResetClearsTheBestsTheCardShowedAtOnce) {
    TempDir data;
    {
        auto h = Menu(data.Path());
        ScoreTable::Record(modes::SnowFight, 700, 3);
        ScoreTable::Record(modes::Sled, 30, 3);
    }
    auto h = Menu(data.Path());
    auto card = [&](const char* path) { return h->Get<engine::ui::Text>(path).GetText(); };
    ASSERT_EQ(card("Menu UI/Scores/FightBest"), "700");
    ASSERT_EQ(card("Menu UI/Scores/SledBest"), "30");
    ClickOn(*h, "Settings/Open");
    ClickOn(*h, "Settings/Panel/Box/Reset");
    ClickOn(*h, "Settings/Panel/Box/Confirm/Yes");
    EXPECT_EQ(card("Menu UI/Scores/FightBest"), "0");
    EXPECT_EQ(card("Menu UI/Scores/SledBest"), "0");
}

}  // namespace

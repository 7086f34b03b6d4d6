// The tables of best scores: where a result lands against what is stored, the dates, a store from
// before the tables, today's table forgetting other days, a continued run replacing its own
// entry, and the stats that are stored only when a game ends.
#include <gtest/gtest.h>

#include <vector>

#include "core/lifetime_stats.h"
#include "core/score_table.h"
#include "engine/calendar.h"
#include "engine/settings.h"
#include "tests/support/harness.h"

using game::LifetimeStats;
using game::ScoreTable;
namespace modes = game::score_modes;
using testing_support::Harness;
using testing_support::HarnessOptions;
using testing_support::TempDir;

namespace {

constexpr std::int32_t Today = 20270102;
constexpr std::int32_t Yesterday = 20270101;

HarnessOptions InDataDir(const TempDir& dir) {
    HarnessOptions o;
    o.dataDir = dir.Path();
    return o;
}

struct FixedDay {
    explicit FixedDay(std::int32_t date) { engine::Calendar::FixToday(date); }
    ~FixedDay() { engine::Calendar::FixToday(0); }
};

std::vector<std::int32_t> Scores(const game::ScoreMode& mode) {
    std::vector<std::int32_t> out;
    for (const ScoreTable::Entry& e : ScoreTable::Read(mode)) out.push_back(e.score);
    return out;
}

// Stores entries dated the day before, as earlier games would have left them.
void Seed(const game::ScoreMode& mode, const std::vector<std::int32_t>& scores) {
    FixedDay day(Yesterday);
    for (std::int32_t s : scores) ScoreTable::Record(mode, s, 3);
    ASSERT_EQ(Scores(mode), scores);
}

TEST(ScoreTable, AResultLandsWhereItBeatsTheStoredEntries) {
    struct Case {
        const char* what;
        std::vector<std::int32_t> stored;
        std::int32_t result;
        int place;
        std::vector<std::int32_t> after;
    };
    const Case cases[] = {
        {"empty table", {}, 12, 1, {12}},
        {"above all", {100, 50, 30}, 120, 1, {120, 100, 50}},
        {"equal to the best: below it", {100, 50, 30}, 100, 2, {100, 100, 50}},
        {"between", {100, 50, 30}, 70, 2, {100, 70, 50}},
        {"equal to the second", {100, 50, 30}, 50, 3, {100, 50, 50}},
        {"equal to the last of a full table", {100, 50, 30}, 30, 0, {100, 50, 30}},
        {"below a full table", {100, 50, 30}, 10, 0, {100, 50, 30}},
        {"below a table with room", {100}, 10, 2, {100, 10}},
        {"zero is never entered", {}, 0, 0, {}},
        {"negative is never entered", {100}, -3, 0, {100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        Seed(modes::SnowFight, c.stored);
        FixedDay day(Today);
        EXPECT_EQ(ScoreTable::Record(modes::SnowFight, c.result, 3), c.place);
        EXPECT_EQ(Scores(modes::SnowFight), c.after);
        // The best key is the table's top, as the menu and the panels have always read it.
        EXPECT_EQ(engine::Settings::GetInt("SnowFightHighScore"), c.after.empty() ? 0 : c.after[0]);
        // The new entry carries today's date, the older ones theirs.
        if (c.place > 0) {
            EXPECT_EQ(ScoreTable::Read(modes::SnowFight)[static_cast<std::size_t>(c.place - 1)].date, Today);
            EXPECT_EQ(ScoreTable::Read(modes::SnowFight).back().date, c.place == static_cast<int>(c.after.size()) ? Today : Yesterday);
        }
        // The other mode's table is its own.
        EXPECT_TRUE(Scores(modes::Sled).empty());
    }
}

TEST(ScoreTable, AStoreFromBeforeTheTablesOpensWithItsBestsOnTop) {
    TempDir data;
    {
        Harness h(InDataDir(data));
        engine::Settings::SetInt("SnowFightHighScore", 250);
        engine::Settings::SetInt("SledHighScore", 40);
    }
    Harness h(InDataDir(data));
    FixedDay day(Today);
    ASSERT_EQ(ScoreTable::Read(modes::SnowFight), (std::vector<ScoreTable::Entry>{{250, 0}}));
    ASSERT_EQ(ScoreTable::Read(modes::Sled), (std::vector<ScoreTable::Entry>{{40, 0}}));
    EXPECT_EQ(ScoreTable::Record(modes::Sled, 41, 3), 1);
    EXPECT_EQ(ScoreTable::Read(modes::Sled), (std::vector<ScoreTable::Entry>{{41, Today}, {40, 0}}));
    EXPECT_EQ(engine::Settings::GetInt("SledHighScore"), 41);
    // A reset best (0) is an empty table, as the menu showed it.
    ScoreTable::Clear(modes::SnowFight);
    EXPECT_TRUE(ScoreTable::Read(modes::SnowFight).empty());
    EXPECT_TRUE(engine::Settings::HasKey("SnowFightHighScore"));
    EXPECT_EQ(engine::Settings::GetInt("SnowFightHighScore"), 0);
    EXPECT_FALSE(engine::Settings::HasKey("SnowFightHighScore.1.Date"));
}

TEST(ScoreTable, TodaysTableForgetsOtherDaysAndTheTablesSurviveARestart) {
    TempDir data;
    {
        Harness h(InDataDir(data));
        {
            FixedDay day(Yesterday);
            EXPECT_EQ(ScoreTable::Record(modes::Daily, 90, 3), 1);
            EXPECT_EQ(ScoreTable::Record(modes::Daily, 20, 3), 2);
            EXPECT_EQ(Scores(modes::Daily), (std::vector<std::int32_t>{90, 20}));
        }
        FixedDay day(Today);
        EXPECT_TRUE(ScoreTable::Read(modes::Daily).empty());  // yesterday's best is gone
        EXPECT_EQ(ScoreTable::Record(modes::Daily, 5, 3), 1);
        EXPECT_EQ(ScoreTable::Record(modes::Sled, 7, 3), 1);
        EXPECT_FALSE(engine::Settings::HasKey("DailySledHighScore.2"));  // yesterday's rows went
    }
    Harness h(InDataDir(data));
    FixedDay day(Today);
    EXPECT_EQ(ScoreTable::Read(modes::Daily), (std::vector<ScoreTable::Entry>{{5, Today}}));
    EXPECT_EQ(ScoreTable::Read(modes::Sled), (std::vector<ScoreTable::Entry>{{7, Today}}));
}

TEST(ScoreTable, ARunContinuedAfterACrashReplacesItsOwnEntry) {
    Harness h;
    FixedDay day(Today);
    Seed(modes::Sled, {100, 30});
    EXPECT_EQ(ScoreTable::Record(modes::Sled, 40, 3), 2);  // the crash that offered the continue
    EXPECT_EQ(ScoreTable::Record(modes::Sled, 60, 3, ScoreTable::Entry{40, Today}), 2);
    EXPECT_EQ(Scores(modes::Sled), (std::vector<std::int32_t>{100, 60, 30}));
    // Past the best: the run's entry moves to the top and the best key follows.
    EXPECT_EQ(ScoreTable::Record(modes::Sled, 150, 3, ScoreTable::Entry{60, Today}), 1);
    EXPECT_EQ(Scores(modes::Sled), (std::vector<std::int32_t>{150, 100, 30}));
    EXPECT_EQ(engine::Settings::GetInt("SledHighScore"), 150);
}

TEST(ScoreTable, PlacesAreSaidAsOrdinals) {
    const std::pair<int, const char*> ordinals[] = {{1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},
                                                    {11, "11th"}, {12, "12th"}, {13, "13th"}, {21, "21st"},
                                                    {22, "22nd"}, {23, "23rd"}, {101, "101st"}, {111, "111th"}};
    for (auto [n, text] : ordinals) EXPECT_EQ(ScoreTable::Ordinal(n), text);
    EXPECT_EQ(ScoreTable::PlaceText(0), "");
    EXPECT_EQ(ScoreTable::PlaceText(1), "New best!");
    EXPECT_EQ(ScoreTable::PlaceText(2), "2nd best!");
}

TEST(LifetimeStats, AGamesFiguresAreStoredWhenItEndsAndSurviveARestart) {
    TempDir data;
    {
        Harness h(InDataDir(data));
        LifetimeStats::Add(LifetimeStats::Counter::ElvesHit, 3);
        LifetimeStats::Offer(LifetimeStats::Counter::BestCombo, 4);
        LifetimeStats::Offer(LifetimeStats::Counter::BestCombo, 2);  // a maximum, not a sum
        EXPECT_EQ(LifetimeStats::Value(LifetimeStats::Counter::ElvesHit), 3);
        EXPECT_FALSE(engine::Settings::HasKey("Stats.ElvesHit"));  // no disk write per hit
        LifetimeStats::EndGame(modes::SnowFight);
        LifetimeStats::Add(LifetimeStats::Counter::ElvesHit, 2);
        LifetimeStats::Offer(LifetimeStats::Counter::BestCombo, 3);
        LifetimeStats::EndGame(modes::SnowFight);
        // A game left before its end counts nothing.
        LifetimeStats::Add(LifetimeStats::Counter::ElvesHit, 50);
        LifetimeStats::DiscardPending();
        LifetimeStats::Add(LifetimeStats::Counter::PresentsCollected, 7);
        LifetimeStats::EndGame(modes::Sled, false);  // a crash after a continue: the same game
    }
    Harness h(InDataDir(data));
    EXPECT_EQ(LifetimeStats::Value(LifetimeStats::Counter::ElvesHit), 5);
    EXPECT_EQ(LifetimeStats::Value(LifetimeStats::Counter::BestCombo), 4);
    EXPECT_EQ(LifetimeStats::Value(LifetimeStats::Counter::PresentsCollected), 7);
    EXPECT_EQ(LifetimeStats::GamesPlayed(modes::SnowFight), 2);
    EXPECT_EQ(LifetimeStats::GamesPlayed(modes::Sled), 0);
    LifetimeStats::Reset();
    for (std::string_view key : LifetimeStats::Keys) EXPECT_FALSE(engine::Settings::HasKey(key)) << key;
    EXPECT_EQ(LifetimeStats::GamesPlayed(modes::SnowFight), 0);
}

}  // namespace

// Score markers: their texts, their flight (a fixed fraction per frame, also while the game is
// frozen), one report on arrival, and their reuse; the running total's counting and its text.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/text.h"
#include "engine/time.h"
#include "tests/fight/scoring/fight_ui.h"
#include "tests/support/allocation_counter.h"

SNOWBOUND_COUNT_ALLOCATIONS()

namespace {

using game::UIScorePoint;
using scoring_tests::Fight;

// A list and not just the last value, so that a second report would show up. The callback keeps a
// plain pointer to it, so it must outlive the marker's flight.
struct Landed {
    std::vector<int> values;
};

// Leaves the score unset: the caller sets it before the first step, because a fast marker reports
// on that very step. Without a Landed the marker flies with an empty callback.
UIScorePoint* Launch(Fight& f, std::string_view templ, const engine::Vector3& from,
                     const engine::Vector3& to, Landed* landed) {
    auto* m = game::ObjectPool::Create(f.Template(templ));
    m->GetTransform().SetParent(&f.h->Get("Canvas").GetTransform(), false);
    game::ScoreCallback cb;
    if (landed) cb = [landed](int v) { landed->values.push_back(v); };
    // The true asks for right alignment, which puts the pivot at (1, 0).
    m->Setup(from, to, std::move(cb), true, &f.h->Get<engine::Camera>("Camera"));
    return m;
}

// Minus turns both 3 and -3 into "-3", yet the callback gets the number as it was passed, so 3
// arrives as 3. The last row is the smallest int, whose magnitude does not fit an int; it is
// written as a subtraction because the literal 2147483648 does not fit either.
TEST(Markers, TextsShowTheSignAndTheMagnitudeWhileTheCallbackGetsTheValue) {
    Fight f;
    struct Case {
        bool minus;
        int value;
        const char* text;
    } cases[] = {{true, -3, "-3"}, {true, 3, "-3"}, {false, 0, "+0"}, {false, 12, "+12"},
                 {true, -2147483647 - 1, "-2147483648"}};
    for (const Case& c : cases) {
        // The marker lands within this round's single step, so its pointer to this local is used
        // before the local goes away.
        Landed landed;
        UIScorePoint* m = Launch(f, "fast", {0, 0, 10}, {100, 600, 0}, &landed);
        if (c.minus) m->SetScoreMinus(c.value);
        else m->SetScoreGained(c.value);
        EXPECT_EQ(m->GetText()->GetText(), c.text);
        f.h->Step();
        EXPECT_EQ(landed.values, std::vector<int>{c.value}) << c.text;
    }
}

// With a step of 0.5 the gap goes from start to a half and then a quarter, and the depth falls
// from 100 to 50 in the same first frame.
TEST(Markers, FlyHalfTheRemainingWayEachFrameEvenWhileTheGameIsFrozen) {
    Fight f;
    engine::Time::SetTimeScale(0);
    Landed landed;
    // Far in front of the camera, so it takes several frames to come close enough.
    const engine::Vector3 target(1100, 650, 0);
    UIScorePoint* m = Launch(f, "plus", {-30, 0, 100}, target, &landed);
    m->SetScoreGained(4);
    // Measures only across the screen, since depth is compared separately.
    auto screenGap = [&] {
        engine::Vector3 p = m->GetTransform().Position();
        return std::hypot(p.x - target.x, p.y - target.y);
    };
    const double start = screenGap();
    // A start close to the target would let the marker land within the two frames below, and the
    // check that nothing has landed yet would fail.
    ASSERT_GT(start, 600);
    EXPECT_NEAR(m->GetTransform().Position().z, 100, 1e-3) << "starts at the hit's depth";
    f.h->Step();
    EXPECT_NEAR(screenGap(), start / 2, 1e-3 * start);
    EXPECT_NEAR(m->GetTransform().Position().z, 50, 1e-3);
    f.h->Step();
    EXPECT_NEAR(screenGap(), start / 4, 1e-3 * start);
    EXPECT_TRUE(landed.values.empty()) << "still on its way";

    // Landing deactivates the marker's object, so that is the sign to wait for.
    ASSERT_TRUE(f.h->StepUntil([&] { return !m->Object().ActiveSelf(); }, 1.0));
    EXPECT_EQ(landed.values, std::vector<int>{4});
    // Extra frames after the landing give a repeated report the chance to show.
    f.h->Step(10);
    EXPECT_EQ(landed.values.size(), 1u) << "reports once";
    // Parked: the next marker of that template is the same object.
    EXPECT_EQ(game::ObjectPool::Create(f.Template("plus")), m);
}

// A step of 1 closes the gap at any distance, here 50 deep and most of a screen across, so one
// frame is enough.
TEST(Markers, AStepOfOneLandsInTheFirstFrameAndNoCallbackIsFine) {
    Fight f;
    Landed landed;
    UIScorePoint* m = Launch(f, "fast", {0, 0, 50}, {1200, 700, 0}, &landed);
    m->SetScoreGained(7);
    f.h->Step();
    EXPECT_EQ(landed.values, std::vector<int>{7});
    EXPECT_FALSE(m->Object().ActiveSelf());

    // The first marker is parked by now, so this launch takes the same object again, this time
    // with an empty callback and no score set.
    UIScorePoint* quiet = Launch(f, "fast", {0, 0, 50}, {1200, 700, 0}, nullptr);
    f.h->Step();
    EXPECT_FALSE(quiet->Object().ActiveSelf());
}

// A pivot at x = 1 keeps the right edge in place and lets the rect extend to the left; x = 0 does
// the reverse. The second Setup runs on a marker already in flight, so alignment is set anew by
// each call.
TEST(Markers, RightAlignedTextGrowsToTheLeftLeftAlignedToTheRight) {
    Fight f;
    UIScorePoint* m = Launch(f, "plus", {0, 0, 10}, {0, 0, 0}, nullptr);
    EXPECT_EQ(m->GetComponent<engine::ui::RectTransform>()->Pivot(), engine::Vector2(1, 0));
    m->Setup({0, 0, 10}, {0, 0, 0}, nullptr, false, &f.h->Get<engine::Camera>("Camera"));
    EXPECT_EQ(m->GetComponent<engine::ui::RectTransform>()->Pivot(), engine::Vector2(0, 0));
}

// The shown value, each time it changes, with the game time of the change.
struct Shown {
    // Both lists grow together, so times[i] belongs to texts[i].
    std::vector<std::string> texts;
    std::vector<double> times;
};
// Ends by game time, which stands still at time scale 0, so a frozen game may only be watched for
// 0 seconds. The text showing at the start is the baseline and is not recorded.
Shown Watch(Fight& f, double seconds) {
    Shown s;
    std::string last = f.Text("Canvas/Total").GetText();
    double end = engine::Time::GameTime() + seconds;
    while (engine::Time::GameTime() < end) {
        f.h->Step();
        const std::string& now = f.Text("Canvas/Total").GetText();
        if (now != last) {
            last = now;
            s.texts.push_back(now);
            s.times.push_back(engine::Time::GameTime());
        }
    }
    return s;
}

TEST(Total, CountsOneUnitPerStepTowardsTheScore) {
    struct Case {
        int shown, target;
        std::vector<std::string> texts;
    } cases[] = {
        {0, 3, {"1", "2", "3"}},
        {3, 1, {"2", "1"}},
        {0, -2, {"-1", "-2"}},
        {997, 999, {"998", "999"}},            // below 1000: plain digits
        {998, 1001, {"999", "1,000", "1,001"}},  // the target decides: grouped from 1000 on
        {1236, 1234, {"1,235", "1,234"}},
    };
    for (const Case& c : cases) {
        auto scene = scoring_tests::FightScene();
        auto& total = scoring_tests::Entry(scene, "Canvas/Total", "UIScoreTotal");
        // The shown value and the score start out equal, so the counter rests until SetScore moves
        // the target.
        total["_countScore"] = c.shown;
        total["_totalScore"] = c.shown;
        Fight f(scene, 1.0f / 60);
        f.Total().SetScore(c.target);
        // Three units take 0.6 s at 0.2 s each, and 0.6 s more follow. Counting past the target
        // would show up in that time as an extra text.
        Shown s = Watch(f, 0.2 * static_cast<double>(c.texts.size()) + 0.6);
        EXPECT_EQ(s.texts, c.texts) << c.shown << " -> " << c.target;
        // Starts at the second change, since the wait before the first depends on where in a step
        // SetScore falls. Changes happen only on frames, so each gap may be off by one frame of
        // 1/60 s.
        for (std::size_t i = 1; i < s.times.size(); ++i)
            EXPECT_NEAR(s.times[i] - s.times[i - 1], 0.2, 1.0 / 60 + 1e-6);
    }
}

TEST(Total, SeveralWritesInOneStepStillMoveTheShownValueByOne) {
    Fight f(scoring_tests::FightScene(), 1.0f / 60);
    // The target ends at 50, but 0.25 s has room for one step of 0.2 s and not for two, so only
    // "1" appears.
    for (int i = 0; i < 5; ++i) f.Total().SetScore(f.Total().score() + 10);
    Shown s = Watch(f, 0.25);
    EXPECT_EQ(s.texts, std::vector<std::string>{"1"});
    EXPECT_EQ(f.Total().score(), 50);
    engine::Time::SetTimeScale(0);
    EXPECT_TRUE(Watch(f, 0).texts.empty());
    // Stepped by frame count, because game time does not advance here.
    for (int i = 0; i < 60; ++i) f.h->Step();
    EXPECT_EQ(f.Text("Canvas/Total").GetText(), "1") << "stands still while frozen";
}

TEST(Total, UsesTheLocaleSeparator) {
    engine::Text::SetThousandsSeparator(".");
    auto scene = scoring_tests::FightScene();
    scoring_tests::Entry(scene, "Canvas/Total", "UIScoreTotal")["_countScore"] = 1233;
    scoring_tests::Entry(scene, "Canvas/Total", "UIScoreTotal")["_totalScore"] = 1233;
    Fight f(scene, 1.0f / 60);
    f.Total().SetScore(1234);
    Shown s = Watch(f, 0.3);
    // The separator is shared by the whole process, so it goes back to the comma that other tests
    // expect.
    engine::Text::SetThousandsSeparator(",");
    EXPECT_EQ(s.texts, std::vector<std::string>{"1.234"});
}

// After warm-up a hit's marker (pool, flight, arrival) and the total's counting reach the heap
// not once: frames with hits allocate exactly as much as the same number of idle frames (the
// engine's own per-frame share is not ours to count here).
TEST(Markers, AHitsMarkerAndTheCountingAllocateNothingAfterWarmUp) {
    Fight f(scoring_tests::FightScene(), 1.0f / 60);
    game::PlayerComboScore& combo = f.Combo();
    auto* plus = f.Template("plus");
    // Steps the same 0.5 s with or without a hit, so the idle and busy runs have equally many
    // frames and their counts can be subtracted.
    auto hitAndLand = [&](bool hit) {
        if (hit) combo.OnHitElfWithPresent({2, 0, 15}, plus, 1000, true);
        f.h->StepSeconds(0.5);
    };
    hitAndLand(true);  // warm-up: the first marker copy, text capacity, routine frames
    hitAndLand(true);
    long before = testing_support::AllocationCount();
    // The idle run comes first and gives the engine's own share. Its 10 s without a hit also end
    // the warm-up's combo.
    for (int i = 0; i < 20; ++i) hitAndLand(false);
    const long idle = testing_support::AllocationCount() - before;
    before = testing_support::AllocationCount();
    for (int i = 0; i < 20; ++i) hitAndLand(true);
    const long busy = testing_support::AllocationCount() - before;
    EXPECT_EQ(busy - idle, 0) << "over 20 hits and 10 s of counting (idle frames: " << idle << ")";
    // 1000, 1001; the idle gap breaks the combo; then 1000 ... 1019.
    EXPECT_EQ(f.Total().score(), 2001 + 20 * 1000 + 190);
    // At one unit per 0.2 s the label gets to about 105 in these 21 s, far behind the score, so
    // only its having moved is checked.
    EXPECT_NE(f.Text("Canvas/Total").GetText(), "0") << "the total was counting meanwhile";
}

}  // namespace

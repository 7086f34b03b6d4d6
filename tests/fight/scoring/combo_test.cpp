// Combos: the value of each hit, the window and its edge, kind changes, resets, shield hits and
// fireball kills; each change applied only when its marker lands.
#include <gtest/gtest.h>

#include "engine/time.h"
#include "fight/throwing/player.h"
#include "tests/fight/scoring/fight_ui.h"

namespace {

using game::PlayerComboScore;
using scoring_tests::Fight;
using Kind = PlayerComboScore::ComboType;

enum class Hit { Elf, FireballElf, Bomb, Reindeer, Shield, Ground };

struct Row {
    double gap;             // game seconds since the previous hit
    Hit hit;
    int value;              // base value, seconds for a reindeer
    const char* marker;     // text of the marker it sends ("" for none)
    const char* comboText;  // "" when the combo text is off
    int count;
    Kind kind;
    int totalDelta;  // applied to the total when the marker lands
    int clockDelta;  // applied to the clock when the marker lands
};

TEST(Combo, EachHitIsWorthItsBaseValuePlusTheCombo) {
    Fight f;
    PlayerComboScore& combo = f.Combo();
    const Row rows[] = {
        {0.0, Hit::Elf, 1, "+1", "", 1, Kind::Plus, 1, 0},
        {1.0, Hit::Elf, 1, "+2", "*2", 2, Kind::Plus, 2, 0},
        {1.5, Hit::Elf, 1, "+3", "*3", 3, Kind::Plus, 3, 0},
        {2.5, Hit::Elf, 1, "+1", "", 1, Kind::Plus, 1, 0},        // window closed: a new combo
        {2.0, Hit::Elf, 1, "+2", "*2", 2, Kind::Plus, 2, 0},      // exactly at the window's end
        {1.5, Hit::Shield, 5, "+5", "*2", 2, Kind::Plus, 5, 0},   // no step, window kept open
        {1.5, Hit::Elf, 1, "+3", "*3", 3, Kind::Plus, 3, 0},      // 3 s after the last elf
        {0.5, Hit::FireballElf, 1, "+3", "*3", 3, Kind::Plus, 3, 0},  // latest value, no step
        {0.5, Hit::Reindeer, 5, "+5", "*4", 4, Kind::Plus, 0, 5},  // counts with value 0
        {0.5, Hit::Bomb, -2, "-2", "", 1, Kind::Minus, 0, -2},
        {1.0, Hit::Bomb, -2, "-3", "*2", 2, Kind::Minus, 0, -3},
        {0.5, Hit::Elf, 1, "+1", "", 1, Kind::Plus, 1, 0},        // kind change starts anew
        {0.5, Hit::Ground, 0, "", "", 0, Kind::None, 0, 0},
        {0.25, Hit::Elf, 3, "+3", "", 1, Kind::Plus, 3, 0},       // after a reset: base value
    };
    const engine::Vector3 hitPoint(1, 0, 12);
    const double settle = 0.25;  // markers land well within this
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "row " << n++);
        if (n > 1) f.h->StepSeconds(r.gap - settle);
        int total = f.Total().score();
        float clock = f.Clock().StartTimeLeft();
        int pending = f.Clock().pendingIncreaseTime();
        switch (r.hit) {
        case Hit::Elf: combo.OnHitElfWithPresent(hitPoint, f.Template("plus"), r.value, true); break;
        case Hit::FireballElf: combo.OnHitElfWithPresent(hitPoint, f.Template("plus"), r.value, false); break;
        case Hit::Bomb: combo.OnHitElfWithBomb(hitPoint, f.Template("minus"), r.value); break;
        case Hit::Reindeer: combo.OnHitReindeer(r.value, hitPoint, f.Template("time"), true); break;
        case Hit::Shield: combo.OnHitShield(hitPoint, f.Template("plus"), r.value); break;
        case Hit::Ground: combo.ResetComboScore(); break;
        }
        EXPECT_EQ(combo.NumCombo(), r.count);
        EXPECT_EQ(combo.GetComboType(), r.kind);
        engine::ui::Text& comboText = f.Text("Canvas/Combo");
        if (*r.comboText) {
            EXPECT_TRUE(comboText.Enabled());
            EXPECT_EQ(comboText.GetText(), r.comboText);
        } else {
            EXPECT_FALSE(comboText.Enabled());
        }
        auto flying = f.Flying();
        if (*r.marker) {
            ASSERT_EQ(flying.size(), 1u);
            EXPECT_EQ(flying[0]->GetText()->GetText(), r.marker);
        } else {
            EXPECT_TRUE(flying.empty());
        }
        // Nothing changes before the marker lands.
        EXPECT_EQ(f.Total().score(), total);
        EXPECT_EQ(f.Clock().StartTimeLeft(), clock);
        EXPECT_EQ(f.Clock().pendingIncreaseTime(), pending + (r.hit == Hit::Reindeer ? 1 : 0));

        f.h->StepSeconds(settle);
        EXPECT_TRUE(f.Flying().empty());
        EXPECT_EQ(f.Total().score(), total + r.totalDelta);
        EXPECT_FLOAT_EQ(f.Clock().StartTimeLeft(), clock + static_cast<float>(r.clockDelta));
        EXPECT_EQ(f.Clock().pendingIncreaseTime(), pending);
    }
}

TEST(Combo, TheComboTextGoesOffWhenTheWindowClosesButTheComboStays) {
    Fight f;
    PlayerComboScore& combo = f.Combo();
    combo.OnHitElfWithPresent({0, 0, 10}, f.Template("plus"), 1, true);
    f.h->StepSeconds(1);
    combo.OnHitElfWithPresent({0, 0, 10}, f.Template("plus"), 1, true);
    f.h->StepSeconds(1.9);
    EXPECT_TRUE(f.Text("Canvas/Combo").Enabled());
    f.h->StepSeconds(0.2);
    EXPECT_FALSE(f.Text("Canvas/Combo").Enabled());
    EXPECT_EQ(combo.NumCombo(), 2);
    EXPECT_EQ(combo.GetComboType(), Kind::Plus);
}

// Many markers in flight at once each apply their own value exactly once.
TEST(Combo, MarkersInFlightTogetherEachLandOnce) {
    Fight f;
    PlayerComboScore& combo = f.Combo();
    for (int i = 0; i < 5; ++i) combo.OnHitElfWithPresent({float(i), 0, 10}, f.Template("plus"), 1, true);
    EXPECT_EQ(f.Flying().size(), 5u);
    f.h->StepSeconds(0.5);
    EXPECT_TRUE(f.Flying().empty());
    EXPECT_EQ(f.Total().score(), 1 + 2 + 3 + 4 + 5);
}

// Every tenth counted good hit of a combo arms the fireball, when that hit is an elf (or a
// snowman): a reindeer counts but never arms it, and a fireball kill does not count.
TEST(Combo, EveryTenthCountedElfHitArmsTheFireball) {
    struct Case {
        const char* name;
        std::vector<Hit> hits;
        int poweredAt;  // index of the hit after which the power-up is on; -1: never
    };
    std::vector<Hit> nineElves(9, Hit::Elf);
    auto then = [](std::vector<Hit> a, std::initializer_list<Hit> b) {
        a.insert(a.end(), b);
        return a;
    };
    std::vector<Hit> tenthIsReindeer = then(nineElves, {Hit::Reindeer});
    for (int i = 0; i < 10; ++i) tenthIsReindeer.push_back(Hit::Elf);
    const Case cases[] = {
        {"tenth elf", then(nineElves, {Hit::Elf}), 9},
        {"tenth is a reindeer", tenthIsReindeer, 19},
        {"fireball kill does not count", then(nineElves, {Hit::FireballElf, Hit::FireballElf}), -1},
        {"a bomb restarts the count", then(then(nineElves, {Hit::Bomb}), {Hit::Elf}), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto scene = scoring_tests::FightScene();
        auto& player = scoring_tests::Entry(scene, "Santa", "Player");
        player["_snowBallPrefab"] = {{"template", "test/ball"}};
        player["_powerUpSnowBallPrefab"] = {{"template", "test/fireball"}};
        player["_snowBallStartNode"] = scoring_tests::Ref("Santa/Hand");
        for (auto& o : scene)
            if (o["name"] == "Santa") o["children"] = nlohmann::json::array({{{"name", "Hand"}}});
        scoring_tests::Fight f(scene, 1.0f / 64, [](testing_support::TempAssets& a) {
            a.Write("templates/test/ball.json", R"({"name": "Ball", "tag": "SnowBall", "components": [
                {"type": "RigidBody"}, {"type": "SphereCollider"}, {"type": "SnowBall"}]})");
            a.Write("templates/test/fireball.json", R"({"name": "Fireball", "tag": "SnowBall", "components": [
                {"type": "RigidBody"}, {"type": "SphereCollider"}, {"type": "FireSnowBall"}]})");
        });
        game::Player& santa = f.h->Get<game::Player>("Santa");
        PlayerComboScore& combo = f.Combo();
        for (std::size_t i = 0; i < c.hits.size(); ++i) {
            const engine::Vector3 at(0, 0, 10);
            switch (c.hits[i]) {
            case Hit::Elf: combo.OnHitElfWithPresent(at, f.Template("plus"), 1, true); break;
            case Hit::FireballElf: combo.OnHitElfWithPresent(at, f.Template("plus"), 1, false); break;
            case Hit::Reindeer: combo.OnHitReindeer(3, at, f.Template("time"), true); break;
            case Hit::Bomb: combo.OnHitElfWithBomb(at, f.Template("minus"), -1); break;
            default: break;
            }
            EXPECT_EQ(santa.powerUpActivated(), c.poweredAt >= 0 && static_cast<int>(i) >= c.poweredAt)
                << "after hit " << i;
            f.h->StepSeconds(0.125);
        }
    }
}

}  // namespace

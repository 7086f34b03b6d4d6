// The fight's moments are heard as they are seen: ready and go with their signs, each combo step
// higher than the last, and at time's up the sting takes over from the music.
#include <gtest/gtest.h>

#include <string>

#include "core/game_audio.h"
#include "core/ui_score_point.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "fight/scoring/count_down_timer.h"
#include "fight/scoring/player_combo_score.h"
#include "tests/support/harness.h"

namespace {

using testing_support::Harness;

// The pitch the clip plays at now, or 0 when it is not playing.
float Playing(Harness& h, const std::string& clip) {
    const auto dump = h.Runtime().Dump();
    for (const auto& v : dump["audio"]["playing"])
        if (v["clip"] == clip) return v["pitch"].get<float>();
    return 0;
}

TEST(FightMoments, ReadyGoComboStepsAndTimesUpAreHeard) {
    Harness h;
    h.LoadScene("snowfight");
    h.Step();
    EXPECT_GT(Playing(h, "ready"), 0) << "with the ready sign";
    EXPECT_GT(Playing(h, "music_fight"), 0);
    h.StepSeconds(1.55);
    ASSERT_TRUE(h.Get("UI/Go").ActiveSelf());
    EXPECT_GT(Playing(h, "go"), 0) << "with the go sign";

    auto& combo = h.Get<game::PlayerComboScore>("Santa");
    auto* marker = engine::Objects::LoadTemplate("fight/ui_score_plus").GetComponent<game::UIScorePoint>();
    ASSERT_NE(marker, nullptr);
    combo.OnHitElfWithPresent({0, 0, 10}, marker, 1, true);
    h.Step();
    EXPECT_EQ(Playing(h, "combo"), 0) << "a first hit is no combo yet";
    float last = 0;
    for (int hit = 2; hit <= 4; ++hit) {
        combo.OnHitElfWithPresent({0, 0, 10}, marker, 1, true);
        h.Step();
        const float pitch = Playing(h, "combo");
        EXPECT_GT(pitch, last) << "hit " << hit;
        last = pitch;
    }

    auto& timer = h.Get<game::CountDownTimer>("UI/ClockPanel/Clock");
    timer.AddTime(-200);
    ASSERT_TRUE(h.StepUntil([&] { return timer.GameOver(); }, 2));
    h.Step();
    EXPECT_GT(Playing(h, "times_up"), 0);
    h.StepSeconds(0.4);
    EXPECT_EQ(Playing(h, "music_fight"), 0) << "the music has given way to the sting";
    EXPECT_GT(Playing(h, "times_up"), 0);
}

}  // namespace

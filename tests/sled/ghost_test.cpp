// The ghost of the day's best ride: the recording's packing (what comes back, what is refused),
// a ride on today's slope replayed by the ghost in the next ride of the day without touching
// anything, and a damaged recording ignored with one warning.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/daily_slope.h"
#include "engine/calendar.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/scene.h"
#include "engine/settings.h"
#include "engine/ui.h"
#include "sled/ghost_recording.h"
#include "sled/sled.h"
#include "sled/sled_ghost.h"
#include "sled/sled_score.h"
#include "tests/support/harness.h"

namespace {

using game::DecodeGhost;
using game::EncodeGhost;
using game::GhostRecording;
using engine::Vector3;
using testing_support::Harness;
using testing_support::HarnessOptions;
using testing_support::TempDir;

struct FixedDay {
    explicit FixedDay(std::int32_t date) { engine::Calendar::FixToday(date); }
    ~FixedDay() { engine::Calendar::FixToday(0); }
};

GhostRecording ARide(std::size_t samples) {
    GhostRecording r;
    r.date = 20270102;
    r.score = 17;
    Vector3 p(0.2f, 0.05f, -2);
    for (std::size_t i = 0; i < samples; ++i) {
        // A weaving, speeding ride down the slope.
        const float t = static_cast<float>(i) * 0.1f;
        p += Vector3(std::sin(t) * 0.9f, -0.21f - t * 0.01f, -1.3f - t * 0.05f);
        r.samples.push_back({p, 180.0f + 22.5f * std::sin(t * 0.7f)});
    }
    return r;
}

TEST(GhostRecording, ARideComesBackToTheMillimetreAndTakesAFewKilobytes) {
    const GhostRecording ride = ARide(600);  // a minute at ten a second
    const std::vector<std::uint8_t> bytes = EncodeGhost(ride);
    EXPECT_LT(bytes.size(), 5000u);
    std::string why;
    const auto back = DecodeGhost(bytes, why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(back->date, ride.date);
    EXPECT_EQ(back->score, ride.score);
    ASSERT_EQ(back->samples.size(), ride.samples.size());
    for (std::size_t i = 0; i < ride.samples.size(); ++i) {
        // Rounding never adds up along the ride: the last sample is as close as the first.
        EXPECT_NEAR(back->samples[i].position.x, ride.samples[i].position.x, 6e-4) << i;
        EXPECT_NEAR(back->samples[i].position.y, ride.samples[i].position.y, 6e-4) << i;
        EXPECT_NEAR(back->samples[i].position.z, ride.samples[i].position.z, 6e-4) << i;
        EXPECT_NEAR(std::remainder(back->samples[i].heading - ride.samples[i].heading, 360.0f), 0, 0.006) << i;
    }
    // Between samples the rider is where the two around put him.
    const auto mid = back->At(0.25f);
    const Vector3 expected = (back->samples[2].position + back->samples[3].position) * 0.5f;
    EXPECT_NEAR(mid.position.x, expected.x, 1e-4);
    EXPECT_NEAR(mid.position.z, expected.z, 1e-4);
    EXPECT_EQ(back->At(1e6f).position.z, back->samples.back().position.z);  // held at the end
}

TEST(GhostRecording, DamagedOrForeignBytesAreRefusedWithTheReason) {
    const std::vector<std::uint8_t> good = EncodeGhost(ARide(50));
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    };
    auto changed = [&](std::size_t at, std::uint8_t value) {
        std::vector<std::uint8_t> b = good;
        b[at] = value;
        return b;
    };
    std::vector<std::uint8_t> cut(good.begin(), good.end() - 9);
    std::vector<std::uint8_t> longer = good;
    longer.push_back(0);
    const Case cases[] = {
        {"empty", {}, "too short"},
        {"another kind of file", changed(0, 'X'), "not a ride recording"},
        {"a later version", changed(4, 2), "version"},
        {"a rate of zero", changed(5, 0), "out of range"},
        {"cut short", cut, "bytes where"},
        {"a byte more", longer, "bytes where"},
        {"a flipped byte in a step", changed(good.size() / 2, good[good.size() / 2] ^ 0x10), "checksum"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(DecodeGhost(c.bytes, why)) << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    }
}

// Today's slope in the real game, ridden until the rider's crash has been dealt with.
struct DailyRide {
    bool ghostAtStart = false;
    std::string bestShown;  // the run's best panel
    std::vector<std::pair<float, Vector3>> path;   // run seconds, rider position
    std::vector<std::pair<float, Vector3>> ghost;  // the ghost's progress, its position
    int score = 0;
};

DailyRide Ride(Harness& h) {
    h.LoadScene("daily");
    h.Step();
    DailyRide ride;
    auto& rider = h.Get<game::Sled>("Sled");
    auto& ghost = h.Get<game::SledGhost>("Ghost");
    engine::SceneObject& model = h.Get("Ghost/GhostModel");
    ride.ghostAtStart = ghost.HasGhost() && model.ActiveInHierarchy();
    ride.bestShown = h.Get<engine::ui::Text>("UI/BestPanel/Best").GetText();
    EXPECT_TRUE(h.StepUntil([&] {
        if (!rider.HasStartedMoving()) h.Tap(640, 200);
        return rider.HasStartedMoving();
    }, 5));
    h.StepUntil([&] {
        ride.path.emplace_back(rider.RunSeconds(), rider.GetTransform().Position());
        if (model.ActiveInHierarchy()) ride.ghost.emplace_back(ghost.Progress(), ghost.GetTransform().Position());
        return rider.IsRagdollUsed();
    }, 60);
    ride.score = rider.GetComponent<game::SledScore>()->GetTotalScore();
    h.StepSeconds(3);  // the crash is dealt with: the table, the recording
    EXPECT_FALSE(model.ActiveInHierarchy()) << "the ghost has faded out where its ride ended";
    return ride;
}

// Where the ride was after `seconds` of riding, between the frames around it.
Vector3 At(const std::vector<std::pair<float, Vector3>>& path, float seconds) {
    for (std::size_t i = 1; i < path.size(); ++i)
        if (path[i].first >= seconds) {
            const float span = path[i].first - path[i - 1].first;
            const float f = span > 0 ? (seconds - path[i - 1].first) / span : 0;
            return path[i - 1].second + (path[i].second - path[i - 1].second) * f;
        }
    return path.back().second;
}

HarnessOptions Offline(const TempDir& data) {
    HarnessOptions o;
    o.dataDir = data.Path();
    o.offline = true;  // no continue is offered: every crash ends the run
    return o;
}

TEST(SledGhost, TheDaysBestRideIsReplayedInTheNextRideAndTouchesNothing) {
    TempDir data;
    FixedDay day(20270102);
    Harness h(Offline(data));
    const DailyRide first = Ride(h);
    EXPECT_FALSE(first.ghostAtStart);  // nothing ridden today yet
    EXPECT_EQ(first.bestShown, "0");
    ASSERT_GT(first.score, 0);
    const auto* stored = engine::Settings::GetBlob(game::DailySlope::GhostKey);
    ASSERT_NE(stored, nullptr);
    std::string why;
    const auto recording = DecodeGhost(*stored, why);
    ASSERT_TRUE(recording) << why;
    EXPECT_EQ(recording->score, first.score);
    EXPECT_NEAR(recording->Seconds(), first.path.back().first, 0.15);

    const DailyRide second = Ride(h);
    EXPECT_TRUE(second.ghostAtStart);
    EXPECT_EQ(second.bestShown, std::to_string(first.score));  // today's best, not the sled's
    ASSERT_GT(second.ghost.size(), 60u);
    // The ghost rides where the first ride went, at the same time into the ride.
    float worst = 0;
    for (const auto& [progress, position] : second.ghost)
        if (progress <= recording->Seconds())
            worst = std::max(worst, engine::math::Distance(position, At(first.path, progress)));
    EXPECT_LT(worst, 0.15f);
    // It has nothing to touch with, and the ride beside it goes as the first one went.
    std::vector<engine::Collider*> colliders;
    std::vector<engine::RigidBody*> bodies;
    h.Get("Ghost").GetComponentsInChildren(colliders, true);
    h.Get("Ghost").GetComponentsInChildren(bodies, true);
    EXPECT_TRUE(colliders.empty());
    EXPECT_TRUE(bodies.empty());
    EXPECT_EQ(second.score, first.score);
    ASSERT_EQ(second.path.size(), first.path.size());
    EXPECT_LT(engine::math::Distance(second.path.back().second, first.path.back().second), 1e-3f);
}

TEST(SledGhost, ADamagedRecordingIsIgnoredWithOneWarningAndAnotherDaysIsGone) {
    TempDir data;
    FixedDay day(20270102);
    Harness h(Offline(data));
    std::vector<std::uint8_t> bytes = EncodeGhost(ARide(80));
    bytes[40] ^= 0xff;
    engine::Settings::SetBlob(game::DailySlope::GhostKey, bytes);
    engine::Log::ClearCaptured();
    auto warnings = [] {
        int n = 0;
        for (const auto& line : engine::Log::Captured())
            n += line.level == engine::LogLevel::Warning && line.text.find("ghost") != std::string::npos;
        return n;
    };
    for (int load = 0; load < 2; ++load) {
        h.LoadScene("daily");
        h.Step();
        EXPECT_FALSE(h.Get<game::SledGhost>("Ghost").HasGhost());
        EXPECT_FALSE(h.Get("Ghost/GhostModel").ActiveInHierarchy());
    }
    EXPECT_EQ(warnings(), 1);

    // Yesterday's best ride, whole and sound, is simply not today's.
    GhostRecording yesterday = ARide(80);
    yesterday.date = 20270101;
    engine::Settings::SetBlob(game::DailySlope::GhostKey, EncodeGhost(yesterday));
    h.LoadScene("daily");
    h.Step();
    EXPECT_FALSE(h.Get<game::SledGhost>("Ghost").HasGhost());
    EXPECT_EQ(warnings(), 1);
}

}  // namespace

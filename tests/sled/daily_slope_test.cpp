// Today's slope: its track comes from the date alone (not from the seed, nor from whatever else
// draws from the shared generator while the player rides), two dates give two slopes, and the
// ordinary run still draws its track from the shared generator exactly as before.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <tuple>

#include "engine/calendar.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "sled/ground.h"
#include "sled/object_placer.h"
#include "tests/support/harness.h"

namespace {

using testing_support::Harness;
using testing_support::HarnessOptions;

struct FixedDay {
    explicit FixedDay(std::int32_t date) { engine::Calendar::FixToday(date); }
    ~FixedDay() { engine::Calendar::FixToday(0); }
};

// What was placed, by the template's name and the position (to the centimetre).
using Placed = std::tuple<std::string, long, long, long>;

void Collect(const game::ObjectPlacer& placer, std::set<Placed>& out) {
    for (game::Ground* g : placer.grounds())
        for (const auto* list : {&g->Pines(), &g->IcePatches(), &g->SnowMans(), &g->Collectables()})
            for (const engine::SceneObject* o : *list) {
                const engine::Vector3 p = o->GetTransform().Position();
                const float s = o->GetTransform().LocalScale().x;  // trees are sized at random
                out.emplace(o->Name() + "@" + std::to_string(std::lround(s * 100)), std::lround(p.x * 100),
                            std::lround(p.y * 100), std::lround(p.z * 100));
            }
}

// Loads the scene and moves the conveyor on `tiles` times, drawing `otherDraws` numbers from the
// shared generator before each step (what a ride draws elsewhere: sprays, bursts, the view).
std::set<Placed> Placements(std::string_view scene, std::int32_t date, std::uint64_t seed, int otherDraws,
                            int tiles = 6) {
    FixedDay day(date);
    HarnessOptions o;
    o.seed = seed;
    Harness h(o);
    h.LoadScene(scene);
    auto* placer = engine::Objects::FindObjectOfType<game::ObjectPlacer>();
    EXPECT_NE(placer, nullptr);
    std::set<Placed> placed;
    if (!placer) return placed;
    Collect(*placer, placed);
    for (int i = 0; i < tiles; ++i) {
        for (int d = 0; d < otherDraws; ++d) engine::Random::Value();
        h.Tap(640, 200);  // input too
        h.Step();
        placer->PlaceNextGround();
        Collect(*placer, placed);
    }
    return placed;
}

TEST(DailySlope, TheSameDayGivesTheSameSlopeWhateverElseIsDrawn) {
    const std::set<Placed> a = Placements("daily", 20270102, 1, 0);
    const std::set<Placed> b = Placements("daily", 20270102, 99, 13);
    ASSERT_GT(a.size(), 100u);
    EXPECT_EQ(a, b);
    // Two days, two slopes: hardly a thing in the same place.
    const std::set<Placed> nextDay = Placements("daily", 20270103, 1, 0);
    std::size_t common = 0;
    for (const Placed& p : a) common += nextDay.count(p);
    EXPECT_LT(common, a.size() / 10);
}

// FNV-1a over the sorted placements.
std::uint64_t Fingerprint(const std::set<Placed>& placed) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&](const std::string& s) {
        for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    };
    for (const auto& [name, x, y, z] : placed) mix(name + ":" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + ";");
    return h;
}

TEST(DailySlope, TheOrdinaryRunStillDrawsItsTrackFromTheSharedGenerator) {
    // Seed 1's track as the ordinary run has always placed it (taken before today's slope came;
    // taken again when the first obstacles moved from 30 to 40 units ahead of the rider).
    const std::set<Placed> seed1 = Placements("sled", 20270102, 1, 0);
    EXPECT_EQ(seed1.size(), 156u);
    EXPECT_EQ(Fingerprint(seed1), 7832095804994231573ull);
    // The same seed and the same draws give the same track, and any other draw changes it.
    const std::set<Placed> a = Placements("sled", 20270102, 1, 0);
    EXPECT_EQ(a, Placements("sled", 20270505, 1, 0));  // the date plays no part
    EXPECT_NE(a, Placements("sled", 20270102, 1, 13));
    EXPECT_NE(a, Placements("sled", 20270102, 2, 0));
}

}  // namespace

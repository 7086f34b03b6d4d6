// No frame allocates from the heap after warm-up in whole autoplayed games, counted as the
// executable counts them (its malloc hook sees our code, Bullet, OpenAL, SQLite and libc alike):
// one headless launch per scene, read back from --frame-stats.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "support/harness.h"

namespace {

using nlohmann::json;
using testing_support::ReadFile;
using testing_support::RunCommand;
using testing_support::SnowboundExecutable;
using testing_support::TempDir;

struct Launch {
    const char* scene;
    const char* args;
    double seconds;
};

// The fight is played to its end (95 s and the final score); the sled launch whole: three runs
// with their crashes, the continue offer, adverts, the game-over menu and the scene reloads.
constexpr Launch kLaunches[] = {
    {"snowfight", "--autoplay", 100},
    {"menu", "", 30},
    {"sled", "--autoplay", 320},
};
constexpr double kWarmUpSeconds = 5;

class AllocationsAfterWarmUp : public testing::TestWithParam<Launch> {};

TEST_P(AllocationsAfterWarmUp, NoFrameAllocates) {
    const Launch& l = GetParam();
    TempDir data;
    const std::string stats = data.File("frames.json");
    std::string cmd = SnowboundExecutable() + " --headless --scene " + l.scene + " " + l.args +
                      " --seed 1 --seconds " + std::to_string(l.seconds) + " --data-dir " + data.Path() +
                      " --log-level error --frame-stats " + stats;
    std::string output;
    ASSERT_EQ(RunCommand(cmd, &output), 0) << cmd << "\n" << output;
    json s = json::parse(ReadFile(stats));
    if (!s["summary"]["allocationsCountMalloc"].get<bool>())
        GTEST_SKIP() << "this build brings its own allocator (a sanitizer): C allocations are not counted";
    int counted = 0, allocating = 0;
    std::string first;
    for (const json& f : s["frames"]) {
        if (f["realTime"].get<double>() <= kWarmUpSeconds) continue;
        ++counted;
        const long n = f["allocations"].get<long>();
        if (n == 0) continue;
        if (allocating++ < 5)
            first += " " + std::to_string(n) + " at " + std::to_string(f["realTime"].get<double>()) + " s;";
    }
    RecordProperty("frames_after_warm_up", counted);
    EXPECT_GT(counted, static_cast<int>((l.seconds - kWarmUpSeconds) * 50));
    EXPECT_EQ(allocating, 0) << l.scene << ": frames that allocated (first ones):" << first;
}

INSTANTIATE_TEST_SUITE_P(Scenes, AllocationsAfterWarmUp, testing::ValuesIn(kLaunches),
                         [](const testing::TestParamInfo<Launch>& i) { return std::string(i.param.scene); });

}  // namespace

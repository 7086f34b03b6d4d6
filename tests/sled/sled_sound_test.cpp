// The real sled scene's sound player stays with the run: the crash is heard however late it
// comes (a player that parked itself after a few seconds would lose every later sound).
#include <gtest/gtest.h>

#include "core/audio_player.h"
#include "engine/audio.h"
#include "engine/time.h"
#include "sled/sled.h"
#include "tests/support/harness.h"

namespace {

TEST(SledSound, TheCrashIsHeardLateInARun) {
    testing_support::Harness h(testing_support::HarnessOptions{.frameTime = 1.0f / 60, .seed = 3});
    h.LoadScene("sled");
    h.Step(3);
    auto& rider = h.Get<game::Sled>("Sled");
    auto& player = h.Get<game::AudioPlayer>("SledAudio");
    h.StepSeconds(4);
    ASSERT_FALSE(rider.IsRagdollUsed()) << "still riding";
    ASSERT_TRUE(h.StepUntil([&] { return rider.IsRagdollUsed(); }, 30));
    EXPECT_TRUE(player.Object().ActiveSelf());
    EXPECT_TRUE(player.Source()->IsPlaying()) << "the crash sounds";
}

}  // namespace

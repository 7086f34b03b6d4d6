// After warm-up, frames with sounds starting, playing and ending reach the heap not at all.
#include <cstdlib>

#include <gtest/gtest.h>

#include "engine/audio.h"
#include "engine/scene.h"
#include "engine/settings.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/harness.h"

SNOWBOUND_COUNT_ALLOCATIONS()

namespace {

TEST(AudioFrames, DoNotAllocateAfterWarmUp) {
    testing_support::Harness h;
    h.LoadSnippet(R"([
        {"name": "Music", "components": [{"type": "AudioSource", "clip": "present_collect", "loop": true}]},
        {"name": "Fx", "components": [{"type": "AudioSource", "playOnAwake": false, "spatial": true}]}
    ])");
    auto& fx = h.Get<engine::AudioSource>("Fx");
    auto& splat = engine::Assets::Load<engine::AudioClip>("snow_splat");
    // Since 7 and 10 share no factor, successive one-shots run through all ten pitches from 0.95
    // to 1.04: frame 0 plays at 0.95, frame 7 at 1.02.
    auto frame = [&](int i) {
        if (i % 7 == 0) {
            fx.pitch = 0.95f + 0.01f * static_cast<float>(i % 10);
            fx.PlayOneShot(&splat);
        }
        h.Step();
        (void)fx.IsPlaying();
        (void)engine::Settings::GetInt("SledHighScore");
    };
    for (int i = 0; i < 120; ++i) frame(i);
    // Read after the 120 warm-up frames, 18 of which fire a one-shot, so loading and first use
    // stay out of the difference.
    const long before = testing_support::AllocationCount();
    for (int i = 0; i < 600; ++i) frame(i);
    EXPECT_EQ(testing_support::AllocationCount() - before, 0);
    // Silent frames could also allocate nothing, so the looping clip must still be sounding.
    EXPECT_TRUE(h.Get<engine::AudioSource>("Music").IsPlaying());
}

}  // namespace

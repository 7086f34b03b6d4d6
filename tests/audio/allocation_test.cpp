// After warm-up, frames with sounds starting, playing and ending reach the heap not at all.
#include <atomic>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

// The replaced operators pair malloc with free by design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "engine/audio.h"
#include "engine/scene.h"
#include "engine/settings.h"
#include "tests/support/harness.h"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t n) {
    if (g_counting) ++g_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(AudioFrames, DoNotAllocateAfterWarmUp) {
    testing_support::Harness h;
    h.LoadSnippet(R"([
        {"name": "Music", "components": [{"type": "AudioSource", "clip": "present_collect", "loop": true}]},
        {"name": "Fx", "components": [{"type": "AudioSource", "playOnAwake": false, "spatial": true}]}
    ])");
    auto& fx = h.Get<engine::AudioSource>("Fx");
    auto& splat = engine::Assets::Load<engine::AudioClip>("snow_splat");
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
    g_allocations = 0;
    g_counting = true;
    for (int i = 0; i < 600; ++i) frame(i);
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0);
    EXPECT_TRUE(h.Get<engine::AudioSource>("Music").IsPlaying());
}

}  // namespace

// The 3D view drawn at a fraction of the window's size (--render-scale) and scaled up under the
// interface, on the real renderer (SDL's offscreen driver): the same picture, only softer.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/frame_counters.h"
#include "engine/runtime.h"
#include "tests/support/harness.h"

using namespace engine;

namespace {

constexpr int kWidth = 320, kHeight = 180;

// A lit ball on a plain background, one screenshot after a few frames at `scale`.
std::vector<unsigned char> Picture(float scale, float& scaleDrawn) {
    testing_support::TempDir data, out;
    RuntimeOptions o = testing_support::OffscreenWindow(data.Path(), kWidth, kHeight);
    o.renderScale = scale;
    o.screenshots.push_back({out.File("shot.png"), 0.05f});
    auto runtime = std::make_unique<Runtime>(o);
    Backends::InstallAll(*runtime);
    runtime->LoadSceneFromJson("ball.json", R"({"objects": [
      {"name": "Cam", "tag": "MainCamera", "transform": {"position": [0, 0, -6]},
       "components": [{"type": "Camera", "_clearFlags": "SolidColor", "_backgroundColor": [0.1, 0.2, 0.4]}]},
      {"name": "Ball", "transform": {"position": [0, 0, 0], "scale": [3, 3, 3]},
       "components": [{"type": "MeshRenderer", "_mesh": "sphere", "_color": [1, 0.6, 0.2]}]}
    ]})");
    for (int i = 0; i < 5; ++i) runtime->Frame(1.0f / 60.0f);
    scaleDrawn = FrameCounters::Get().renderScale;
    int w = 0, h = 0, n = 0;
    unsigned char* p = stbi_load(out.File("shot.png").c_str(), &w, &h, &n, 3);
    std::vector<unsigned char> pixels;
    if (p && w == kWidth && h == kHeight) pixels.assign(p, p + kWidth * kHeight * 3);
    if (p) stbi_image_free(p);
    return pixels;
}

}  // namespace

TEST(RenderScale, AHalfSizeViewIsTheSamePictureScaledUp) {
    float fullDrawn = 0, halfDrawn = 0;
    const auto full = Picture(1.0f, fullDrawn), half = Picture(0.5f, halfDrawn);
    ASSERT_FALSE(full.empty());
    ASSERT_FALSE(half.empty());
    EXPECT_EQ(fullDrawn, 1.0f);
    EXPECT_EQ(halfDrawn, 0.5f);
    // Over the whole screen, not letterboxed or shifted: the mean difference is a few levels,
    // all of it along the ball's edge; a quarter-size picture in a corner would differ by far more.
    long total = 0;
    int most = 0;
    for (std::size_t i = 0; i < full.size(); ++i) {
        const int d = std::abs(full[i] - half[i]);
        total += d;
        most = std::max(most, d);
    }
    const double mean = static_cast<double>(total) / static_cast<double>(full.size());
    EXPECT_LT(mean, 3.0);
    EXPECT_GT(most, 0) << "drawn smaller, the ball's edge cannot match the full-size one exactly";
    // The centre of the ball and a corner of the background are the same colours.
    auto at = [](const std::vector<unsigned char>& img, int x, int y, int c) { return img[(y * kWidth + x) * 3 + c]; };
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(at(full, kWidth / 2, kHeight / 2, c), at(half, kWidth / 2, kHeight / 2, c), 3);
        EXPECT_NEAR(at(full, 4, 4, c), at(half, 4, 4, c), 2);
    }
}

// The card as a player sees it: rendered offscreen with the real window, renderer and UI.
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>
#include <stb_image.h>

#include "engine/adverts.h"
#include "engine/adverts/advert_service.h"
#include "engine/frame_counters.h"
#include "engine/platform/device_state.h"
#include "tests/support/harness.h"

namespace {

using engine::Advertisement;

struct Pixel {
    int r, g, b;
};

// Reads one pixel of a four-bytes-per-pixel picture. The file stores its top row first while
// callers count y from the bottom, so the row is flipped: with h = 720, y 0 reads row 719. Alpha
// is left out, and x and y must lie inside the picture.
Pixel At(const unsigned char* rgba, int w, int h, int x, int yFromBottom) {
    const unsigned char* p = rgba + 4 * ((h - 1 - yFromBottom) * w + x);
    return {p[0], p[1], p[2]};
}

// Takes one picture before the advert and one while it is up, then compares a few pixels. The shot
// times fit the frame loops: 0.5 s falls in the first second, and 2.0 s at the end of the second
// one, after Show.
TEST(AdvertCard, CoversTheGameWithACountdownAndACloseControl) {
    engine::platform::ForceNetworkReachable(true);
    testing_support::TempDir dir;
    const std::string before = dir.File("before.png"), during = dir.File("during.png");
    engine::RuntimeOptions o;
    // Not headless, so the real renderer draws, but offscreen, so no window is needed.
    o.headless = false;
    o.offscreen = true;
    o.dataDir = dir.Path();
    o.screenshots = {{before, 0.5f}, {during, 2.0f}};
    engine::Runtime runtime(o);
    engine::Backends::InstallAll(runtime);
    runtime.LoadSceneFromJson("card.json", R"({"objects": [
        {"name": "Main Camera", "tag": "MainCamera", "transform": {"position": [0, 1, -5]},
         "components": [{"type": "Camera"}]}]})");
    Advertisement::Initialize("1", false);
    for (int i = 0; i < 60; ++i) runtime.Frame(1.0f / 60);  // 1 s: initialised, first picture
    Advertisement::Show(*Advertisement::GetPlacementContent("rewardedVideo"));
    for (int i = 0; i < 60 && !runtime.QuitRequested(); ++i) runtime.Frame(1.0f / 60);
    // Setting this variable to a folder keeps copies of both pictures outside the temporary
    // directory for a look by eye.
    if (const char* keep = std::getenv("SNOWBOUND_KEEP_SHOTS"))
        for (auto* f : {&before, &during})
            std::filesystem::copy_file(*f, std::string(keep) + "/" + std::filesystem::path(*f).filename().string(),
                                       std::filesystem::copy_options::overwrite_existing);

    int w = 0, h = 0, n = 0;
    // The last argument makes the loader return four channels whatever the file holds, as At
    // expects.
    unsigned char* a = stbi_load(before.c_str(), &w, &h, &n, 4);
    unsigned char* b = stbi_load(during.c_str(), &w, &h, &n, 4);
    ASSERT_TRUE(a && b) << "no screenshots";
    // Before: the game's picture. During: the dark backdrop at the edge, the light panel in the
    // middle, and the close control near the top-right corner.
    const Pixel edgeBefore = At(a, w, h, 20, h / 2), edgeDuring = At(b, w, h, 20, h / 2);
    EXPECT_NE(edgeBefore.r + edgeBefore.g + edgeBefore.b, edgeDuring.r + edgeDuring.g + edgeDuring.b);
    // The sums run from 0 to 765. The backdrop adds up to about 13 + 20 + 46 = 79, well under 120,
    // while the panel's limit of 600 asks for an average above 200 per channel.
    EXPECT_LT(edgeDuring.r + edgeDuring.g + edgeDuring.b, 120);
    const Pixel middle = At(b, w, h, w / 2, h / 2 + 40);
    EXPECT_GT(middle.r + middle.g + middle.b, 600);
    auto close = engine::AdvertService::Current()->CloseControl();
    // Six pixels in from the control's left edge and half way up, so the sample lies on its face
    // near the border.
    const Pixel closePx = At(b, w, h, static_cast<int>(close.min.x + 6), static_cast<int>((close.min.y + close.max.y) / 2));
    // The control only has to stand out from the backdrop: with the edge at 79 it must reach at
    // least 110.
    EXPECT_GT(closePx.r + closePx.g + closePx.b, edgeDuring.r + edgeDuring.g + edgeDuring.b + 30);
    stbi_image_free(a);
    stbi_image_free(b);
    engine::platform::ForceNetworkReachable(std::nullopt);
}

// The card is opaque and the game under it is not drawn meanwhile: the backdrop's colour is exact
// over a bright scene, no 3D draw is made while it shows, and the scene is drawn again after it.
TEST(AdvertCard, TheGameUnderTheCardIsNotDrawn) {
    engine::platform::ForceNetworkReachable(true);
    testing_support::TempDir dir;
    const std::string during = dir.File("during.png");
    engine::RuntimeOptions o;
    o.headless = false;
    o.offscreen = true;
    o.dataDir = dir.Path();
    o.screenshots = {{during, 2.0f}};
    engine::Runtime runtime(o);
    engine::Backends::InstallAll(runtime);
    runtime.LoadSceneFromJson("card.json", R"({"objects": [
        {"name": "Main Camera", "tag": "MainCamera", "transform": {"position": [0, 0, -5]},
         "components": [{"type": "Camera", "_clearFlags": "SolidColor", "_backgroundColor": [1, 1, 1]}]},
        {"name": "Wall", "transform": {"position": [0, 0, 2], "scale": [40, 40, 1]},
         "components": [{"type": "MeshRenderer", "_mesh": "box", "_color": [1, 1, 0.2]}]}]})");
    Advertisement::Initialize("1", false);
    for (int i = 0; i < 60; ++i) runtime.Frame(1.0f / 60);
    // The scene is drawn without a card; otherwise the zero below would prove nothing.
    EXPECT_GT(engine::FrameCounters::Get().draws, 0);
    auto* content = Advertisement::GetPlacementContent("video");
    ASSERT_NE(content, nullptr);
    Advertisement::Show(*content);
    // Summed over all 60 frames, so a single frame that draws the scene is enough to fail.
    int drawsWhileShown = 0;
    for (int i = 0; i < 60; ++i) {
        runtime.Frame(1.0f / 60);
        drawsWhileShown += engine::FrameCounters::Get().draws;
    }
    EXPECT_TRUE(engine::AdvertService::Current()->IsShowing());
    EXPECT_EQ(drawsWhileShown, 0);

    int w = 0, h = 0, n = 0;
    unsigned char* b = stbi_load(during.c_str(), &w, &h, &n, 4);
    ASSERT_TRUE(b) << "no screenshot";
    const Pixel edge = At(b, w, h, 20, h / 2);  // the backdrop: 0.05, 0.08, 0.18
    // A colour of 0.05, 0.08, 0.18 times 255 is 12.75, 20.4, 45.9, which rounds to 13, 20, 46. A
    // card only 95% opaque over a full red of 255 would already give about 25 for red.
    EXPECT_NEAR(edge.r, 13, 1);
    EXPECT_NEAR(edge.g, 20, 1);
    EXPECT_NEAR(edge.b, 46, 1);
    stbi_image_free(b);

    // Nobody presses the close control here, so the card has to end by itself within six more
    // seconds.
    for (int i = 0; i < 60 * 6 && engine::AdvertService::Current()->IsShowing(); ++i) runtime.Frame(1.0f / 60);
    ASSERT_FALSE(engine::AdvertService::Current()->IsShowing());
    // One whole frame after the card, since the counters may still describe a frame in which it
    // was up.
    runtime.Frame(1.0f / 60);
    EXPECT_GT(engine::FrameCounters::Get().draws, 0);
    engine::platform::ForceNetworkReachable(std::nullopt);
}

}  // namespace

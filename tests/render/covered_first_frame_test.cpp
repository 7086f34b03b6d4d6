// The launch's first frame draws only what shows: under an opaque image that fills the screen the
// 3D scene is cleared instead of drawn (its shaders wait for the second frame), so the first
// picture is up sooner and looks the same. Anything that lets the scene show through keeps it.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <memory>
#include <string>

#include "engine/frame_counters.h"
#include "engine/runtime.h"
#include "tests/support/harness.h"

using namespace engine;

namespace {

struct CoverCase {
    const char* what;
    const char* rect;   // the cover's RectTransform fields
    const char* image;  // its Image fields
    bool hidesTheScene;
};

const CoverCase kCovers[] = {
    {"an opaque full-screen image", R"("_anchorMin": [0, 0], "_anchorMax": [1, 1], "_sizeDelta": [0, 0])",
     R"("_color": [0.2, 0.4, 0.6, 1])", true},
    {"one larger than the screen", R"("_anchorMin": [0, 0], "_anchorMax": [1, 1], "_sizeDelta": [40, 40])",
     R"("_color": [0.2, 0.4, 0.6, 1])", true},
    {"a nearly opaque one", R"("_anchorMin": [0, 0], "_anchorMax": [1, 1], "_sizeDelta": [0, 0])",
     R"("_color": [0.2, 0.4, 0.6, 0.98])", false},
    {"one a pixel short of the edge", R"("_anchorMin": [0, 0], "_anchorMax": [1, 1], "_sizeDelta": [-2, 0])",
     R"("_color": [0.2, 0.4, 0.6, 1])", false},
    {"one with rounded corners", R"("_anchorMin": [0, 0], "_anchorMax": [1, 1], "_sizeDelta": [0, 0])",
     R"("_color": [0.2, 0.4, 0.6, 1], "_cornerRadius": 6)", false},
    {"a sprite", R"("_anchorMin": [0, 0], "_anchorMax": [1, 1], "_sizeDelta": [0, 0])",
     R"("_color": [0.2, 0.4, 0.6, 1], "_sprite": "circle")", false},
    {"a fill short of full", R"("_anchorMin": [0, 0], "_anchorMax": [1, 1], "_sizeDelta": [0, 0])",
     R"("_color": [0.2, 0.4, 0.6, 1], "_fillMethod": "Horizontal", "_fillAmount": 0.99)", false},
};

std::string SceneWith(const CoverCase& c) {
    return std::string(R"({"objects": [
      {"name": "Cam", "tag": "MainCamera", "transform": {"position": [0, 0, -6]}, "components": [{"type": "Camera"}]},
      {"name": "Box", "components": [{"type": "MeshRenderer", "_mesh": "box", "_color": [1, 0, 0]}]},
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Cover", "components": [{"type": "RectTransform", )") +
           c.rect + R"(}, {"type": "Image", )" + c.image + R"(}]},
        {"name": "Badge", "components": [{"type": "RectTransform", "_sizeDelta": [20, 20]},
           {"type": "Image", "_color": [1, 1, 0, 1]}]}]}]})";
}

TEST(CoveredFirstFrame, TheSceneUnderAnOpaqueFullScreenImageIsNotDrawnUntilTheSecondFrame) {
    for (const CoverCase& c : kCovers) {
        SCOPED_TRACE(c.what);
        testing_support::TempDir dir;
        const std::string png = dir.File("first.png");
        RuntimeOptions o = testing_support::OffscreenWindow(dir.Path(), 320, 180);
        o.screenshots = {{png, 0.0f}};
        auto runtime = std::make_unique<Runtime>(o);
        Backends::InstallAll(*runtime);
        runtime->LoadSceneFromJson("cover.json", SceneWith(c));
        runtime->Frame(1.0f / 60.0f);
        if (c.hidesTheScene) EXPECT_EQ(FrameCounters::Get().draws, 0);
        else EXPECT_GT(FrameCounters::Get().draws, 0);
        runtime->Frame(1.0f / 60.0f);
        EXPECT_GT(FrameCounters::Get().draws, 0) << "the second frame draws the scene, hidden or not";
        if (!c.hidesTheScene) continue;
        // The first picture: the cover everywhere, what the UI draws after it on top.
        int w = 0, h = 0, n = 0;
        unsigned char* rgb = stbi_load(png.c_str(), &w, &h, &n, 3);
        ASSERT_NE(rgb, nullptr);
        const unsigned char* corner = rgb + 3 * (5 * w + 5);
        const unsigned char* middle = rgb + 3 * ((h / 2) * w + w / 2);
        EXPECT_EQ(corner[0], 51);
        EXPECT_EQ(corner[1], 102);
        EXPECT_EQ(corner[2], 153);
        EXPECT_EQ(middle[0], 255);
        EXPECT_EQ(middle[1], 255);
        EXPECT_EQ(middle[2], 0);
        stbi_image_free(rgb);
    }
}

}  // namespace

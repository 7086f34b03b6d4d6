// An orthographic view over a bending world, drawn (SDL's offscreen driver, read back through a
// screenshot) in the designed window and in one held upright, which sees three times as far up:
// a ramp of small boxes rises through the view, the world's bend pulls it down with the square of
// the distance, and the fog swallows it a little beyond the designed view's top. The upright view
// still shows the ramp at its top edge: its bend is eased and its fog pushed back, so it ends as
// the designed one does instead of sinking into the sky or the fog a third of the way down.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <memory>
#include <string>

#include "engine/assets.h"
#include "engine/render.h"
#include "engine/runtime.h"
#include "tests/support/harness.h"

using namespace engine;

namespace {

constexpr float kCurvature = -1.0f / 40;  // alone, it keeps the ramp below a height of 10

std::string RampScene() {
    std::string objects = R"([
      {"name": "Cam", "tag": "MainCamera",
       "components": [{"type": "Camera", "_orthographic": true, "_orthographicSize": 5, "_farClipPlane": 200,
                       "_clearFlags": "SolidColor", "_backgroundColor": [0, 0, 1]}]},
      {"name": "Light", "components": [{"type": "SceneLighting", "_fogColor": [0, 0, 1], "_fogStart": 8,
                                        "_fogEnd": 9}]})";
    for (int i = 2; i <= 120; ++i) {
        const std::string d = std::to_string(i * 0.5f);
        objects += R"(, {"name": "Step)" + std::to_string(i) + R"(", "transform": {"position": [0, )" + d + ", " + d +
                   R"(], "scale": 0.6}, "components": [{"type": "MeshRenderer", "_mesh": "box", "_material": "sled_world"}]})";
    }
    return R"({"objects": )" + objects + "]}";
}

// How many pixels of the image's top tenth, in the middle fifth of its width, show something other
// than the background.
int DrawnAtTheTop(int width, int height) {
    testing_support::TempDir data, out;
    RuntimeOptions o = testing_support::OffscreenWindow(data.Path(), width, height);
    o.screenshots = {{out.File("shot.png"), 0.0f}};
    auto runtime = std::make_unique<Runtime>(o);
    Backends::InstallAll(*runtime);
    runtime->LoadSceneFromJson("ramp.json", RampScene());
    Assets::Load<Material>("sled_world").SetFloat("_CurvatureY", kCurvature);
    runtime->Frame(1.0f / 60.0f);
    int w = 0, h = 0, n = 0;
    unsigned char* pixels = stbi_load(out.File("shot.png").c_str(), &w, &h, &n, 3);
    if (!pixels || w != width || h != height) {
        if (pixels) stbi_image_free(pixels);
        ADD_FAILURE() << "no screenshot of " << width << "x" << height;
        return -1;
    }
    int drawn = 0;
    for (int y = 0; y < height / 10; ++y)
        for (int x = width * 2 / 5; x < width * 3 / 5; ++x) {
            const unsigned char* p = pixels + (y * width + x) * 3;
            if (p[0] > 40 || p[1] > 40 || p[2] < 215) ++drawn;
        }
    stbi_image_free(pixels);
    return drawn;
}

}  // namespace

TEST(TallOrthographicView, ShowsTheBendingFoggedTrackUpToItsTopEdgeAsTheDesignedViewDoes) {
    for (const auto& [width, height] : {std::pair{320, 180}, std::pair{180, 320}, std::pair{144, 320}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        EXPECT_GT(DrawnAtTheTop(width, height), 20);
    }
}

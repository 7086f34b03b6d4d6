// The interface kept as a picture over a scaled-down 3D view (engine/ui/cached_layer.h), on the
// real renderer: frame by frame it shows what drawing every quad over the scaled-up view shows,
// exactly on frames whose interface changed, to the rounding of the picture's bytes on the others;
// a changed text and a moved 3D object show at once.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/shared/scene_image.h"
#include "engine/ui.h"
#include "engine/ui/cached_layer.h"
#include "tests/support/harness.h"

using namespace engine;

namespace {

constexpr int kWidth = 320, kHeight = 180;
// Frame 1 is drawn before the UI backend composes; from frame 2 on the quads are compared with
// the frame before's, and after kStill frames in a row of the same ones a picture is kept.
constexpr int kStill = engine::ui::detail::CachedLayer::kStillFramesBeforeKeeping;
constexpr int kKept = 2 + kStill;       // the first picture
constexpr int kBallMoves = kKept + 2;   // under a picture laid
constexpr int kScoreChanges = kKept + 3;
constexpr int kKeptAgain = kScoreChanges + kStill;
constexpr int kFrames = kKeptAgain + 2;

const char* kScene = R"({"objects": [
  {"name": "Cam", "tag": "MainCamera", "transform": {"position": [0, 0, -6]},
   "components": [{"type": "Camera", "_clearFlags": "SolidColor", "_backgroundColor": [0.1, 0.2, 0.4]}]},
  {"name": "Ball", "transform": {"position": [0, 0, 0], "scale": [2, 2, 2]},
   "components": [{"type": "MeshRenderer", "_mesh": "sphere", "_color": [1, 0.6, 0.2]}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Panel", "components": [{"type": "RectTransform", "_anchoredPosition": [-300, 100], "_sizeDelta": [500, 300]},
       {"type": "Image", "_color": [1, 1, 1, 0.6], "_cornerRadius": 40}]},
    {"name": "Score", "components": [{"type": "RectTransform", "_anchoredPosition": [-300, 100], "_sizeDelta": [500, 200]},
       {"type": "Text", "_text": "1,234", "_fontSize": 120, "_color": [0.1, 0.2, 0.5, 1],
        "_outlineWidth": 4, "_outlineColor": [1, 1, 1, 0.8], "_shadowOffset": [4, -4]}]},
    {"name": "Button", "components": [{"type": "RectTransform", "_anchoredPosition": [300, -250], "_sizeDelta": [400, 140]},
       {"type": "Image", "_color": [0.8, 0.1, 0.1, 0.9], "_cornerRadius": 60}]}
  ]}
]})";

using Picture = std::vector<unsigned char>;

// Frames 1..kFrames at half size, the ball moved and the score changed before the frames so named.
// `layered`: as the game runs; else the UI backend's picture is switched off after the first
// frame, so the render backend scales the view up and every quad is drawn over it.
std::vector<Picture> Frames(bool layered) {
    testing_support::TempDir data, out;
    RuntimeOptions o = testing_support::OffscreenWindow(data.Path(), kWidth, kHeight);
    o.renderScale = 0.5f;
    for (int f = 1; f <= kFrames; ++f)
        o.screenshots.push_back({out.File("f" + std::to_string(f) + ".png"), (f - 0.5f) / 60.0f});
    auto runtime = std::make_unique<Runtime>(o);
    Backends::InstallAll(*runtime);
    runtime->LoadSceneFromJson("picture.json", kScene);
    for (int f = 1; f <= kFrames; ++f) {
        if (f == kScoreChanges) Objects::Find("Canvas/Score")->GetComponent<ui::Text>()->SetText("1,240");
        if (f == kBallMoves) Objects::Find("Ball")->GetTransform().SetPosition({1.5f, 0.5f, 0});
        runtime->Frame(1.0f / 60.0f);
        if (f == 1 && !layered) scene_image::SetComposer(false);
    }
    std::vector<Picture> pictures;
    for (int f = 1; f <= kFrames; ++f) {
        int w = 0, h = 0, n = 0;
        unsigned char* p = stbi_load(out.File("f" + std::to_string(f) + ".png").c_str(), &w, &h, &n, 3);
        Picture picture;
        if (p && w == kWidth && h == kHeight) picture.assign(p, p + kWidth * kHeight * 3);
        if (p) stbi_image_free(p);
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

struct Difference {
    int most = 0;
    int overOne = 0;  // pixels with a channel more than one level apart
};

Difference Compare(const Picture& a, const Picture& b) {
    Difference d;
    for (std::size_t i = 0; i < a.size(); i += 3) {
        int px = 0;
        for (int c = 0; c < 3; ++c) px = std::max(px, std::abs(a[i + c] - b[i + c]));
        d.most = std::max(d.most, px);
        if (px > 1) ++d.overOne;
    }
    return d;
}

}  // namespace

TEST(InterfacePicture, EachFrameShowsWhatDrawingEveryQuadShows) {
    const std::vector<Picture> layered = Frames(true), plain = Frames(false);
    ASSERT_EQ(layered.size(), plain.size());
    // Drawn quad by quad in both runs (exactly the same pictures), or laid from a kept picture.
    auto laid = [](int f) { return (f >= kKept && f < kScoreChanges) || f >= kKeptAgain; };
    int pictureRounding = 0;
    for (int f = 1; f <= kFrames; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f) + (laid(f) ? ", laid from a picture" : ", drawn quad by quad"));
        const Picture &a = layered[static_cast<std::size_t>(f - 1)], &b = plain[static_cast<std::size_t>(f - 1)];
        ASSERT_FALSE(a.empty());
        ASSERT_FALSE(b.empty());
        const Difference d = Compare(a, b);
        if (!laid(f)) {
            EXPECT_EQ(d.most, 0);
        } else {
            // Rounding where translucent quads overlap; a stale score or ball would differ by far more.
            EXPECT_LE(d.most, 12);
            EXPECT_LE(d.overOne, kWidth * kHeight / 500);
            pictureRounding = std::max(pictureRounding, d.most);
        }
    }
    EXPECT_GT(pictureRounding, 0) << "the picture was never laid: every frame was drawn quad by quad";
    // What changed shows: the score's pixels and the ball's moved between the frames around.
    EXPECT_GT(Compare(layered[kBallMoves - 2], layered[kBallMoves - 1]).overOne, 50);
    EXPECT_GT(Compare(layered[kScoreChanges - 2], layered[kScoreChanges - 1]).overOne, 50);
}

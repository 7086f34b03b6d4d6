// Static batching on the real renderer (SDL's offscreen driver): mesh renderers that stand still
// are drawn merged, in fewer calls, with the same picture; one that moves, or goes, leaves its
// batch and is drawn where it now is (or not at all), the rest batched again.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/frame_counters.h"
#include "engine/render.h"
#include "engine/render/static_batches.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "tests/support/harness.h"

using namespace engine;

namespace {

constexpr int kWidth = 320, kHeight = 180;

struct BatchRun {
    testing_support::TempDir data, out;
    std::unique_ptr<Runtime> runtime;
    explicit BatchRun(std::vector<std::pair<std::string, float>> shots) {
        RuntimeOptions o;
        o.headless = false;
        o.offscreen = true;
        o.dataDir = data.Path();
        o.screenWidth = kWidth;
        o.screenHeight = kHeight;
        for (auto& [name, seconds] : shots) o.screenshots.push_back({out.File(name), seconds});
        runtime = std::make_unique<Runtime>(o);
        Backends::InstallAll(*runtime);
        // Four shapes of the one default material in one ground cell; only the capsule is in the
        // right half of the screen.
        runtime->LoadSceneFromJson("batch.json", R"({"objects": [
          {"name": "Cam", "tag": "MainCamera", "transform": {"position": [5, 1, -8]},
           "components": [{"type": "Camera", "_clearFlags": "SolidColor", "_backgroundColor": [0, 0, 0]}]},
          {"name": "Box", "transform": {"position": [2, 0, 0], "rotation": [20, 30, 0]},
           "components": [{"type": "MeshRenderer", "_mesh": "box", "_color": [1, 0.2, 0.2]}]},
          {"name": "Ball", "transform": {"position": [4, 0, 0], "scale": [1, 2, 1]},
           "components": [{"type": "MeshRenderer", "_mesh": "sphere", "_color": [0.2, 1, 0.2]}]},
          {"name": "Drum", "transform": {"position": [3, 2, 1], "scale": [-1, 1, 1]},
           "components": [{"type": "MeshRenderer", "_mesh": "cylinder"}]},
          {"name": "Pill", "transform": {"position": [7.5, 0, 0]},
           "components": [{"type": "MeshRenderer", "_mesh": "capsule", "_color": [0.3, 0.3, 1]}]}
        ]})");
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) runtime->Frame(1.0f / 60.0f);
    }
    int Draws() const { return FrameCounters::Get().draws; }
    std::vector<unsigned char> Image(const std::string& name) const {
        int w = 0, h = 0, n = 0;
        unsigned char* p = stbi_load(out.File(name).c_str(), &w, &h, &n, 3);
        std::vector<unsigned char> pixels;
        if (p && w == kWidth && h == kHeight) pixels.assign(p, p + kWidth * kHeight * 3);
        if (p) stbi_image_free(p);
        return pixels;
    }
};

int MostDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    int most = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) most = std::max(most, std::abs(a[i] - b[i]));
    return most;
}

// How many pixels of the right half are lit (the capsule's side of the screen).
int LitOnTheRight(const std::vector<unsigned char>& img) {
    int lit = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = kWidth / 2 + 10; x < kWidth; ++x) {
            const unsigned char* p = &img[(y * kWidth + x) * 3];
            lit += p[0] + p[1] + p[2] > 60;
        }
    return lit;
}

}  // namespace

TEST(StaticBatches, StillShapesAreDrawnInOneCallWithTheSamePicture) {
    const float late = (StaticBatches::kStillFrames + 20) / 60.0f;
    BatchRun run({{"early.png", 0.05f}, {"late.png", late}});
    run.Frames(5);
    EXPECT_EQ(run.Draws(), 1);  // not batched yet: small meshes, moved into world space and merged
    run.Frames(StaticBatches::kStillFrames + 20);
    EXPECT_EQ(run.Draws(), 1);  // all four in one cell, one material: one batch
    const auto early = run.Image("early.png"), after = run.Image("late.png");
    ASSERT_FALSE(early.empty());
    ASSERT_FALSE(after.empty());
    EXPECT_LE(MostDifference(early, after), 1) << "merged and batched, the picture must be the same";
}

TEST(StaticBatches, AShapeThatMovesOrGoesLeavesItsBatch) {
    const int still = static_cast<int>(StaticBatches::kStillFrames);
    const float moved = (still + 12) / 60.0f, gone = (still + 22) / 60.0f;
    BatchRun run({{"moved.png", moved}, {"gone.png", gone}});
    run.Frames(still + 5);
    ASSERT_EQ(run.Draws(), 1);
    // The capsule crosses to the left: drawn on its own from now on, the other three batched again.
    SceneObject* pill = Objects::Find("Pill");
    ASSERT_NE(pill, nullptr);
    pill->GetTransform().SetPosition({4.5f, -1.5f, 0});
    run.Frames(1);
    EXPECT_EQ(run.Draws(), 2);
    run.Frames(10);
    EXPECT_EQ(run.Draws(), 2) << "a shape that moved is not batched again";
    // It goes back where it was, and a batched shape goes away.
    pill->GetTransform().SetPosition({7.5f, 0, 0});
    SceneObject* ball = Objects::Find("Ball");
    ASSERT_NE(ball, nullptr);
    run.Frames(1);
    ball->SetActive(false);
    run.Frames(10);
    EXPECT_EQ(run.Draws(), 2);  // box and drum batched again, the capsule on its own
    const auto atLeft = run.Image("moved.png"), back = run.Image("gone.png");
    ASSERT_FALSE(atLeft.empty());
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(LitOnTheRight(atLeft), 0) << "the capsule was still drawn where it stood";
    EXPECT_GT(LitOnTheRight(back), 200) << "the capsule is drawn where it went back to";
    const Vector3 b = Camera::Main()->WorldToScreenPoint({4, 0, 0});
    const unsigned char* p = &back[((kHeight - 1 - static_cast<int>(b.y)) * kWidth + static_cast<int>(b.x)) * 3];
    EXPECT_LT(p[0] + p[1] + p[2], 30) << "the deactivated ball is still drawn";
}

namespace {

// A root object at `x` holding `count` spheres in its ground cell.
std::string Group(const char* name, float x, int count, bool active) {
    std::string children;
    for (int i = 0; i < count; ++i)
        children += std::string(i ? "," : "") + R"({"name": "S)" + std::to_string(i) + R"(", "transform": {"position": [)" +
                    std::to_string(i) + R"(, 0, 0]}, "components": [{"type": "MeshRenderer", "_mesh": "sphere"}]})";
    return std::string(R"({"name": ")") + name + R"(", "active": )" + (active ? "true" : "false") +
           R"(, "transform": {"position": [)" + std::to_string(x) + R"(, 0, 5]}, "children": [)" + children + "]}";
}

std::size_t BatchBytes(const StaticBatches& batches) {
    std::size_t bytes = 0;
    for (const StaticBatches::Batch& b : batches.Batches()) {
        const Mesh& m = *b.mesh;
        bytes += m.positions.capacity() * sizeof(Vector3) + m.normals.capacity() * sizeof(Vector3) +
                 m.colors.capacity() * sizeof(Color) + m.indices.capacity() * sizeof(std::uint32_t);
    }
    return bytes;
}

}  // namespace

// A batch goes where the memory of a free one fits it, so that over a long session (the sled's
// cells come and go) each place does not grow in turn to the largest batch ever built.
TEST(StaticBatches, ABatchTakesTheFreePlaceThatFitsItAndItsMemoryStaysPut) {
    RuntimeOptions o;
    o.headless = true;
    testing_support::TempDir data;
    o.dataDir = data.Path();
    Runtime runtime(o);
    Backends::InstallAll(runtime);  // the mesh loaders
    runtime.LoadSceneFromJson("cells.json", std::string(R"({"objects": [)") + Group("Small", 5, 1, true) + "," +
                                                Group("Big1", 30, 6, false) + "," + Group("Big2", 55, 6, false) + "]}");
    StaticBatches batches;
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) batches.Update({0, 1, -10}, {0, 0, 1});
    };
    const int still = static_cast<int>(StaticBatches::kStillFrames) + 2;
    frames(still);  // the small group's batch, in the first place
    Objects::Find("Big1")->SetActive(true);
    frames(still);  // the big one's, in a second
    ASSERT_EQ(batches.Batches().size(), 2u);
    const std::size_t bytes = BatchBytes(batches);
    // Both go; another big group stands still: it takes the big place, not the first free one.
    Objects::Find("Small")->SetActive(false);
    Objects::Find("Big1")->SetActive(false);
    frames(2);
    Objects::Find("Big2")->SetActive(true);
    frames(still);
    ASSERT_EQ(batches.Batches().size(), 2u);
    int valid = 0;
    for (const StaticBatches::Batch& b : batches.Batches()) valid += b.valid ? 1 : 0;
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(BatchBytes(batches), bytes);
    // A batch's memory is what it holds, not a doubling's slack.
    for (const StaticBatches::Batch& b : batches.Batches()) {
        if (!b.valid) continue;
        EXPECT_EQ(b.mesh->positions.capacity(), b.mesh->positions.size());
    }
}

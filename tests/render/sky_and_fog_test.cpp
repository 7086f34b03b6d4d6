// The gradient sky and the fog as drawn (SDL's offscreen driver, read back through a
// screenshot), against the same formulas worked out here per pixel: the sky is drawn only above
// the horizon with the clear giving the horizon colour below it, and fog is per vertex on small
// triangles and per pixel on long ones.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/camera.h"
#include "engine/render/gl_renderer.h"
#include "engine/render.h"
#include "engine/runtime.h"
#include "tests/support/harness.h"

using namespace engine;

namespace {

constexpr int kWidth = 320, kHeight = 180;

struct Shot {
    testing_support::TempDir data, out;
    std::unique_ptr<Runtime> runtime;
    unsigned char* pixels = nullptr;
    Matrix4 inverseViewProj{1.0f};
    Vector3 eye{0};

    explicit Shot(const std::string& objects) {
        RuntimeOptions o;
        o.headless = false;
        o.offscreen = true;
        o.dataDir = data.Path();
        o.screenWidth = kWidth;
        o.screenHeight = kHeight;
        o.screenshots = {{out.File("shot.png"), 0.0f}};
        runtime = std::make_unique<Runtime>(o);
        Backends::InstallAll(*runtime);
        runtime->LoadSceneFromJson("sky.json", R"({"objects": )" + objects + "}");
        runtime->Frame(1.0f / 60.0f);
        int w = 0, h = 0, n = 0;
        pixels = stbi_load(out.File("shot.png").c_str(), &w, &h, &n, 3);
        if (pixels && (w != kWidth || h != kHeight)) {
            stbi_image_free(pixels);
            pixels = nullptr;
        }
        const Camera* cam = Camera::Main();
        if (cam) {
            inverseViewProj = glm::inverse(cam->ViewProjectionMatrix());
            eye = cam->GetTransform().Position();
        }
    }
    ~Shot() {
        if (pixels) stbi_image_free(pixels);
    }
    // Image rows run from the top.
    Vector3 At(int x, int y) const {
        const unsigned char* p = pixels + (y * kWidth + x) * 3;
        return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
    }
    // The world-space direction through the middle of pixel (x, y).
    Vector3 Ray(int x, int y) const {
        const float nx = (static_cast<float>(x) + 0.5f) / kWidth * 2 - 1;
        const float ny = 1 - (static_cast<float>(y) + 0.5f) / kHeight * 2;
        Vector4 f = inverseViewProj * Vector4(nx, ny, 1, 1);
        return math::Normalize(Vector3(f) / f.w - eye);
    }
};

float Smoothstep(float a, float b, float x) {
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

std::string SkyCamera(float pitch) {
    return R"({"name": "Cam", "tag": "MainCamera", "transform": {"position": [0, 3, 0], "rotation": [)" +
           std::to_string(pitch) +
           R"(, 0, 0]}, "components": [{"type": "Camera", "_fieldOfView": 60, "_clearFlags": "Gradient",
             "_skyTopColor": [0, 0, 1], "_skyHorizonColor": [1, 0.5, 0]}]})";
}

}  // namespace

// Looking a little down (the horizon crosses the screen), up (sky everywhere, some of it wholly
// the top colour) and straight down (no sky at all): every sampled pixel is the gradient of its
// own view ray, the horizon colour below the horizon.
TEST(GradientSky, EveryPixelIsTheGradientOfItsViewRay) {
    for (float pitch : {12.0f, -35.0f, 90.0f}) {
        SCOPED_TRACE("pitch " + std::to_string(pitch));
        Shot shot("[" + SkyCamera(pitch) + "]");
        ASSERT_NE(shot.pixels, nullptr);
        int above = 0, below = 0;
        for (int y = 0; y < kHeight; y += 3)
            for (int x = 0; x < kWidth; x += 7) {
                const float up = shot.Ray(x, y).y;
                (up > 0 ? above : below)++;
                const float t = Smoothstep(0, 0.28f, up);
                const Vector3 want = glm::mix(Vector3(1, 0.5f, 0), Vector3(0, 0, 1), t);
                const Vector3 got = shot.At(x, y);
                ASSERT_NEAR(got.x, want.x, 2.5f / 255) << "pixel " << x << ", " << y;
                ASSERT_NEAR(got.y, want.y, 2.5f / 255) << "pixel " << x << ", " << y;
                ASSERT_NEAR(got.z, want.z, 2.5f / 255) << "pixel " << x << ", " << y;
            }
        if (pitch == 12.0f) {
            EXPECT_GT(above, 0);
            EXPECT_GT(below, 0);
        }
        if (pitch == 90.0f) {
            EXPECT_EQ(above, 0);
        }
    }
}

// The cut itself, for a camera turned about: level, up, down, and up with a roll (the horizon
// slants and cuts off one corner). Every corner lies on the screen and on the sky side, every
// screen corner on the sky side is kept.
TEST(GradientSky, TheSkyPolygonIsTheScreenAboveTheHorizon) {
    testing_support::Harness h;
    h.LoadSnippet(R"([{"name": "Cam", "transform": {"position": [0, 3, 0]},
                       "components": [{"type": "Camera", "_fieldOfView": 60}]}])");
    Camera& cam = h.Get<Camera>("Cam");
    struct Case {
        float pitch, roll;
        int corners;
    };
    for (const Case& k : {Case{0, 0, 4}, Case{-80, 0, 4}, Case{80, 0, 0}, Case{-20, 40, 5}, Case{15, 25, 3},
                          Case{-20, 25, 5}}) {
        SCOPED_TRACE("pitch " + std::to_string(k.pitch) + " roll " + std::to_string(k.roll));
        cam.GetTransform().SetRotation(math::Euler(k.pitch, 0, k.roll));
        const Matrix4 inv = glm::inverse(cam.ViewProjectionMatrix());
        const Vector3 eye = cam.GetTransform().Position();
        auto up = [&](float x, float y) {
            Vector4 f = inv * Vector4(x, y, 1, 1);
            return (Vector3(f) / f.w - eye).y;
        };
        float c[10];
        const int n = SkyPolygon(inv, eye, c);
        EXPECT_EQ(n, k.corners);
        for (int i = 0; i < n; ++i) {
            EXPECT_LE(std::fabs(c[2 * i]), 1.0f + 1e-5f);
            EXPECT_LE(std::fabs(c[2 * i + 1]), 1.0f + 1e-5f);
            EXPECT_GE(up(c[2 * i], c[2 * i + 1]), -1e-3f);
        }
        int kept = 0;
        for (float x : {-1.0f, 1.0f})
            for (float y : {-1.0f, 1.0f})
                if (up(x, y) >= 0)
                    for (int i = 0; i < n; ++i)
                        if (c[2 * i] == x && c[2 * i + 1] == y) ++kept;
        int sky = 0;
        for (float x : {-1.0f, 1.0f})
            for (float y : {-1.0f, 1.0f}) sky += up(x, y) >= 0;
        EXPECT_EQ(kept, sky);
    }
}

// White unlit shapes fogged to black: a box made of small triangles and a ground plane of
// 100-m cells both show the fog of each pixel's own distance (per vertex would be far off on
// the plane: its corners lie wholly outside the fog).
TEST(Fog, FollowsEachPixelsDistanceOnSmallAndLongTriangles) {
    const std::string scene = R"([
      {"name": "Cam", "tag": "MainCamera", "transform": {"position": [0, 2, 0], "rotation": [8, 0, 0]},
       "components": [{"type": "Camera", "_fieldOfView": 60, "_farClipPlane": 500, "_clearFlags": "SolidColor",
                       "_backgroundColor": [0, 0, 1]}]},
      {"name": "Light", "components": [{"type": "SceneLighting", "_fogColor": [0, 0, 0], "_fogStart": 8,
                                        "_fogEnd": 40}]},
      {"name": "Ground", "transform": {"scale": [100, 1, 100]},
       "components": [{"type": "MeshRenderer", "_mesh": "plane", "_material": "unlit"}]},
      {"name": "Box", "transform": {"position": [4, 1.5, 20], "scale": 2},
       "components": [{"type": "MeshRenderer", "_mesh": "box", "_material": "unlit"}]}
    ])";
    Shot shot(scene);
    ASSERT_NE(shot.pixels, nullptr);
    const Vector3 boxPoint = Camera::Main()->WorldToScreenPoint({4, 1.5f, 19});
    const int bx = static_cast<int>(boxPoint.x), by = kHeight - 1 - static_cast<int>(boxPoint.y);
    {
        const float fog = Smoothstep(8, 40, math::Distance(Vector3(4, 1.5f, 19), shot.eye));
        EXPECT_NEAR(shot.At(bx, by).x, 1 - fog, 6.0f / 255) << "box";
    }
    int checked = 0;
    for (int y = kHeight / 2; y < kHeight; y += 4)
        for (int x = 0; x < kWidth / 2; x += 9) {
            const Vector3 ray = shot.Ray(x, y);
            if (ray.y > -0.02f) continue;
            const float distance = shot.eye.y / -ray.y;
            const float fog = Smoothstep(8, 40, distance);
            const Vector3 got = shot.At(x, y);
            ASSERT_NEAR(got.x, 1 - fog, 3.0f / 255) << "ground pixel " << x << ", " << y << " at " << distance;
            ASSERT_NEAR(got.z, 1 - fog, 3.0f / 255) << "ground pixel " << x << ", " << y;
            ++checked;
        }
    EXPECT_GT(checked, 50);
}

/*
 * Checks the camera's mappings between world, screen, viewport and clip space, its culling planes,
 * its fit to different window shapes, and the choice of main camera. Scenes come from JSON
 * snippets loaded into a harness, and the camera is then driven through its setters. Expected
 * values come from hand geometry or from sending a point through one mapping and back through
 * another. Window size is part of the shared state: tests change it on the harness runtime and
 * query the camera straight away, with no step between.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/assets.h"
#include "engine/camera.h"
#include "engine/project.h"
#include "engine/scene.h"
#include "tests/support/harness.h"

using namespace engine;

namespace {

// Poses the camera off the origin with pitch and yaw, so a mapping that ignored position or
// rotation would fail. GoogleTest builds a new fixture for each test, so a projection mode set in
// one does not reach the next.
struct CameraFixture : ::testing::Test {
    testing_support::Harness h;
    Camera* cam = nullptr;
    void SetUp() override {
        h.LoadSnippet(R"([{"name": "Cam", "tag": "MainCamera",
                           "transform": {"position": [1, 2, -10], "rotation": [10, 20, 0]},
                           "components": [{"type": "Camera"}]}])");
        h.Step();
        cam = Camera::Main();
        // A fatal failure in SetUp makes GoogleTest skip the test body, which is why the tests use
        // cam without a null check.
        ASSERT_NE(cam, nullptr);
    }
};

TEST_F(CameraFixture, WorldToScreenToWorldRoundTrips) {
    for (bool ortho : {false, true}) {
        cam->SetOrthographic(ortho);
        // The last point is half a unit from the camera along world z, a depth of about 0.46 once
        // pitch and yaw are counted (0.5 * cos 10 * cos 20), so it exercises close range.
        const Vector3 points[] = {{0, 0, 0}, {3, -1, 5}, {-2, 4, 20}, {1, 2, -9.5f}};
        for (const Vector3& p : points) {
            Vector3 s = cam->WorldToScreenPoint(p);
            // This can be inverted because s.z carries the depth; x and y alone would fix a line,
            // not a point.
            Vector3 back = cam->ScreenToWorldPoint(s);
            EXPECT_NEAR(glm::length(back - p), 0.0f, 1e-3f) << "ortho " << ortho << " point " << p.x << "," << p.y << "," << p.z;
            Vector3 v = cam->WorldToViewportPoint(p);
            EXPECT_NEAR(glm::length(cam->ViewportToWorldPoint(v) - p), 0.0f, 1e-3f);
        }
    }
}

TEST_F(CameraFixture, ScreenFollowsTheCameraAxesFromTheBottomLeft) {
    const Transform& t = cam->GetTransform();
    Vector3 ahead = t.Position() + t.Forward() * 10.0f;
    Vector3 centre = cam->WorldToScreenPoint(ahead);
    EXPECT_NEAR(centre.x, 640, 0.01f);
    EXPECT_NEAR(centre.y, 360, 0.01f);
    EXPECT_NEAR(centre.z, 10, 1e-3f);  // depth in front of the camera
    Vector3 right = cam->WorldToScreenPoint(ahead + t.Right());
    Vector3 up = cam->WorldToScreenPoint(ahead + t.Up());
    // One unit sideways at depth 10 moves 36 / tan(half the vertical field of view) pixels on a
    // 720-high screen, so passing 700 needs a field of view below about 62 degrees.
    EXPECT_GT(right.x, 700);
    EXPECT_NEAR(right.y, 360, 0.01f);
    EXPECT_GT(up.y, 420);
    EXPECT_LT(cam->WorldToScreenPoint(t.Position() - t.Forward() * 5.0f).z, 0);  // behind
}

TEST_F(CameraFixture, RayThroughTheScreenCentreGoesWhereTheCameraLooks) {
    const Transform& t = cam->GetTransform();
    for (bool ortho : {false, true}) {
        cam->SetOrthographic(ortho);
        Ray ray = cam->ScreenPointToRay({640, 360, 0});
        EXPECT_NEAR(glm::length(ray.direction - t.Forward()), 0.0f, 1e-4f);
        Vector3 target = t.Position() + t.Forward() * 25.0f;
        // Measured from the ray's own origin, so the check does not assume that rays start at the
        // camera's position.
        Vector3 toTarget = target - ray.origin;
        // The target lies on the ray, in front of its origin.
        EXPECT_NEAR(glm::length(glm::cross(toTarget, ray.direction)), 0.0f, 1e-3f);
        // The cross product is also zero for a target directly behind the origin; the sign of the
        // dot product rules that out.
        EXPECT_GT(glm::dot(toTarget, ray.direction), 0);
    }
    // Off centre, the ray passes through the world point seen at that pixel.
    cam->SetOrthographic(false);
    Vector3 p(4, 1, 12);
    Vector3 s = cam->WorldToScreenPoint(p);
    Ray ray = cam->ScreenPointToRay(s);
    EXPECT_NEAR(glm::length(glm::cross(p - ray.origin, ray.direction)), 0.0f, 1e-3f);
}

TEST_F(CameraFixture, BoxTestAgainstTheViewVolume) {
    const Transform& t = cam->GetTransform();
    std::array<Plane, 6> planes;
    // The planes are copied into a local array, so they describe the pose at this call; moving the
    // camera later would need another call.
    cam->CalculateFrustumPlanes(planes);
    Vector3 ahead = t.Position() + t.Forward() * 10.0f;
    // The right edge of the view at that depth.
    Vector3 edge = cam->ScreenToWorldPoint({1280, 360, 10});
    struct Case {
        const char* what;
        Bounds box;
        bool visible;
    } cases[] = {
        {"inside", Bounds(ahead, Vector3(1)), true},
        {"straddling the right edge", Bounds(edge + t.Right() * 0.4f, Vector3(1)), true},
        {"just past the right edge", Bounds(edge + t.Right() * 2.0f, Vector3(1)), false},
        {"behind the camera", Bounds(t.Position() - t.Forward() * 5.0f, Vector3(2)), false},
        {"beyond the far plane", Bounds(t.Position() + t.Forward() * 2000.0f, Vector3(2)), false},
        {"around the camera", Bounds(t.Position(), Vector3(4)), true},
    };
    // The last box is centred on the camera, which lies before the near plane, so testing centres
    // alone would wrongly reject it.
    for (const Case& c : cases) EXPECT_EQ(Camera::TestPlanesAABB(planes, c.box), c.visible) << c.what;
}

TEST_F(CameraFixture, AnyWindowShapeKeepsTheDesignedWidthInViewAndNeverLessHeight) {
    // The design is 16:9. Narrower windows keep its width of view (more shows above and below);
    // wider ones keep its height (more shows at the sides).
    cam->GetTransform().SetRotation(math::Identity());
    cam->SetFieldOfView(52);
    cam->SetOrthographicSize(5);
    // The effective view scales by tangents, not angles. At 800x800 the height share is 16/9, so
    // the half-angle tangent grows from 0.488 to 0.867 and the field of view from 52 to about 82
    // degrees, not 92.
    const float design = 16.0f / 9.0f, tanHalf = std::tan(26 * math::Deg2Rad);
    struct Case {
        int width, height;
    } cases[] = {{1280, 720}, {800, 800}, {720, 1280}, {2560, 1080}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        h.Runtime().SetScreenSize(c.width, c.height);
        const float aspect = static_cast<float>(c.width) / static_cast<float>(c.height);
        // Shares are in units of the designed height. 800x800 gives 1.78 wide and 1.78 high;
        // 2560x1080 gives 2.37 wide and 1 high, since design / aspect is 0.75 and is clamped to 1.
        const float widthShare = std::max(aspect, design), heightShare = std::max(1.0f, design / aspect);

        cam->SetOrthographic(true);
        Vector3 left = cam->ViewportToWorldPoint({0, 0.5f, 0}), right = cam->ViewportToWorldPoint({1, 0.5f, 0});
        Vector3 bottom = cam->ViewportToWorldPoint({0.5f, 0, 0}), top = cam->ViewportToWorldPoint({0.5f, 1, 0});
        // The 10 is twice the orthographic size, which is a half height. With identity rotation
        // the view's axes match the world's, so plain x and y differences measure it.
        EXPECT_NEAR(right.x - left.x, 10.0f * widthShare, 1e-3f);
        EXPECT_NEAR(top.y - bottom.y, 10.0f * heightShare, 1e-3f);
        EXPECT_NEAR(cam->EffectiveOrthographicSize(), 5.0f * heightShare, 1e-4f);

        cam->SetOrthographic(false);
        // A point at the design's right edge, 10 units ahead, is at the window's right edge or inside.
        Vector3 origin = cam->GetTransform().Position();
        Vector3 edge = origin + Vector3(10 * tanHalf * design, 0, 10);
        Vector3 v = cam->WorldToViewportPoint(edge);
        // In the three windows no wider than the design this is 1, the window's edge. At 2560x1080
        // it is 0.5 + 0.5 * 0.75 = 0.875, inside the edge.
        EXPECT_NEAR(v.x, 0.5f + 0.5f * design / widthShare, 1e-4f);
        EXPECT_NEAR(cam->ViewportToWorldPoint(v).x, edge.x, 1e-3f);
        EXPECT_NEAR(std::tan(cam->EffectiveFieldOfView() * 0.5f * math::Deg2Rad), tanHalf * heightShare, 1e-4f);
        // The projection the renderer draws with agrees with the viewport mapping.
        Vector4 clip = cam->ProjectionMatrix() * cam->ViewMatrix() * Vector4(edge, 1);
        EXPECT_NEAR(clip.x / clip.w * 0.5f + 0.5f, v.x, 1e-4f);
    }
}

// A camera may show a narrower window's extra height mostly above the design's view: with all of
// it above, the lower edge is where the designed window has it, the width at every depth is the
// design's, and the projection drawn with agrees with the viewport mapping and the screen rays.
TEST(CameraDesign, TheExtraHeightOfANarrowerWindowCanGoAbove) {
    testing_support::Harness h(testing_support::HarnessOptions{.screenWidth = 1280, .screenHeight = 720});
    h.LoadSnippet(R"([{"name": "Cam", "transform": {"position": [0, 4, -8], "rotation": [17, 0, 0]},
                       "components": [{"type": "Camera", "_fieldOfView": 52, "_orthographicSize": 5}]}])");
    Camera& cam = h.Get<Camera>("Cam");
    // The camera is pitched, so heights are measured along its own up axis rather than world y.
    const Vector3 up = cam.GetTransform().Up();
    for (bool ortho : {false, true}) {
        SCOPED_TRACE(ortho ? "orthographic" : "perspective");
        cam.SetOrthographic(ortho);
        cam.SetExtraHeightAbove(0.5f);
        // Back to the designed shape before the reference points are taken, because the previous
        // pass leaves the window at 720x1280.
        h.Runtime().SetScreenSize(1280, 720);
        const Vector3 lower = cam.ViewportToWorldPoint({0.5f, 0, 10}), right = cam.ViewportToWorldPoint({1, 0.3f, 10});
        const float designedHeight = math::Dot(cam.ViewportToWorldPoint({0.5f, 1, 10}) - lower, up);
        h.Runtime().SetScreenSize(720, 1280);
        for (float above : {0.5f, 0.8f, 1.0f}) {
            SCOPED_TRACE(above);
            cam.SetExtraHeightAbove(above);
            const Vector3 shownLower = cam.ViewportToWorldPoint({0.5f, 0, 10});
            const float extra = math::Dot(cam.ViewportToWorldPoint({0.5f, 1, 10}) - shownLower, up) - designedHeight;
            // Guards the next check, which would pass trivially if there were no extra height. In
            // orthographic mode the height goes from 10 to 31.6, so extra is 21.6, and a share of
            // 0.8 above leaves 4.32 below.
            EXPECT_GT(extra, designedHeight);
            // This share of the extra height lies below the designed lower edge.
            EXPECT_NEAR(math::Dot(lower - shownLower, up), extra * (1 - above), 1e-3f);
            // The width at the same depth and height is the design's.
            const Vector3 v = cam.WorldToViewportPoint(right);
            EXPECT_NEAR(v.x, 1, 1e-4f);
            EXPECT_NEAR(glm::length(cam.ViewportToWorldPoint(v) - right), 0, 1e-3f);
            // The projection drawn with and the screen rays agree with the viewport mapping.
            const Vector4 clip = cam.ProjectionMatrix() * cam.ViewMatrix() * Vector4(right, 1);
            EXPECT_NEAR(clip.y / clip.w * 0.5f + 0.5f, v.y, 1e-4f);
            const Ray ray = cam.ViewportPointToRay(v);
            // Both vectors have unit length, so the cross product's length is the sine of the
            // angle between them.
            EXPECT_NEAR(glm::length(glm::cross(ray.direction, math::Normalize(right - ray.origin))), 0, 1e-4f);
        }
    }
}

TEST(CameraDesign, ACameraOrTheProjectSetsTheDesignedShape) {
    testing_support::TempAssets assets;
    std::string project = testing_support::ReadFile(std::string(SNOWBOUND_SOURCE_ASSETS) + "/project.json");
    // Inserted just after the opening brace; the fragment ends in a comma because the file's own
    // members follow it.
    project.insert(project.find('{') + 1, R"("display": {"designAspect": [4, 3]}, )");
    assets.Write("project.json", project);
    testing_support::HarnessOptions o;
    o.assetsRoot = assets.Path();
    o.screenWidth = 720;
    o.screenHeight = 720;
    testing_support::Harness h(o);
    h.LoadSnippet(R"([{"name": "A", "components": [{"type": "Camera", "_orthographic": true, "_orthographicSize": 3}]},
                      {"name": "B", "components": [{"type": "Camera", "_orthographic": true, "_orthographicSize": 3,
                                                    "_designAspect": 1}]}])");
    // The window is square, so the project's 4:3 design raises the half height from 3 to 4. Camera
    // B's own design aspect of 1 overrides the project's and matches the window, so it stays at 3.
    EXPECT_NEAR(h.Get<Camera>("A").EffectiveOrthographicSize(), 3.0f * 4 / 3, 1e-4f);
    EXPECT_NEAR(h.Get<Camera>("B").EffectiveOrthographicSize(), 3.0f, 1e-4f);

    for (const char* bad : {R"("display": {"designAspect": [16, 0]}, )", R"("display": {"designAspect": 1.5}, )",
                            R"("display": 3, )"}) {
        // Read afresh on each pass, so one bad fragment does not carry over into the next.
        std::string text = testing_support::ReadFile(std::string(SNOWBOUND_SOURCE_ASSETS) + "/project.json");
        text.insert(text.find('{') + 1, bad);
        testing_support::TempAssets broken;
        broken.Write("project.json", text);
        try {
            ProjectSettings::Load(broken.Path());
            // Reached when Load does not throw. The failure is non-fatal, so the remaining
            // fragments are still tried.
            ADD_FAILURE() << bad << " was accepted";
        } catch (const AssetError& e) {
            EXPECT_NE(std::string(e.what()).find("project.json: /display"), std::string::npos) << e.what();
        }
    }
}

TEST(CameraMain, IsTheEnabledCameraTaggedMainCamera) {
    testing_support::Harness h;
    // The untagged camera is listed first, so picking by scene order would return the wrong one.
    h.LoadSnippet(R"([{"name": "Other", "components": [{"type": "Camera"}]},
                      {"name": "Main", "tag": "MainCamera", "components": [{"type": "Camera"}]}])");
    h.Step();
    ASSERT_NE(Camera::Main(), nullptr);
    EXPECT_EQ(Camera::Main()->Object().Name(), "Main");
    // Other is still enabled here, so the null result below shows there is no fallback to an
    // untagged camera.
    Camera::Main()->SetEnabled(false);
    EXPECT_EQ(Camera::Main(), nullptr);
}

}  // namespace

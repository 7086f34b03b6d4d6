#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/scene.h"
#include "tests/support/harness.h"

using namespace engine;

namespace {

struct CameraFixture : ::testing::Test {
    testing_support::Harness h;
    Camera* cam = nullptr;
    void SetUp() override {
        h.LoadSnippet(R"([{"name": "Cam", "tag": "MainCamera",
                           "transform": {"position": [1, 2, -10], "rotation": [10, 20, 0]},
                           "components": [{"type": "Camera"}]}])");
        h.Step();
        cam = Camera::Main();
        ASSERT_NE(cam, nullptr);
    }
};

TEST_F(CameraFixture, WorldToScreenToWorldRoundTrips) {
    for (bool ortho : {false, true}) {
        cam->SetOrthographic(ortho);
        const Vector3 points[] = {{0, 0, 0}, {3, -1, 5}, {-2, 4, 20}, {1, 2, -9.5f}};
        for (const Vector3& p : points) {
            Vector3 s = cam->WorldToScreenPoint(p);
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
        Vector3 toTarget = target - ray.origin;
        // The target lies on the ray, in front of its origin.
        EXPECT_NEAR(glm::length(glm::cross(toTarget, ray.direction)), 0.0f, 1e-3f);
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
    for (const Case& c : cases) EXPECT_EQ(Camera::TestPlanesAABB(planes, c.box), c.visible) << c.what;
}

TEST_F(CameraFixture, OrthographicViewportEdgesAtDepthZeroAndAspectFollowsTheScreen) {
    cam->SetOrthographic(true);
    cam->SetOrthographicSize(5);
    cam->GetTransform().SetRotation(math::Identity());
    Vector3 left = cam->ViewportToWorldPoint({0, 0.5f, 0});
    Vector3 right = cam->ViewportToWorldPoint({1, 0.5f, 0});
    EXPECT_NEAR(right.x - left.x, 10.0f * 1280 / 720, 1e-3f);
    h.Runtime().SetScreenSize(800, 800);
    EXPECT_FLOAT_EQ(cam->Aspect(), 1.0f);
    right = cam->ViewportToWorldPoint({1, 0.5f, 0});
    left = cam->ViewportToWorldPoint({0, 0.5f, 0});
    EXPECT_NEAR(right.x - left.x, 10.0f, 1e-3f);
}

TEST(CameraMain, IsTheEnabledCameraTaggedMainCamera) {
    testing_support::Harness h;
    h.LoadSnippet(R"([{"name": "Other", "components": [{"type": "Camera"}]},
                      {"name": "Main", "tag": "MainCamera", "components": [{"type": "Camera"}]}])");
    h.Step();
    ASSERT_NE(Camera::Main(), nullptr);
    EXPECT_EQ(Camera::Main()->Object().Name(), "Main");
    Camera::Main()->SetEnabled(false);
    EXPECT_EQ(Camera::Main(), nullptr);
}

}  // namespace

// The real sled scene in windows of every shape: the lower part of the view lies on the track
// (below the slope the camera's near plane would show the sky), the screen edges the rider dies
// at stay where the design puts them, the obstacles spread across the whole width, and the track
// ahead reaches the top of the view however tall it is.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/camera.h"
#include "engine/physics.h"
#include "engine/project.h"
#include "engine/ray.h"
#include "sled/follow_transform.h"
#include "sled/ground.h"
#include "sled/object_placer.h"
#include "tests/support/harness.h"

namespace sled_tests {
namespace {

using engine::Vector3;

struct Shape {
    int width, height;
};

// Designed, portrait, square, a tall phone, and wider than designed.
constexpr Shape kShapes[] = {{1280, 720}, {720, 1280}, {1000, 1000}, {1080, 2400}, {2560, 1080}};

std::string Name(const Shape& s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

struct SledView {
    testing_support::Harness h;
    explicit SledView(const Shape& s)
        : h(testing_support::HarnessOptions{
              .frameTime = 0.02f, .seed = 5, .screenWidth = s.width, .screenHeight = s.height}) {
        h.LoadScene("sled");
        h.Step(3);
    }
    engine::Camera& Camera() { return h.Get<engine::Camera>("Main Camera"); }
};

TEST(SledFraming, TheTrackFillsTheLowerViewAndTheObstaclesTheWidthInEveryWindowShape) {
    float designedHalfWidth = 0;
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(Name(shape));
        SledView v(shape);
        engine::Camera& cam = v.Camera();
        const engine::LayerMask ground = engine::Layers::GetMask({"Ground"});
        for (float y : {0.0f, 0.02f, 0.15f, 0.35f})
            for (float x : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
                engine::RaycastHit hit;
                EXPECT_TRUE(engine::Physics::Raycast(cam.ViewportPointToRay(Vector3(x, y, 0)), hit,
                                                     cam.FarClipPlane(), ground,
                                                     engine::QueryTriggerInteraction::Ignore))
                    << "the sky shows at the viewport point " << x << ", " << y;
            }

        // The camera looks down the slope: the screen's left edge is at +x.
        const float left = cam.ViewportToWorldPoint(Vector3(0, 0.5f, 0)).x;
        const float right = cam.ViewportToWorldPoint(Vector3(1, 0.5f, 0)).x;
        EXPECT_NEAR(left, -right, 1e-3f);
        const float halfWidth = (left - right) * 0.5f;
        if (&shape == &kShapes[0]) designedHalfWidth = halfWidth;
        else if (shape.width * 9 <= shape.height * 16) EXPECT_NEAR(halfWidth, designedHalfWidth, 1e-3f);
        else EXPECT_GT(halfWidth, designedHalfWidth + 1);
        ASSERT_GT(designedHalfWidth, 30);

        float minX = 0, maxX = 0;
        int trees = 0;
        for (const game::Ground* tile : v.h.Get<game::ObjectPlacer>("Track").grounds())
            for (const engine::SceneObject* pine : tile->Pines()) {
                const float x = pine->GetTransform().Position().x;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                ++trees;
            }
        EXPECT_GT(trees, 20);
        EXPECT_LT(minX, -0.6f * designedHalfWidth) << "trees only near the centre line";
        EXPECT_GT(maxX, 0.6f * designedHalfWidth) << "trees only near the centre line";

        // The rider stays in view, in the lower half of a tall window.
        const Vector3 rider = cam.WorldToViewportPoint(v.h.Get("Sled").GetTransform().Position());
        EXPECT_GT(rider.y, 0.05f);
        EXPECT_LT(rider.y, 0.5f);
    }
}

// The conveyor moves on as the rider leaves a tile, so the least track ahead is seen just before
// that: the view from there (the camera keeps its offset from the rider) still ends on the track.
TEST(SledFraming, TheTrackAheadReachesTheTopOfTheViewUntilTheConveyorMovesOn) {
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(Name(shape));
        SledView v(shape);
        engine::Camera& cam = v.Camera();
        const engine::LayerMask ground = engine::Layers::GetMask({"Ground"});
        const auto& tiles = v.h.Get<game::ObjectPlacer>("Track").grounds();
        if (shape.width < shape.height) {
            EXPECT_GT(tiles.size(), 4u) << "an upright view needs more track";
        }
        const Vector3 rider = v.h.Get("Sled").GetTransform().Position();
        float leaveZ = 0;
        for (game::Ground* tile : tiles) {
            const engine::Bounds b = tile->GetBounds();
            if (b.Min().z < rider.z && rider.z <= b.Max().z) leaveZ = b.Min().z + 1;
        }
        ASSERT_LT(leaveZ, rider.z - 20) << "the rider is on no tile";
        engine::RaycastHit below;
        ASSERT_TRUE(engine::Physics::Raycast(engine::Ray(Vector3(rider.x, rider.y + 200, leaveZ), Vector3(0, -1, 0)),
                                             below, 1000, ground, engine::QueryTriggerInteraction::Ignore));
        engine::Transform& view = cam.GetTransform();
        view.SetPosition(view.Position() + (below.point - rider));
        for (float x : {0.05f, 0.5f, 0.95f}) {
            engine::RaycastHit hit{};
            EXPECT_TRUE(engine::Physics::Raycast(cam.ViewportPointToRay(Vector3(x, 0.98f, 0)), hit, cam.FarClipPlane(),
                                                 ground, engine::QueryTriggerInteraction::Ignore))
                << "the track ends below the top of the view at " << x;
        }
    }
}

TEST(SledFraming, TheDesignedWindowKeepsTheSceneFramingAndATallerOneRisesAlongTheCameraUp) {
    Vector3 designedAt, designedLowerEdge;
    {
        SledView designed(kShapes[0]);
        designedAt = designed.Camera().GetTransform().Position();
        designedLowerEdge = designed.Camera().ViewportToWorldPoint(Vector3(0.5f, 0, 0));
        EXPECT_EQ(designed.h.Get<game::FollowTransform>("Main Camera").FramingShift(),
                  Vector3(0, 0, 0));
    }
    SledView portrait(kShapes[1]);
    engine::Camera& cam = portrait.Camera();
    const float extra = cam.EffectiveOrthographicSize() - cam.OrthographicSize();
    EXPECT_GT(extra, 10);
    EXPECT_NEAR(glm::distance(cam.GetTransform().Position() - designedAt,
                              cam.GetTransform().Up() * extra),
                0, 1e-3f);
    EXPECT_NEAR(glm::distance(cam.ViewportToWorldPoint(Vector3(0.5f, 0, 0)), designedLowerEdge), 0,
                1e-2f)
        << "the lower edge is where the designed window has it";
}

}  // namespace
}  // namespace sled_tests

// Opaque ground hides what lies wholly under it: not visible (so it reports becoming invisible)
// and not drawn, but only where every sight line to it passes through the marked ground.
#include <gtest/gtest.h>

#include <string>

#include "engine/camera.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "tests/support/harness.h"

using namespace engine;

namespace {

class SunkProbe : public Component {
    SNOWBOUND_COMPONENT(SunkProbe, Component)
public:
    int invisible = 0;
    void OnBecameInvisible() override {
        ++invisible;
        Object().SetActive(false);  // retires, as a pooled ragdoll does
    }
};

}  // namespace

SNOWBOUND_REGISTER(SunkProbe) {}

namespace {

// A camera 5 above flat ground looking along +z; the ground is 20 x 20 around the origin.
std::string Scene(const std::string& camera, const std::string& ball, bool ground = true) {
    std::string s = R"([{"name": "Cam", "tag": "MainCamera", "transform": {"position": )" + camera +
                    R"(}, "components": [{"type": "Camera"}]},
      {"name": "Ball", "transform": {"position": )" + ball +
                    R"(}, "components": [{"type": "MeshRenderer", "_mesh": "sphere"}, {"type": "SunkProbe"}]})";
    if (ground)
        s += R"(, {"name": "Ground", "components": [{"type": "GroundOccluder", "_size": [20, 20]}]})";
    return s + "]";
}

TEST(GroundOccluder, HidesOnlyWhatEverySightLineMeetsTheGroundBefore) {
    struct Case {
        const char* what;
        std::string camera, ball;
        bool ground;
        bool visible;
    };
    const Case cases[] = {
        {"above the ground", "[0, 5, -10]", "[0, 2, 5]", true, true},
        {"wholly under it", "[0, 5, -10]", "[0, -2, 5]", true, false},
        {"under it, no ground marked", "[0, 5, -10]", "[0, -2, 5]", false, true},
        {"half sunk (the top shows)", "[0, 5, -10]", "[0, -0.3, 5]", true, true},
        {"under it, seen past the ground's far edge", "[0, 5, -10]", "[0, -2, 30]", true, true},
        {"under it, camera under the ground too", "[0, -5, -10]", "[0, -2, 5]", true, true},
        {"under it, camera outside the ground but looking through it", "[0, 5, -14]", "[0, -2, 5]", true, false},
    };
    for (const Case& c : cases) {
        testing_support::Harness h;
        h.LoadSnippet(Scene(c.camera, c.ball, c.ground));
        h.Step();
        auto& renderer = *h.Get("Ball").GetComponent<MeshRenderer>();
        EXPECT_EQ(renderer.IsVisible(), c.visible) << c.what;
    }
}

TEST(GroundOccluder, ASinkingObjectReportsInvisibleOnceWhollyUnderTheGroundAndRetires) {
    testing_support::Harness h;
    h.LoadSnippet(Scene("[0, 5, -10]", "[0, 0.6, 5]"));
    h.Step();
    SceneObject& ball = h.Get("Ball");
    auto& probe = *ball.GetComponent<SunkProbe>();
    auto& renderer = *ball.GetComponent<MeshRenderer>();
    ASSERT_TRUE(renderer.IsVisible());
    const float radius = renderer.GetBounds().extents.y;
    int frames = 0;
    while (ball.ActiveSelf() && frames < 200) {
        Vector3 p = ball.GetTransform().Position();
        ball.GetTransform().SetPosition(p - Vector3(0, 0.05f, 0));
        h.Step();
        ++frames;
    }
    EXPECT_EQ(probe.invisible, 1);
    EXPECT_FALSE(ball.ActiveSelf());
    // Retired in the frame its top went under the surface, not earlier.
    const float top = ball.GetTransform().Position().y + radius;
    EXPECT_LT(top, 0.0f);
    EXPECT_GT(top, -0.06f);
}

TEST(GroundOccluder, MovedOrTiltedGroundIsFollowed) {
    testing_support::Harness h;
    h.LoadSnippet(Scene("[0, 5, -10]", "[0, -2, 5]"));
    h.Step();
    auto& renderer = *h.Get("Ball").GetComponent<MeshRenderer>();
    EXPECT_FALSE(renderer.IsVisible());
    // Spawned under the ground it was never seen, so it reported nothing and is still there.
    EXPECT_TRUE(h.Get("Ball").ActiveSelf());
    // The ground lowered under the ball: the ball shows.
    h.Get("Ground").GetTransform().SetPosition({0, -4, 0});
    h.Step();
    EXPECT_TRUE(renderer.IsVisible());
    // Tilted on edge, it hides nothing below the old surface.
    h.Get("Ground").GetTransform().SetPosition({0, 0, 0});
    h.Get("Ground").GetTransform().SetRotation(Quaternion(glm::radians(Vector3(0, 0, 90))));
    h.Step();
    EXPECT_TRUE(renderer.IsVisible());
}

}  // namespace

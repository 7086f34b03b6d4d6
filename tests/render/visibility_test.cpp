#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "tests/support/harness.h"

using namespace engine;

namespace {

// Counts the reports its object gets.
class VisibilityProbe : public Component {
    SNOWBOUND_COMPONENT(VisibilityProbe, Component)
public:
    int invisible = 0;
    int visible = 0;
    void OnBecameInvisible() override { ++invisible; }
    void OnBecameVisible() override { ++visible; }
};

// Retires its object when it leaves the view, as a pooled target does.
class RetireWhenUnseen : public Component {
    SNOWBOUND_COMPONENT(RetireWhenUnseen, Component)
public:
    static inline int retired = 0;
    void OnBecameInvisible() override {
        ++retired;
        Object().SetActive(false);
    }
};

}  // namespace

SNOWBOUND_REGISTER(VisibilityProbe) {}
SNOWBOUND_REGISTER(RetireWhenUnseen) {}

namespace {

constexpr const char* kScene = R"([
  {"name": "Cam", "tag": "MainCamera", "transform": {"position": [0, 0, -10]},
   "components": [{"type": "Camera"}]},
  {"name": "Ball", "transform": {"position": [POS, 0, 0]},
   "components": [{"type": "MeshRenderer", "_mesh": "sphere"}, {"type": "VisibilityProbe"}]}
])";

std::string SceneWithBallAt(float x) {
    std::string s = kScene;
    s.replace(s.find("POS"), 3, std::to_string(x));
    return s;
}

TEST(Visibility, LeavingAndReenteringTheViewReportsOnceEach) {
    testing_support::Harness h;
    h.LoadSnippet(SceneWithBallAt(0));
    h.Step();
    auto& ball = h.Get("Ball");
    auto& probe = *ball.GetComponent<VisibilityProbe>();
    auto& renderer = *ball.GetComponent<MeshRenderer>();
    EXPECT_TRUE(renderer.IsVisible());
    EXPECT_EQ(probe.visible, 1);
    EXPECT_EQ(probe.invisible, 0);

    ball.GetTransform().SetPosition({100, 0, 0});
    h.Step(3);
    EXPECT_FALSE(renderer.IsVisible());
    EXPECT_EQ(probe.invisible, 1);

    ball.GetTransform().SetPosition({0, 0, 0});
    h.Step(3);
    EXPECT_TRUE(renderer.IsVisible());
    EXPECT_EQ(probe.visible, 2);
    EXPECT_EQ(probe.invisible, 1);
}

TEST(Visibility, AnObjectSpawnedOutOfViewReportsNothingUntilSeen) {
    testing_support::Harness h;
    h.LoadSnippet(SceneWithBallAt(100));
    h.Step(5);
    auto& ball = h.Get("Ball");
    auto& probe = *ball.GetComponent<VisibilityProbe>();
    EXPECT_EQ(probe.invisible, 0);
    EXPECT_EQ(probe.visible, 0);
    ball.GetTransform().SetPosition({0, 0, 0});
    h.Step();
    EXPECT_EQ(probe.visible, 1);
    ball.GetTransform().SetPosition({-100, 0, 0});
    h.Step();
    EXPECT_EQ(probe.invisible, 1);
}

TEST(Visibility, EveryEnabledCameraCountsAndADisabledRendererStartsOver) {
    testing_support::Harness h;
    h.LoadSnippet(std::string(R"([{"name": "Side", "transform": {"position": [100, 0, -10]},
                                   "components": [{"type": "Camera"}]}, )") +
                  SceneWithBallAt(0).substr(1));
    h.Step();
    auto& ball = h.Get("Ball");
    auto& probe = *ball.GetComponent<VisibilityProbe>();
    auto& renderer = *ball.GetComponent<MeshRenderer>();
    // Out of the main camera's view but in the side camera's: still visible.
    ball.GetTransform().SetPosition({100, 0, 0});
    h.Step();
    EXPECT_TRUE(renderer.IsVisible());
    EXPECT_EQ(probe.invisible, 0);
    h.Get("Side").GetComponent<Camera>()->SetEnabled(false);
    h.Step();
    EXPECT_EQ(probe.invisible, 1);

    // A disabled renderer is not visible and reports nothing; enabled out of view, it is "unseen".
    ball.GetTransform().SetPosition({0, 0, 0});
    h.Step();
    EXPECT_EQ(probe.visible, 2);
    renderer.SetEnabled(false);
    h.Step();
    EXPECT_FALSE(renderer.IsVisible());
    EXPECT_EQ(probe.invisible, 1);
    ball.GetTransform().SetPosition({100, 0, 0});
    renderer.SetEnabled(true);
    h.Step(2);
    EXPECT_EQ(probe.invisible, 1);
}

TEST(Visibility, RenderersRetiringThemselvesDuringThePassAreEachReportedOnce) {
    testing_support::Harness h;
    std::string objects;
    for (int i = 0; i < 6; ++i)
        objects += R"(, {"name": "T)" + std::to_string(i) +
                   R"(", "components": [{"type": "MeshRenderer", "_mesh": "box"}, {"type": "RetireWhenUnseen"}]})";
    h.LoadSnippet(R"([{"name": "Cam", "tag": "MainCamera", "transform": {"position": [0, 0, -10]},
                       "components": [{"type": "Camera"}]})" + objects + "]");
    h.Step();
    RetireWhenUnseen::retired = 0;
    for (int i = 0; i < 6; ++i) h.Get("T" + std::to_string(i)).GetTransform().SetPosition({100, 0, 0});
    h.Step(3);
    EXPECT_EQ(RetireWhenUnseen::retired, 6);
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(h.Get("T" + std::to_string(i)).ActiveSelf());
}

}  // namespace

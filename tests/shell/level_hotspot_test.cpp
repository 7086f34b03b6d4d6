// The hotspot arrow: hidden while its target is on screen (edges included), otherwise clamped
// inside the screen on the target's side and turned to one of eight directions 45 degrees apart.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "shell/level_hotspot.h"
#include "tests/support/harness.h"

namespace {

using engine::Vector3;
using game::LevelHotSpot;
using testing_support::Harness;
using testing_support::HarnessOptions;

// A unit vector at `degrees` from up in the x-y plane, on the +x side for positive angles.
Vector3 FromUp(float degrees, float length = 1) {
    float r = degrees * 3.14159265358979f / 180.0f;
    return Vector3(std::sin(r), std::cos(r), 0) * length;
}

// A vector whose angle from up, as the engine measures it, is exactly `degrees`, found by nudging
// its x and y up to a few hundred float steps either way.
bool ExactlyFromUp(float degrees, float side, Vector3& out) {
    Vector3 v = FromUp(degrees);
    v.x *= side;
    auto steps = [](float from) {
        std::vector<float> values{from};
        float up = from, down = from;
        for (int i = 0; i < 300; ++i) {
            values.push_back(up = std::nextafter(up, 1e9f));
            values.push_back(down = std::nextafter(down, -1e9f));
        }
        return values;
    };
    for (float x : steps(v.x))
        for (float y : steps(v.y))
            if (engine::math::Angle(Vector3(x, y, 0), {0, 1, 0}) == degrees) {
                out = Vector3(x, y, 0);
                return true;
            }
    return false;
}

TEST(SnapTo, TurnsToTheNearestOfEightDirectionsKeepingTheLength) {
    struct Row {
        float from;  // degrees from up, toward +x
        float to;
    };
    const Row rows[] = {{0, 0},        {10, 0},      {22.4f, 0},   {22.6f, 45},  {44, 45},    {67.4f, 45},
                        {67.6f, 90},   {90, 90},     {112.4f, 90}, {112.6f, 135}, {135, 135}, {157.4f, 135},
                        {157.6f, 180}, {179, 180},   {180, 180}};
    for (float side : {1.0f, -1.0f}) {
        for (const Row& r : rows) {
            Vector3 u = FromUp(r.from, 3);
            u.x *= side;
            if (r.from == 180) u = Vector3(0, -3, 0);
            Vector3 s = LevelHotSpot::SnapTo(u, 45);
            SCOPED_TRACE(std::to_string(side * r.from));
            EXPECT_NEAR(glm::length(s), 3, 1e-4f);
            EXPECT_NEAR(engine::math::Angle(s, {0, 1, 0}), r.to, 1e-3f);
            EXPECT_NEAR(s.z, 0, 1e-4f) << "stays in the plane of u and up";
            if (r.to > 0 && r.to < 180) {
                EXPECT_GT(s.x * side, 0) << "stays on its side";
            }
        }
    }
}

TEST(SnapTo, ExactBoundariesFollowTheRoundingRule) {
    // 67.5 -> 90 and 112.5 -> 90 (a half goes to the even multiple); 157.5 -> down (not above
    // 180 - half a step, and 3.5 rounds to 4). No vector measures 22.5 degrees or its neighbours
    // exactly in float, so that boundary is pinned from a few thousandths either side.
    for (float side : {1.0f, -1.0f})
        for (auto [from, to] : {std::pair{22.497f, 0.0f}, {22.503f, 45.0f}}) {
            Vector3 u = FromUp(from);
            u.x *= side;
            ASSERT_NEAR(engine::math::Angle(u, {0, 1, 0}), from, 1e-3f);
            EXPECT_NEAR(engine::math::Angle(LevelHotSpot::SnapTo(u, 45), {0, 1, 0}), to, 1e-3f) << side * from;
        }
    const std::pair<float, float> rows[] = {{67.5f, 90}, {112.5f, 90}, {157.5f, 180},
                                            {std::nextafter(67.5f, 0.0f), 45}, {std::nextafter(112.5f, 180.0f), 135}};
    for (float side : {1.0f, -1.0f})
        for (auto [from, to] : rows) {
            Vector3 u;
            ASSERT_TRUE(ExactlyFromUp(from, side, u)) << from;
            EXPECT_NEAR(engine::math::Angle(LevelHotSpot::SnapTo(u, 45), {0, 1, 0}), to, 1e-3f) << side * from;
        }
}

class Hotspot : public ::testing::Test {
protected:
    void Make(int width, int height, float w, float h) {
        HarnessOptions o;
        o.screenWidth = width;
        o.screenHeight = height;
        harness = std::make_unique<Harness>(o);
        std::string size = "[" + std::to_string(w) + ", " + std::to_string(h) + "]";
        harness->LoadSnippet(R"([
          {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
          {"name": "Target"},
          {"name": "Canvas", "components": [{"type": "Canvas", "_referenceResolution": [)" +
                             std::to_string(width) + ", " + std::to_string(height) + R"(]}], "children": [
            {"name": "Arrow", "components": [{"type": "RectTransform", "_anchorMin": [0, 0], "_anchorMax": [0, 0], "_sizeDelta": )" +
                             size + R"(},
               {"type": "Image", "_sprite": "arrow"},
               {"type": "LevelHotSpot", "_hotspotTransform": {"ref": "Target"}, "_hotspotEnabled": true}]}]}])");
        harness->Step();
    }
    // Puts the target where the camera projects it to (x, y), 10 units in front.
    void Project(float x, float y) {
        auto* camera = engine::Camera::Main();
        harness->Get("Target").GetTransform().SetPosition(camera->ScreenToWorldPoint({x, y, 10}));
        harness->Step();
    }
    engine::ui::Image& Image() { return harness->Get<engine::ui::Image>("Canvas/Arrow"); }
    engine::Transform& Arrow() { return harness->Get("Canvas/Arrow").GetTransform(); }
    void ExpectRotation(float a) {
        EXPECT_LT(engine::math::Angle(Arrow().Rotation(), engine::math::Euler(0, 180, a)), 0.05f) << "a = " << a;
    }
    std::unique_ptr<Harness> harness;
};

TEST_F(Hotspot, ATargetOffTheRightEdgeShowsTheArrowAtThatEdgePointingRight) {
    Make(1280, 720, 80, 60);
    Project(1281, 360);
    ASSERT_TRUE(Image().Enabled());
    EXPECT_NEAR(Arrow().Position().x, 1280 - 40, 0.05f);
    EXPECT_NEAR(Arrow().Position().y, 360, 0.05f);
    EXPECT_NEAR(Arrow().Position().z, 10, 0.01f) << "keeps the target's depth";
    ExpectRotation(90);
}

TEST_F(Hotspot, ClampedPositionsAndDirectionsAroundTheScreen) {
    Make(800, 800, 100, 100);
    struct Row {
        float x, y;    // the target's projection
        float qx, qy;  // the arrow
        float a;       // its turn
    };
    const Row rows[] = {
        {-10, -10, 50, 50, -135},   // the corner: down-left
        {400, 900, 400, 750, 0},    // straight above: up
        {400, -300, 400, 50, 180},  // straight below
        {-500, 400, 50, 400, -90},  // left
        {1200, 1500, 750, 750, 45}, // up-right corner
        {900, 500, 750, 500, 90},   // right and a little up: snapped to right
        {420, 820, 420, 750, 0},    // above, a little right of centre: snapped up
        {-1, 780, 50, 750, -45},    // just past the left edge, near the top
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.x) + ", " + std::to_string(r.y));
        Project(r.x, r.y);
        ASSERT_TRUE(Image().Enabled());
        EXPECT_NEAR(Arrow().Position().x, r.qx, 0.05f);
        EXPECT_NEAR(Arrow().Position().y, r.qy, 0.05f);
        ExpectRotation(r.a);
    }
}

TEST_F(Hotspot, OnScreenTargetsEdgesIncludedShowNoArrow) {
    Make(800, 800, 100, 100);
    auto* camera = engine::Camera::Main();
    for (auto [x, y] : {std::pair{400.f, 400.f}, {10.f, 790.f}, {800.f, 400.f}, {400.f, 0.f}, {0.f, 400.f}}) {
        Project(1200, 400);  // off screen first, so the arrow is up
        ASSERT_TRUE(Image().Enabled());
        Project(x, y);
        // An edge case must project exactly onto the edge: nudge the target until it does.
        auto& target = harness->Get("Target").GetTransform();
        Vector3 p = target.Position();
        auto nudge = [&](int axis, float want) {
            for (int i = 0; i < 200000 && camera->WorldToScreenPoint(p)[axis] != want; ++i)
                p[axis] = std::nextafter(p[axis], camera->WorldToScreenPoint(p)[axis] < want ? 1e9f : -1e9f);
        };
        if (x == 0 || x == 800) nudge(0, x);
        if (y == 0 || y == 800) nudge(1, y);
        target.SetPosition(p);
        Vector3 s = camera->WorldToScreenPoint(p);
        if (x == 0 || x == 800) {
            ASSERT_EQ(s.x, x);
        }
        if (y == 0 || y == 800) {
            ASSERT_EQ(s.y, y);
        }
        harness->Step();
        EXPECT_FALSE(Image().Enabled()) << x << ", " << y;
    }
}

TEST_F(Hotspot, DisablingLeavesTheArrowAsItWasAndEnablingPointsItAtANewTarget) {
    Make(1280, 720, 80, 80);
    Project(-300, 360);
    ASSERT_TRUE(Image().Enabled());
    Vector3 where = Arrow().Position();
    auto& hotspot = harness->Get<LevelHotSpot>("Canvas/Arrow");
    hotspot.DisableHotspot();
    Project(640, 360);  // back on screen: no update while disabled
    EXPECT_TRUE(Image().Enabled());
    EXPECT_EQ(Arrow().Position(), where);
    ExpectRotation(-90);

    auto& other = engine::Objects::Create("Other");
    other.GetTransform().SetPosition(engine::Camera::Main()->ScreenToWorldPoint({640, 900, 10}));
    hotspot.EnableHotspot(&other.GetTransform());
    harness->Step();
    EXPECT_TRUE(Image().Enabled());
    EXPECT_NEAR(Arrow().Position().y, 720 - 40, 0.05f);
    ExpectRotation(0);
}

}  // namespace

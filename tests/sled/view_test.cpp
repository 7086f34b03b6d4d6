// The following view and the world's curvature cycle.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/assets.h"
#include "engine/log.h"
#include "engine/render.h"
#include "engine/time.h"
#include "sled/follow_transform.h"
#include "tests/support/harness.h"

namespace sled_tests {
namespace {

using engine::Vector3;
using nlohmann::json;

// The harness is declared after the assets folder, so it is destroyed first and the folder
// outlives the runtime. The destructor loads an empty scene and steps a frame while both still
// exist.
struct View {
    testing_support::TempAssets assets;
    std::unique_ptr<testing_support::Harness> h;
    explicit View(const json& objects) {
        assets.Write("materials/bend.json", R"({"shader": "world_bend"})");
        testing_support::HarnessOptions o;
        o.assetsRoot = assets.Path();
        o.frameTime = 0.02f;  // one physics step a frame
        o.seed = 3;
        h = std::make_unique<testing_support::Harness>(o);
        h->LoadSnippet(objects.dump());
    }
    ~View() {
        h->LoadSnippet("[]");
        h->Step();
    }
};

// The offset is set in both modes, so the free-mode test would notice it being applied.
json Follow(bool ignoreX) {
    return json::array(
        {{{"name", "Target"}, {"transform", {{"position", {1, 2, 3}}}}},
         {{"name", "Cam"},
          {"transform", {{"position", {-4, 10, 10}}}},
          {"components",
           {{{"type", "FollowTransform"}, {"_objectToFollow", {{"ref", "Target"}}},
             {"_offset", {0, 5, 6}}, {"_ignoreX", ignoreX}}}}}});
}

TEST(FollowTransform, SidewaysLockedCopiesHeightAndDepthPlusOffsetInTheSameStep) {
    View v(Follow(true));
    v.h->Step(2);  // the loading frame has no physics step
    engine::Transform& cam = v.h->Get("Cam").GetTransform();
    engine::Transform& target = v.h->Get("Target").GetTransform();
    EXPECT_EQ(cam.Position(), Vector3(-4, 7, 9));
    // Moves x and turns the target as well, and neither may reach the camera. Height becomes -1 +
    // 5 = 4 and depth -50 + 6 = -44 after a single step, so no smoothing is allowed here.
    target.SetPosition(Vector3(30, -1, -50));
    target.SetRotation(engine::math::Euler(0, 90, 0));
    v.h->Step();
    EXPECT_EQ(cam.Position(), Vector3(-4, 4, -44));
    EXPECT_NEAR(engine::math::Angle(cam.Rotation(), engine::math::Identity()), 0, 1e-3f);
}

TEST(FollowTransform, FreeModeClosesAFifthOfTheGapEachStepWithoutTheOffset) {
    View v(Follow(false));
    engine::Transform& cam = v.h->Get("Cam").GetTransform();
    engine::Transform& target = v.h->Get("Target").GetTransform();
    v.h->Step();  // the loading frame has no physics step
    target.SetRotation(engine::math::Euler(0, 90, 0));
    Vector3 expected(-4, 10, 10);
    for (int i = 0; i < 3; ++i) {
        v.h->Step();
        // From (-4, 10, 10) the gap to (1, 2, 3) is (5, -8, -7). A fifth of it gives (-3, 8.4,
        // 8.6) after the first step, and the next step takes a fifth of what is left.
        expected += (Vector3(1, 2, 3) - expected) * 0.2f;
        EXPECT_NEAR(glm::distance(cam.Position(), expected), 0, 1e-4f) << i;
    }
    // 150 more steps, each keeping 0.8 of the gap, leave nothing measurable of it.
    v.h->StepSeconds(3);
    EXPECT_NEAR(glm::distance(cam.Position(), Vector3(1, 2, 3)), 0, 1e-3f);
    EXPECT_NEAR(engine::math::Angle(cam.Rotation(), target.Rotation()), 0, 0.1f);
}

json Curve(float x, float y) {
    return json::array({{{"name", "Curve"},
                         {"components", {{{"type", "CurveControl"}, {"_curveMaterials", "bend"},
                                          {"_curveX", x}, {"_curveY", y}}}}}});
}

// Matches by prefix, so "Ratio X " counts whatever number follows it. Lines add up until
// ClearCaptured, which is why each run clears the log before building its View.
int Count(std::string_view line) {
    int n = 0;
    for (const engine::LogLine& l : engine::Log::Captured())
        if (l.level == engine::LogLevel::Debug && l.text.rfind(line, 0) == 0) ++n;
    return n;
}

TEST(CurveControl, WaitsTenSecondsThenResetsThenBendsEachPhase200Steps) {
    // Both signs are tried because y has to reach 0 from above and from below.
    for (float startY : {0.0001f, -0.0001f}) {
        SCOPED_TRACE(startY);
        engine::Log::ClearCaptured();
        View v(Curve(0.00005f, startY));
        engine::Material& m = engine::Assets::Load<engine::Material>("bend");
        auto& curve = v.h->Get<game::CurveControl>("Curve");
        v.h->Step();
        EXPECT_EQ(m.GetFloat("_CurvatureX"), 0.00005f);
        EXPECT_EQ(m.GetFloat("_CurvatureY"), startY);
        const double start = engine::Time::GameTime();
        // The one-second margin over the expected wait ends the test if the line never comes. The
        // steps below are counted from this frame.
        ASSERT_TRUE(v.h->StepUntil([] { return Count("Change Curve") == 1; }, 11));
        EXPECT_NEAR(engine::Time::GameTime() - start, 10, 0.03);
        EXPECT_EQ(Count("Ratio X "), 1);
        EXPECT_EQ(Count("Ratio Y "), 1);
        char expected[64];
        std::snprintf(expected, sizeof expected, "Ratio Y %g", static_cast<double>(startY / 200));
        EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Debug, expected)) << expected;
        // Resetting: x held, y walks to 0 in 200 steps.
        v.h->Step(199);
        // 199 steps are enough because the frame that logged the change already made the first
        // one. One step of y is 5e-7, so the 1e-9 tolerance catches a step too few or too many.
        EXPECT_EQ(m.GetFloat("_CurvatureX"), 0.00005f);
        EXPECT_NEAR(m.GetFloat("_CurvatureY"), 0, 1e-9f);
        const float newX = curve.NewCurveX(), newY = curve.NewCurveY();
        EXPECT_LE(std::fabs(newX), 0.0002f);
        EXPECT_LE(std::fabs(newY), 0.0002f);
        // Changing: x moves by the drawn amount, y down by its size, whatever its sign.
        v.h->Step(200);
        // A drawn newY of 0.0001 or -0.0001 ends at -0.0001 either way, while x keeps the sign of
        // newX.
        EXPECT_NEAR(m.GetFloat("_CurvatureX"), 0.00005f + newX, 1e-9f);
        EXPECT_NEAR(m.GetFloat("_CurvatureY"), -std::fabs(newY), 1e-9f);
        // The next cycle: the next frame starts another 10-second wait (18 s a cycle in all).
        v.h->StepSeconds(9.9);
        EXPECT_EQ(Count("Change Curve"), 1);
        v.h->StepSeconds(0.2);
        EXPECT_EQ(Count("Change Curve"), 2);
        EXPECT_EQ(Count("Ratio X "), 2);
    }
}

TEST(CurveControl, NothingChangesWhileTimeStandsStill) {
    engine::Log::ClearCaptured();
    View v(Curve(0, 0.0001f));
    engine::Material& m = engine::Assets::Load<engine::Material>("bend");
    // Stops shortly after the 10-second wait, early in the 200 reset steps, where y still moves on
    // each step.
    v.h->StepSeconds(10.2);
    ASSERT_EQ(Count("Change Curve"), 1);
    const float y = m.GetFloat("_CurvatureY");
    engine::Time::SetTimeScale(0);
    // StepSeconds counts real time, so it ends even at time scale 0. Thirty seconds would
    // otherwise cover more than a whole 18-second cycle.
    v.h->StepSeconds(30);
    EXPECT_EQ(m.GetFloat("_CurvatureY"), y);
    EXPECT_EQ(Count("Change Curve"), 1);
    engine::Time::SetTimeScale(1);
    v.h->Step();
    EXPECT_NE(m.GetFloat("_CurvatureY"), y);
}

}  // namespace
}  // namespace sled_tests

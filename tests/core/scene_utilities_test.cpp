// Pose copying by names, the view-volume test, forwarded invisibility and the speed parameter.
#include <gtest/gtest.h>

#include "core/animation_controller.h"
#include "core/camera_extension.h"
#include "core/on_became_invisible_delegate.h"
#include "core/transform_extension.h"
#include "engine/animation.h"
#include "engine/camera.h"
#include "engine/render.h"
#include "tests/support/harness.h"

using engine::Vector3;
using testing_support::Harness;

namespace {

// Stands in for a game component on the target object and counts how often the forwarded message
// arrives.
class InvisibleProbe : public engine::Component {
    SNOWBOUND_COMPONENT(InvisibleProbe, engine::Component)
public:
    int reports = 0;
    void OnBecameInvisible() override { ++reports; }
};

}  // namespace

SNOWBOUND_REGISTER(InvisibleProbe) {}

namespace {

// Compares by distance, with a tolerance, because world positions are worked out through parent
// rotations and scales and pick up rounding errors.
void ExpectNear(const Vector3& a, const Vector3& b, const char* what) {
    EXPECT_NEAR(engine::math::Distance(a, b), 0, 1e-4) << what;
}

// The two trees differ on purpose. Doll is scaled by 2, has a bone that Elf lacks (Extra), has two
// children called Body, and has a Bell under Cap where Elf has it under Hat. Each difference is
// checked separately at the end.
TEST(TransformExtension, CopiesMatchedBonesParentsFirstAndSkipsWhatHasNoNamesake) {
    Harness h;
    h.LoadSnippet(R"([
      {"name": "Elf", "transform": {"position": [5, 0, 0], "rotation": [0, 90, 0]}, "children": [
        {"name": "Body", "transform": {"position": [0, 1, 0], "rotation": [20, 0, 0]}, "children": [
          {"name": "Head", "transform": {"position": [0, 0.5, 0.2], "rotation": [0, 0, 30]}}]},
        {"name": "Hat", "transform": {"position": [0, 3, 0]}, "children": [
          {"name": "Bell", "transform": {"position": [1, 0, 0]}}]}]},
      {"name": "Doll", "transform": {"scale": [2, 2, 2]}, "children": [
        {"name": "Body", "children": [
          {"name": "Head"},
          {"name": "Extra", "transform": {"position": [0, 0, 1]}}]},
        {"name": "Body", "transform": {"position": [9, 9, 9]}},
        {"name": "Cap", "children": [{"name": "Bell", "transform": {"position": [7, 7, 7]}}]}]}
    ])");
    auto& src = h.Get("Elf").GetTransform();
    auto& dest = h.Get("Doll").GetTransform();
    // Taken before the copy. Extra moves in the world along with its parent, so only its local
    // position can show that it was left alone.
    Vector3 extraLocal = dest.GetChild(0)->GetChild(1)->LocalPosition();

    // The destination comes first and the source second.
    game::TransformExtension::ReplicateTransformHierarchy(dest, src);

    ExpectNear(dest.Position(), src.Position(), "root position");
    EXPECT_LT(engine::math::Angle(dest.Rotation(), src.Rotation()), 0.01f);
    // World poses are compared because local ones must differ: Elf's Body is 1 above its root, and
    // under Doll's scale of 2 the same world height needs a local y of 0.5. Head matches only if
    // Body was placed before it, since moving a parent afterwards would carry the child away.
    for (const char* bone : {"Body", "Body/Head"}) {
        auto* s = src.Find(bone);
        auto* d = dest.Find(bone);
        ExpectNear(d->Position(), s->Position(), bone);
        EXPECT_LT(engine::math::Angle(d->Rotation(), s->Rotation()), 0.01f) << bone;
    }
    EXPECT_EQ(dest.LossyScale(), Vector3(2, 2, 2)) << "scale is not copied";
    EXPECT_EQ(dest.GetChild(0)->GetChild(1)->LocalPosition(), extraLocal) << "a bone without namesake keeps its pose";
    EXPECT_EQ(dest.GetChild(1)->LocalPosition(), Vector3(9, 9, 9)) << "only the first of two namesakes";
    EXPECT_EQ(dest.GetChild(2)->GetChild(0)->LocalPosition(), Vector3(7, 7, 7))
        << "Hat has no namesake: its Bell is skipped even though a Bell exists below Cap";
}

// With a field of view of 60 degrees the view reaches 10 * tan(30°) = 5.77 up at a distance of 10.
// The centre of "Edge" lies right on the top plane, so its box is half in view, while "Above" at 8
// is well clear of it.
TEST(CameraExtension, ABoxPartlyInViewCountsAndBoxesBehindDoNot) {
    Harness h;
    h.LoadSnippet(R"([
      {"name": "Cam", "components": [{"type": "Camera", "_fieldOfView": 60}]},
      {"name": "Inside", "transform": {"position": [0, 0, 10]}, "components": [{"type": "MeshRenderer", "_mesh": "box"}]},
      {"name": "Edge", "transform": {"position": [0, 5.77, 10]}, "components": [{"type": "MeshRenderer", "_mesh": "box"}]},
      {"name": "Above", "transform": {"position": [0, 8, 10]}, "components": [{"type": "MeshRenderer", "_mesh": "box"}]},
      {"name": "Behind", "transform": {"position": [0, 0, -10]}, "components": [{"type": "MeshRenderer", "_mesh": "box"}]},
      {"name": "Behind2", "transform": {"position": [3, 0, -4]}, "components": [{"type": "MeshRenderer", "_mesh": "box"}]}
    ])");
    h.Step();
    auto& cam = h.Get<engine::Camera>("Cam");
    // Returns the base class pointer that the list for IsVisible holds.
    auto r = [&](const char* n) -> engine::Renderer* { return &h.Get<engine::MeshRenderer>(n); };
    h.Get<engine::MeshRenderer>("Edge").SetEnabled(false);  // a geometric test: drawn or not
    struct Case {
        std::vector<engine::Renderer*> list;
        bool visible;
        const char* what;
    };
    // A single visible renderer is enough. The last row puts a hidden one and a null pointer
    // before the visible one, so the test must skip the null and go on rather than stop at the
    // first entry.
    for (const Case& c : std::vector<Case>{
             {{}, false, "empty list"},
             {{r("Inside")}, true, "wholly inside"},
             {{r("Edge")}, true, "straddling the top plane (and disabled)"},
             {{r("Above")}, false, "wholly above"},
             {{r("Behind"), r("Behind2")}, false, "all behind the camera"},
             {{r("Behind"), nullptr, r("Inside")}, true, "one of several"}}) {
        EXPECT_EQ(game::CameraExtension::IsVisible(cam, c.list), c.visible) << c.what;
    }
}

// Elf carries a component that receives the message and Rock has none. For Rock the test only
// requires that sending it does no harm.
TEST(OnBecameInvisibleDelegate, ForwardsToItsTargetAndNeedsNoReceiver) {
    Harness h;
    h.LoadSnippet(R"([
      {"name": "Cam", "tag": "MainCamera", "components": [{"type": "Camera"}]},
      {"name": "Elf", "transform": {"position": [0, 0, 10]}, "components": [{"type": "InvisibleProbe"}],
       "children": [{"name": "Mesh", "components": [{"type": "MeshRenderer", "_mesh": "box"},
                     {"type": "OnBecameInvisibleDelegate", "_delegateCallTo": {"ref": "Elf"}}]}]},
      {"name": "Rock", "transform": {"position": [2, 0, 10]},
       "children": [{"name": "Mesh", "components": [{"type": "MeshRenderer", "_mesh": "box"},
                     {"type": "OnBecameInvisibleDelegate", "_delegateCallTo": {"ref": "Rock"}}]}]}
    ])");
    // Both meshes have to be seen once first, as the message marks the change from visible to
    // invisible.
    h.Step();
    auto& probe = h.Get<InvisibleProbe>("Elf");
    // The camera sits at the origin and looks along positive z, so -50 is behind it. Moving the
    // parent takes the child with the mesh along.
    h.Get("Elf").GetTransform().SetPosition({0, 0, -50});
    h.Get("Rock").GetTransform().SetPosition({0, 0, -50});
    h.Step(2);
    // Exactly one report after two hidden frames: the message comes on the change and is not
    // repeated while the mesh stays out of view.
    EXPECT_EQ(probe.reports, 1);
}

TEST(AnimationController, SetsTheSpeedParameter) {
    Harness h;
    // The controller has to be added before the scene is loaded, because the Animator there refers
    // to it by name. Its Speed defaults to 1, so a reading of 2.5 can only come from SetSpeed.
    engine::AnimatorController::AddFromText("test_run", R"({"parameters": {"Speed": {"type": "float", "default": 1}},
        "defaultState": "Run", "states": {"Run": {"speedParameter": "Speed", "loop": true}}})");
    h.LoadSnippet(R"([{"name": "Elf", "components": [{"type": "Animator", "_controller": "test_run"},
                                                      {"type": "AnimationController"}]}])");
    h.Step();
    h.Get<game::AnimationController>("Elf").SetSpeed(2.5f);
    EXPECT_FLOAT_EQ(h.Get<engine::Animator>("Elf").GetFloat("Speed"), 2.5f);
}

}  // namespace

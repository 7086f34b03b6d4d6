/*
 * Checks when a mesh renderer counts as seen by a camera and when the components on its object are
 * told so. The scenes are short JSON snippets loaded into a harness; stepping it runs frames,
 * after which MeshRenderer::IsVisible is compared with the counts kept by small listener
 * components. Those listeners override OnBecameVisible and OnBecameInvisible and are registered so
 * that the JSON can name them. Order matters: for a renderer with a listener, a change to an
 * object, camera, mesh or mask shows after the next step, while one without is tested at the
 * moment of asking.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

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
    // Two separate counts tell a missed report from a doubled one: a ball that leaves the view and
    // comes back ends at visible 2, invisible 1.
    int invisible = 0;
    int visible = 0;
    void OnBecameInvisible() override { ++invisible; }
    void OnBecameVisible() override { ++visible; }
};

// Retires its object when it leaves the view, as a pooled target does.
class RetireWhenUnseen : public Component {
    SNOWBOUND_COMPONENT(RetireWhenUnseen, Component)
public:
    // Static, so it sums over all boxes of a scene. It also lives on from one harness to the next,
    // so a test sets it to zero before the part it measures.
    static inline int retired = 0;
    void OnBecameInvisible() override {
        // The count goes up before the object is switched off. Doing both inside the report
        // changes the set of active renderers while the pass is still at work on it.
        ++retired;
        Object().SetActive(false);
    }
};

// Puts a VisibilityProbe on the object "Stone" when first seen.
class ProbesStoneWhenSeen : public Component {
    SNOWBOUND_COMPONENT(ProbesStoneWhenSeen, Component)
public:
    void OnBecameVisible() override {
        SceneObject* stone = Objects::Find("Stone");
        // The check for an existing probe keeps a second sighting from adding another one, which
        // would split the counts.
        if (stone && !stone->GetComponent<VisibilityProbe>()) stone->AddComponent<VisibilityProbe>();
    }
};

}  // namespace

SNOWBOUND_REGISTER(VisibilityProbe) {}
SNOWBOUND_REGISTER(ProbesStoneWhenSeen) {}
SNOWBOUND_REGISTER(RetireWhenUnseen) {}

namespace {

// POS is a placeholder, so the text is no valid JSON until SceneWithBallAt has filled it in. With
// the camera at z -10, a ball at x 0 is straight ahead and one at x 100 is far outside the view.
constexpr const char* kScene = R"([
  {"name": "Cam", "tag": "MainCamera", "transform": {"position": [0, 0, -10]},
   "components": [{"type": "Camera"}]},
  {"name": "Ball", "transform": {"position": [POS, 0, 0]},
   "components": [{"type": "MeshRenderer", "_mesh": "sphere"}, {"type": "VisibilityProbe"}]}
])";

// Writes x with std::to_string, so 100 goes in as 100.000000. The result starts with "[", which
// other tests cut off with substr(1) to put objects of their own in front.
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
    // Three frames out of view and still a single report: the pass tells of changes, not of
    // states.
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
    // Starting unseen is no change, so five frames out of view leave both counts at zero.
    // OnBecameInvisible needs an earlier sight.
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
    // The first piece is left open after its comma and the ball's scene follows without its "[",
    // which makes one array of Side, Cam and Ball.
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
    // With the side camera off, no enabled camera has x 100 in view, so the report that the move
    // itself did not cause comes now.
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
    // Had the renderer remembered its sight from before it was switched off, this would count as
    // leaving the view and raise invisible to 2.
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
    // The boxes had to be seen in the step before, since an unseen renderer has no leaving to
    // report. The shared count starts from here.
    RetireWhenUnseen::retired = 0;
    for (int i = 0; i < 6; ++i) h.Get("T" + std::to_string(i)).GetTransform().SetPosition({100, 0, 0});
    // The extra frames give a repeated report the chance to show: more than six would mean that a
    // box was told twice, fewer that one was not told at all.
    h.Step(3);
    EXPECT_EQ(RetireWhenUnseen::retired, 6);
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(h.Get("T" + std::to_string(i)).ActiveSelf());
}

// Without a listener on its object a renderer is not kept by the pass but tested when asked: where
// it is now, against the views of the last pass. A listened-to one keeps the pass's answer.
TEST(Visibility, ARendererNobodyListensToIsTestedWhenAskedAgainstTheLastPassesViews) {
    testing_support::Harness h;
    h.LoadSnippet(R"([{"name": "Rock", "components": [{"type": "MeshRenderer", "_mesh": "box"}]}, )" +
                  SceneWithBallAt(0).substr(1));
    // Rock and ball both stand at the origin, but only the ball's object has a listener, so the
    // expectations below set the two ways of answering side by side.
    auto& rock = *h.Get("Rock").GetComponent<MeshRenderer>();
    auto& ball = *h.Get("Ball").GetComponent<MeshRenderer>();
    EXPECT_FALSE(rock.IsVisible()) << "no pass has seen it yet";
    h.Step();
    EXPECT_TRUE(rock.IsVisible());
    EXPECT_TRUE(ball.IsVisible());

    rock.GetTransform().SetPosition({100, 0, 0});
    ball.GetTransform().SetPosition({100, 0, 0});
    EXPECT_FALSE(rock.IsVisible()) << "asked where it is now";
    EXPECT_TRUE(ball.IsVisible()) << "the pass's answer until the next pass";
    h.Step();
    EXPECT_FALSE(ball.IsVisible());

    // The views are the last pass's: a camera moved since counts from the next pass on.
    rock.GetTransform().SetPosition({0, 0, 0});
    h.Get("Cam").GetTransform().SetPosition({100, 0, -10});
    EXPECT_TRUE(rock.IsVisible());
    h.Step();
    EXPECT_FALSE(rock.IsVisible());

    // Switched off, or switched on since the last pass: not seen.
    rock.GetTransform().SetPosition({100, 0, 0});
    rock.SetEnabled(false);
    EXPECT_FALSE(rock.IsVisible());
    rock.SetEnabled(true);
    EXPECT_FALSE(rock.IsVisible());
    // The camera has stood at x 100 since the move above, and so does the rock, so this pass's
    // views take it in again.
    h.Step();
    EXPECT_TRUE(rock.IsVisible());
}

// A listener added to an object whose renderer is already on (by game code, or by another
// object's report during the pass) brings that renderer into the pass: its next sight reports.
TEST(Visibility, AListenerAddedLaterGetsTheReportsOfItsObjectsRenderer) {
    testing_support::Harness h;
    h.LoadSnippet(R"([{"name": "Rock", "components": [{"type": "MeshRenderer", "_mesh": "box"}]}, )" +
                  SceneWithBallAt(100).substr(1));
    h.Step();
    // The rock was already in view during the first step. The new probe still gets its
    // OnBecameVisible, without the rock having to leave and return first.
    auto& probe = *h.Get("Rock").AddComponent<VisibilityProbe>();
    h.Step();
    EXPECT_EQ(probe.visible, 1);
    h.Get("Rock").GetTransform().SetPosition({100, 0, 0});
    h.Step();
    EXPECT_EQ(probe.invisible, 1);
}

TEST(Visibility, AListenerAddedByAReportCountsInTheSamePass) {
    testing_support::Harness h;
    h.LoadSnippet(R"([{"name": "Cam", "tag": "MainCamera", "transform": {"position": [0, 0, -10]},
                       "components": [{"type": "Camera"}]},
                      {"name": "Lookout", "components": [{"type": "MeshRenderer", "_mesh": "box"},
                                                         {"type": "ProbesStoneWhenSeen"}]},
                      {"name": "Stone", "components": [{"type": "MeshRenderer", "_mesh": "box"}]}])");
    // One step only: after a second one the probe would have its report even if the first pass had
    // left it out.
    h.Step();
    auto* probe = h.Get("Stone").GetComponent<VisibilityProbe>();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->visible, 1) << "the stone comes after the lookout in the pass";
}

// The pass keeps an answer while nothing it rests on changes; each of these changes leaves the
// renderer's own transform alone and must still bring an unseen ball into view.
TEST(Visibility, AnAnswerIsRedoneWhenAnythingItRestsOnChanges) {
    // Builds a separate mesh with the same triangles and moved positions. A shift of zero gives a
    // plain copy that can be edited without touching its source.
    auto shifted = [](const Mesh& m, const Vector3& by) {
        auto copy = std::make_unique<Mesh>();
        copy->positions = m.positions;
        copy->indices = m.indices;
        for (Vector3& p : copy->positions) p += by;
        copy->MarkChanged();
        return copy;
    };
    // The meshes are owned here, ahead of the harnesses made in the loop, so they outlive the
    // renderers that get bare pointers to them.
    const std::unique_ptr<Mesh> sphere = Mesh::Primitive("sphere");
    // On a ball at x 100 this mesh lies around 100 - 100 = 0, in front of the camera, though the
    // transform stays where it is.
    const std::unique_ptr<Mesh> back = shifted(*sphere, {-100, 0, 0});
    std::unique_ptr<Mesh> edited = shifted(*sphere, {0, 0, 0});
    struct Case {
        const char* what;
        // Prepares what the case needs, with steps of its own where an unseen answer has to settle
        // first, and ends with the one change under test. The loop then runs the step that must
        // notice it.
        std::function<void(testing_support::Harness&, SceneObject& ball)> change;
    };
    const Case cases[] = {
        {"the camera moves", [](auto& h, SceneObject&) { h.Get("Cam").GetTransform().SetPosition({100, 0, -10}); }},
        {"a parent moves",
         [](auto& h, SceneObject& ball) {
             // The holder stands at the origin, so the ball stays at x 100 as its child. The
             // holder's move then brings it to 100 - 100 = 0 while its local position stays the
             // same.
             ball.GetTransform().SetParent(&h.Get("Holder").GetTransform());
             h.Step();
             h.Get("Holder").GetTransform().SetPosition({-100, 0, 0});
         }},
        {"the mesh is swapped", [&](auto&, SceneObject& ball) { ball.GetComponent<MeshRenderer>()->SetMesh(back.get()); }},
        {"the mesh is edited",
         [&](auto& h, SceneObject& ball) {
             ball.GetComponent<MeshRenderer>()->SetMesh(edited.get());
             h.Step(2);
             // A failing ASSERT leaves just this lambda; the loop goes on to its own expectations.
             ASSERT_FALSE(ball.GetComponent<MeshRenderer>()->IsVisible());
             for (Vector3& p : edited->positions) p.x -= 100;
             // The renderer's mesh pointer is the same as before, so the mark is what tells the
             // engine that the data behind it is new.
             edited->MarkChanged();
         }},
        {"the camera's mask takes the layer in",
         [](auto& h, SceneObject& ball) {
             ball.GetTransform().SetPosition({0, 0, 0});
             ball.SetLayer(8);
             // Clearing bit 8 leaves out layer 8 alone, so the ball is in front of the camera and
             // yet unseen. The template keyword is needed because h is an auto parameter and the
             // type of Get's result depends on it.
             h.Get("Cam").template GetComponent<Camera>()->SetCullingMask(LayerMask{~(1u << 8)});
             h.Step(2);
             ASSERT_FALSE(ball.GetComponent<MeshRenderer>()->IsVisible());
             h.Get("Cam").template GetComponent<Camera>()->SetCullingMask(LayerMask::Everything());
         }},
        {"the layer changes",
         [](auto& h, SceneObject& ball) {
             ball.GetTransform().SetPosition({0, 0, 0});
             ball.SetLayer(8);
             h.Get("Cam").template GetComponent<Camera>()->SetCullingMask(LayerMask{~(1u << 8)});
             h.Step(2);
             ASSERT_FALSE(ball.GetComponent<MeshRenderer>()->IsVisible());
             // The mask still lacks bit 8, but layer 0 has its bit set, so the ball is taken in by
             // its own change.
             ball.SetLayer(0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::Harness h;
        h.LoadSnippet(R"([{"name": "Holder"}, )" + SceneWithBallAt(100).substr(1));
        h.Step(3);
        auto& ball = h.Get("Ball");
        auto& renderer = *ball.GetComponent<MeshRenderer>();
        ASSERT_FALSE(renderer.IsVisible());
        c.change(h, ball);
        h.Step();
        EXPECT_TRUE(renderer.IsVisible());
        // Exactly 1, so the preparing steps inside a case must not have reported a sight either.
        EXPECT_EQ(ball.GetComponent<VisibilityProbe>()->visible, 1);
    }
}

}  // namespace

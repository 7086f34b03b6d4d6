// The menu's flying team (leader pushed by impulses, followers closing in, reindeer out of step,
// presents with random shapes) and the rating prompt's launch counting in the stored settings.
#include <cmath>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "ads/rate_my_app.h"
#include "ads/store_links.h"
#include "core/save_prefs.h"
#include "engine/animation.h"
#include "engine/physics.h"
#include "engine/platform/device_state.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "tests/shell/shell_assets.h"

namespace {

using engine::Vector3;
using testing_support::Harness;
using testing_support::HarnessOptions;
using testing_support::TempDir;

// These tests build small scenes from JSON text, step the runtime by hand and read back positions,
// animator states, meshes, stored settings or opened links. The flying tests compare movement with
// the physics step count or frame count, while the random choices are checked by how many
// different results a group of objects shows. The rating tests go through Launch, which starts a
// new runtime over a folder the test keeps, so the count in SavePrefs carries on from one launch
// to the next. The last test sends a control's message and checks the link it opened.
TEST(FlyingPlayer, ALeaderIsPushedAlongItsForwardEveryPhysicsStep) {
    Harness h;
    h.LoadSnippet(R"([
      {"name": "Leader", "transform": {"rotation": [0, 90, 0]}, "components": [
        {"type": "RigidBody", "_mass": 2, "_useGravity": false, "_drag": 0}, {"type": "FlyingPlayer", "_speed": 0.5}]},
      {"name": "Idle", "components": [
        {"type": "RigidBody", "_useGravity": false}, {"type": "FlyingPlayer", "_isActive": false}]}])");
    h.Step();
    auto& rb = h.Get<engine::RigidBody>("Leader");
    // The expected speed is built from the steps that really ran, since frames and physics steps
    // need not match one to one. With steps of 0.02 s, one second holds about 50, which gives 50 x
    // 0.25 = 12.5 m/s.
    std::int64_t steps0 = h.Runtime().GetTime().physicsStepCount;
    Vector3 v0 = rb.Velocity();
    h.StepSeconds(1);
    int steps = static_cast<int>(h.Runtime().GetTime().physicsStepCount - steps0);
    // Impulse 0.5 on mass 2 is 0.25 m/s per step, along +x (forward after a quarter turn).
    EXPECT_NEAR(rb.Velocity().x - v0.x, 0.25f * steps, 0.01f * steps);
    // A small tolerance is needed because a quarter turn in floats can leave a tiny z part in the
    // forward vector.
    EXPECT_NEAR(rb.Velocity().z, 0, 1e-3f);
    EXPECT_GT(h.Get("Leader").GetTransform().Position().x, 1);
    // Exact equality works here because Idle has no gravity and its FlyingPlayer is inactive, so
    // nothing pushes the body at all.
    EXPECT_EQ(h.Get("Idle").GetTransform().Position(), Vector3(0, 0, 0));
    EXPECT_EQ(h.Get<engine::RigidBody>("Idle").Velocity(), Vector3(0, 0, 0));
}

TEST(FlyingPlayer, AFollowerTurnsToItsTargetAndClosesPartOfTheGap) {
    Harness h;
    h.LoadSnippet(R"([
      {"name": "Target", "transform": {"position": [10, 0, 0]}},
      {"name": "Far", "transform": {"position": [0, 0, 0]}},
      {"name": "Near", "transform": {"position": [10, 0, -2]}, "components": [
        {"type": "FlyingPlayer", "_followReindeer": {"ref": "Target"}, "_speed": 1}]},
      {"name": "Jumper", "transform": {"position": [-40, 0, 0]}, "components": [
        {"type": "FlyingPlayer", "_followReindeer": {"ref": "Target"}, "_speed": 1}]},
      {"name": "Still", "transform": {"position": [10, 0, 5]}, "components": [
        {"type": "FlyingPlayer", "_followReindeer": {"ref": "Target"}, "_isActive": false}]}])");
    float dt = h.Runtime().GetTime().fixedDeltaTime;
    // One physics step: the near follower closes (2 + 1) x dt of its 2-unit gap.
    while (h.Runtime().GetTime().physicsStepCount == 0) h.Step();
    // The closing formula below holds for a single step only. A frame that ran two physics steps
    // would move the follower twice, so the test stops here if that happened.
    ASSERT_EQ(h.Runtime().GetTime().physicsStepCount, 1);
    auto& near = h.Get("Near").GetTransform();
    // The part of the gap closed is (distance + _speed) x dt. With dt = 0.02 that is 3 x 0.02 =
    // 0.06 of 2 units, so z goes from -2 to -1.88.
    EXPECT_NEAR(near.Position().z, -2 + 2 * (2 + 1) * dt, 1e-4f);
    EXPECT_NEAR(engine::math::Angle(near.Forward(), Vector3(0, 0, 1)), 0, 0.01f) << "faces its target";
    // 50 units away: (50 + 1) x 0.02 >= 1, so it lands on the target in one step.
    EXPECT_NEAR(glm::length(h.Get("Jumper").GetTransform().Position() - Vector3(10, 0, 0)), 0, 1e-4f);
    // An inactive follower must neither move nor turn, although it has a target 5 units away.
    EXPECT_EQ(h.Get("Still").GetTransform().Position(), Vector3(10, 0, 5));
    EXPECT_EQ(h.Get("Still").GetTransform().Rotation(), engine::math::Euler(0, 0, 0));
}

TEST(FlyingReindeer, ReindeerStartedTogetherRunOutOfStep) {
    Harness h;
    std::string objects = "[";
    for (int i = 0; i < 8; ++i)
        objects += std::string(i ? ", " : "") + R"({"name": "R)" + std::to_string(i) +
                   R"(", "model": "reindeer", "components": [{"type": "Animator", "_controller": "flying_reindeer"}, {"type": "FlyingReindeer"}]})";
    h.LoadSnippet(objects + "]");
    h.Step();
    std::set<int> phases;
    for (int i = 0; i < 8; ++i) {
        auto info = h.Get<engine::Animator>("R" + std::to_string(i)).GetCurrentAnimatorStateInfo();
        EXPECT_TRUE(info.IsName("Reindeer_Run"));
        // The fraction of the cycle is kept and finished loops are dropped, then it is cut to
        // thousandths: a normalizedTime of 2.25 gives 250. Reindeer in step with each other would
        // all fall on one number.
        phases.insert(static_cast<int>(std::fmod(info.normalizedTime, 1.0f) * 1000));
    }
    // Eight draws over a thousand values can collide by chance, so one shared value is allowed.
    EXPECT_GE(phases.size(), 7u) << "phases drawn at random, not all from the start of the cycle";
}

TEST(FlyingPresent, TakesARandomShapeFromItsListAndSpinsEveryFrame) {
    Harness h;
    std::string many = R"(["models/present", "models/present2", "models/present3"])";
    std::string objects = "[";
    for (int i = 0; i < 12; ++i)
        objects += std::string(i ? ", " : "") + R"({"name": "P)" + std::to_string(i) +
                   R"(", "components": [{"type": "MeshRenderer", "_mesh": "box"}, {"type": "FlyingPresent", "_presents": )" + many + "}]}";
    objects += R"(, {"name": "One", "components": [{"type": "MeshRenderer", "_mesh": "box"}, {"type": "FlyingPresent", "_presents": ["models/present6"]}]}])";
    h.LoadSnippet(objects);
    h.Step();
    std::set<std::string> shapes;
    for (int i = 0; i < 12; ++i) shapes.insert(h.Get<engine::MeshRenderer>("P" + std::to_string(i)).GetMesh()->AssetName());
    // Twelve objects choose among three shapes, so at least two shapes should turn up. With even
    // odds, all twelve agree only once in 3^11 = 177147 runs.
    EXPECT_GE(shapes.size(), 2u);
    for (const auto& s : shapes) EXPECT_TRUE(s == "models/present" || s == "models/present2" || s == "models/present3") << s;
    // A list of one entry leaves no choice, so this checks the pick exactly and not by chance.
    EXPECT_EQ(h.Get<engine::MeshRenderer>("One").GetMesh()->AssetName(), "models/present6");
    // 4 degrees about its own y per frame, whatever the frame time.
    auto before = h.Get("One").GetTransform().Rotation();
    // Ten frames make 40 degrees. The total must stay below 180, because the angle between two
    // rotations cannot show more than that.
    h.Step(10);
    EXPECT_NEAR(engine::math::Angle(before, h.Get("One").GetTransform().Rotation()), 40, 0.01f);
}

// One launch: a fresh runtime over the same data folder, with the sled scene's counting prompt.
struct Launch {
    // The dialog starts inactive, so finding it open means the prompt opened it. The one frame
    // stepped at the end is enough for the launch to be counted and the question asked. Tests let
    // one Launch go out of scope before they make the next over the same folder.
    explicit Launch(const std::string& dataDir, bool sledGame = true, const char* extra = "") {
        HarnessOptions o;
        o.dataDir = dataDir;
        h = std::make_unique<Harness>(o);
        h->LoadSnippet(std::string(R"([{"name": "Dialog", "active": false},
          {"name": "Rate", "components": [{"type": "RateMyApp", "_modal": {"ref": "Dialog"}, "_sledGame": )") +
                       (sledGame ? "true" : "false") + "}]}" + extra + "]");
        h->Step();
    }
    // Without a counting instance there is nobody to ask, so the dialog object's own active state
    // is read instead.
    bool Shown() { return game::RateMyApp::Instance() ? game::RateMyApp::Instance()->IsRateMyModalShown()
                                                       : h->Get("Dialog").ActiveInHierarchy(); }
    // Destroying the harness is what ends the launch.
    std::unique_ptr<Harness> h;
};

TEST(RateMyApp, AsksAtEveryThirdCountedLaunchUntilRatedDecliningOnlyCloses) {
    TempDir data;
    // One character is added per launch, so a failure shows the whole pattern at once and not just
    // the first wrong launch.
    std::string shown;
    for (int launch = 1; launch <= 7; ++launch) {
        Launch l(data.Path());
        shown += l.Shown() ? 'Y' : '.';
        EXPECT_EQ(game::SavePrefs::NumGamesOpened(), launch);
        if (l.Shown()) {
            // The prompt is closed through its message by name, and the count must carry on as
            // before: the next question comes at launch 6, not sooner.
            l.h->Get("Rate").SendMessage("WontRate");
            EXPECT_FALSE(l.Shown());
            EXPECT_FALSE(game::SavePrefs::FinishedAskingRateApp()) << "declining stores nothing";
        }
    }
    EXPECT_EQ(shown, "..Y..Y.");

    {
        Launch l(data.Path());  // the 8th: not asked
        EXPECT_FALSE(l.Shown());
    }
    {
        Launch l(data.Path());  // the 9th: asked, and the player goes to rate
        ASSERT_TRUE(l.Shown());
        l.h->Get("Rate").SendMessage("GoRateMyApp");
        EXPECT_FALSE(l.Shown());
        EXPECT_TRUE(game::SavePrefs::FinishedAskingRateApp());
        const auto& links = engine::platform::OpenedLinks();
        // Exactly one link may have been opened, so a second request to the store would fail here.
        ASSERT_EQ(links.size(), 1u);
        EXPECT_EQ(links[0].url, "market://details?id=" + engine::Project::ConfigString("storeAppId"));
    }
    // The range takes in launches 12 and 15, which the count alone would make asking launches. The
    // stored answer keeps the dialog shut while the counting goes on.
    for (int launch = 10; launch <= 15; ++launch) {
        Launch l(data.Path());
        EXPECT_FALSE(l.Shown()) << launch;
        EXPECT_EQ(game::SavePrefs::NumGamesOpened(), launch);
    }
}

TEST(RateMyApp, CountsOnceALaunchHoweverOftenTheSledSceneLoads) {
    TempDir data;
    {
        Launch first(data.Path());
        first.h->StepSeconds(0.5);
    }
    {
    Launch l(data.Path());
    ASSERT_EQ(game::SavePrefs::NumGamesOpened(), 2);
    for (int i = 0; i < 3; ++i) {
        // The sled scene again in this launch: its copy removes itself and changes nothing.
        l.h->LoadSnippet(R"([{"name": "Dialog", "active": false},
          {"name": "Rate Again", "components": [{"type": "RateMyApp", "_modal": {"ref": "Dialog"}, "_sledGame": true}]}])");
        l.h->Step(2);
        EXPECT_EQ(game::SavePrefs::NumGamesOpened(), 2);
        std::vector<game::RateMyApp*> all;
        engine::Objects::FindObjectsOfType(all, true);
        EXPECT_EQ(all.size(), 1u);
        EXPECT_EQ(l.h->Find("Rate Again"), nullptr) << "the copy's own object goes";
        // The survivor answers for this scene's dialog.
        l.h->Get("Dialog").SetActive(true);
        EXPECT_TRUE(game::RateMyApp::Instance()->IsRateMyModalShown());
    }
    }
    // The third launch opens the dialog even though the second loaded the scene several times.
    Launch third(data.Path());
    // The second launch loaded the scene four times. Had each load counted, this would read 1 + 4
    // + 1 = 6, also a multiple of three, so the dialog alone would not tell the difference.
    EXPECT_EQ(game::SavePrefs::NumGamesOpened(), 3);
    EXPECT_TRUE(third.Shown());
}

TEST(RateMyApp, AnInstanceWithoutTheSledMarkChangesNothing) {
    TempDir data;
    // Four launches go past the third, where a counting prompt would have asked.
    for (int i = 0; i < 4; ++i) {
        Launch l(data.Path(), false);
        EXPECT_FALSE(l.h->Get("Dialog").ActiveInHierarchy());
        EXPECT_EQ(game::RateMyApp::Instance(), nullptr);
        // Read while the launch's store is open (afterwards it would be the per-user store).
        EXPECT_EQ(game::SavePrefs::NumGamesOpened(), 0);
    }
}

TEST(StoreLinks, TheAdFreeControlOpensTheAdFreeEditionsStorePage) {
    Harness h;
    h.LoadSnippet(R"([{"name": "AdFree", "components": [{"type": "AddFreeGame"}]}])");
    h.Get("AdFree").SendMessage("OpenAddFreeSantaGame");
    const auto& links = engine::platform::OpenedLinks();
    ASSERT_EQ(links.size(), 1u);
    std::string id = engine::Project::ConfigString("adFreeStoreAppId");
    EXPECT_FALSE(id.empty());
    // Equal identifiers would send the player to the edition already installed, and the url check
    // below would still pass.
    EXPECT_NE(id, engine::Project::ConfigString("storeAppId"));
    EXPECT_EQ(links[0].url, "market://details?id=" + id);
    // Only store identifiers become links: anything else in the configuration opens nothing.
    for (const char* bad : {"", "com.x game", "com.x&rm=1", "../x", "https://evil"})
        EXPECT_EQ(game::StoreLinks::MarketLink(bad), "") << bad;
}

}  // namespace

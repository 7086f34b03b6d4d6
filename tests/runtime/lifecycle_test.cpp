// The lifecycle contract: creation inside the copy call, before-first-frame once (and again on
// "Start"), deactivation ending routines but not delayed calls, deferred deletion, scene loads
// at the end of the frame with surviving objects, and the order of one frame.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/time.h"
#include "support/harness.h"
#include "test_components.h"

using namespace testing_support;
using runtime_tests::Journal;
using runtime_tests::Recorder;

namespace {

// The moments one object saw; physics steps left out unless asked for (they depend on how the
// frames fall on the fixed step).
std::vector<std::string> Only(const std::string& object, bool withPhysics = false) {
    std::vector<std::string> out;
    // The colon belongs to the match, so asking for "R" does not pick up "Root:Awake". The prefix
    // is cut off again: "Copy:Start" is returned as "Start".
    for (const std::string& e : Journal())
        if (e.rfind(object + ":", 0) == 0 && (withPhysics || e.find(":FixedUpdate") == std::string::npos))
            out.push_back(e.substr(object.size() + 1));
    return out;
}

// Unlike Only, this keeps the object names, so the order of moments across several objects can be
// compared.
std::vector<std::string> WithoutPhysics(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    for (const std::string& e : log)
        if (e.find(":FixedUpdate") == std::string::npos) out.push_back(e);
    return out;
}

class Lifecycle : public ::testing::Test {
protected:
    // The journal is shared by the tests, so entries of an earlier one would otherwise break the
    // exact comparisons.
    void SetUp() override { Journal().clear(); }
    HarnessOptions Bare() {
        HarnessOptions o;
        o.installBackends = false;  // the runtime alone
        return o;
    }
};

TEST_F(Lifecycle, CopyRunsCreationInsideTheCallAndStartBeforeTheFirstFrame) {
    Harness h(Bare());
    h.LoadSnippet(R"([{"name": "Source", "active": true, "components": [{"type": "Recorder"}]}])");
    h.Step();
    // Drops the source's own creation and first frame, so the entries after the copy call come
    // from the copy alone.
    Journal().clear();

    engine::SceneObject& copy = engine::Objects::Instantiate(h.Get("Source"));
    // The rename comes after the call returns, which is why the copy's creation is logged as
    // "Source" and its later moments as "Copy".
    copy.SetName("Copy");
    EXPECT_EQ(Journal(), (std::vector<std::string>{"Source:Awake", "Source:OnEnable"}))
        << "creation runs during the copy, before the caller renames or places it";
    Journal().clear();
    h.Step();
    EXPECT_EQ(Only("Copy"), (std::vector<std::string>{"Start", "Update"}));
    h.Step();
    EXPECT_EQ(Only("Copy"), (std::vector<std::string>{"Start", "Update", "Update"})) << "Start runs once";

    // A message is a plain call by name: it neither waits for a frame nor heeds that Start has
    // already run.
    copy.SendMessage("Start");
    EXPECT_EQ(Only("Copy").back(), "Start") << "the Start message runs it again at once";
}

TEST_F(Lifecycle, InactiveObjectsWaitForTheirFirstActivation) {
    Harness h(Bare());
    h.LoadSnippet(R"([{"name": "Sleeper", "active": false, "components": [{"type": "Recorder"}],
                       "children": [{"name": "Child", "components": [{"type": "Recorder"}]}]}])");
    h.Step(3);
    EXPECT_TRUE(Journal().empty());
    // The child has no "active" key and is on by itself; only its parent holds it back. So the two
    // questions get different answers here.
    EXPECT_FALSE(h.Get("Sleeper/Child").ActiveInHierarchy());
    EXPECT_TRUE(h.Get("Sleeper/Child").ActiveSelf());

    // Creation for the whole branch runs inside this call; the journal is compared before another
    // frame runs. Start still waits for the next step.
    h.Get("Sleeper").SetActive(true);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"Sleeper:Awake", "Sleeper:OnEnable", "Child:Awake",
                                                   "Child:OnEnable"}))
        << "parents before children";
    h.Step();
    EXPECT_EQ(Only("Child"), (std::vector<std::string>{"Awake", "OnEnable", "Start", "Update"}));
}

TEST_F(Lifecycle, DeactivationEndsRoutinesButKeepsDelayedCalls) {
    Harness h(Bare());
    h.LoadSnippet(R"([{"name": "A", "components": [{"type": "Recorder"}]}])");
    h.Step();
    auto& r = h.Get<Recorder>("A");
    // The routine runs to its first wait without a frame, so "Blink0" is logged before the
    // deactivation. "Blink1" would follow after the 0.1 s wait.
    r.StartRoutine(r.Blink(0.1f));
    r.Invoke("Ping", 0.2f);
    h.Get("A").SetActive(false);
    // Half a second is past both the 0.1 s wait and the 0.2 s delay, so a missing "Blink1" means
    // the routine ended, not that its time had not come.
    h.StepSeconds(0.5);
    EXPECT_EQ(r._pings, 1) << "a delayed call fires on an inactive object";
    auto log = Only("A");
    EXPECT_NE(std::find(log.begin(), log.end(), "Blink0"), log.end());
    EXPECT_EQ(std::find(log.begin(), log.end(), "Blink1"), log.end()) << "the routine ended";
    // The routine is gone from the scene's count, not merely suspended, so switching the object on
    // again has nothing to resume.
    EXPECT_EQ(h.Scene().RunningRoutines(), 0u);

    h.Get("A").SetActive(true);
    h.StepSeconds(0.5);
    log = Only("A");
    EXPECT_EQ(std::find(log.begin(), log.end(), "Blink1"), log.end()) << "reactivation does not revive it";
}

TEST_F(Lifecycle, DeletionWaitsForTheEndOfTheFrame) {
    Harness h(Bare());
    h.LoadSnippet(R"([{"name": "Doomed", "components": [{"type": "Recorder"}],
                       "children": [{"name": "Kid", "components": [{"type": "Recorder"}]}]}])");
    h.Step();
    auto& r = h.Get<Recorder>("Doomed");
    // The delay is longer than the single frame stepped below, so the call is still pending when
    // its object is deleted.
    r.Invoke("Ping", 0.05f);
    const std::int32_t id = h.Get("Doomed").InstanceId();
    engine::Objects::Destroy(h.Get("Doomed"));
    EXPECT_NE(h.Find("Doomed"), nullptr) << "still there until the end of the frame";
    EXPECT_EQ(engine::Objects::FindById(id), &h.Get("Doomed"));
    Journal().clear();
    // The marked objects still get their Update in this frame and go at its end, children before
    // parents, the reverse of creation. The reference r must not be used after this step; the
    // checks go through the id, the harness and the journal.
    h.Step();
    EXPECT_EQ(h.Find("Doomed"), nullptr);
    EXPECT_EQ(h.Find("Doomed/Kid"), nullptr);
    EXPECT_EQ(engine::Objects::FindById(id), nullptr) << "an id never answers with a deleted object";
    EXPECT_EQ(WithoutPhysics(Journal()), (std::vector<std::string>{"Doomed:Update", "Kid:Update", "Kid:OnDisable",
                                                   "Kid:OnDestroy", "Doomed:OnDisable", "Doomed:OnDestroy"}));
    EXPECT_EQ(h.Scene().PendingInvokes(), 0u) << "its delayed calls went with it";
    // Runs past the moment the delayed call was due; with the call dropped, these frames only have
    // to complete.
    h.StepSeconds(0.2);
}

TEST_F(Lifecycle, SceneLoadsHappenAtTheEndOfTheFrameAndKeptObjectsSurvive) {
    // Declared before the harness and so destroyed after it: the harness is given this folder as
    // its assets root.
    TempAssets assets;
    auto project = nlohmann::json::parse(ReadFile(assets.Path() + "/project.json"));
    // A scene's index is its place in this list, so "one" is 0 and "two" is 1 in the checks below.
    project["buildOrder"] = {"one", "two"};
    assets.Write("project.json", project.dump());
    assets.Write("scenes/one.json", R"({"objects": [
        {"name": "Keeper", "components": [{"type": "Recorder"}]},
        {"name": "Local", "components": [{"type": "Recorder"}]}]})");
    assets.Write("scenes/two.json", R"({"objects": [{"name": "Fresh", "components": [{"type": "Recorder"}]}]})");
    HarnessOptions o = Bare();
    o.assetsRoot = assets.Path();
    Harness h(o);
    // The harness's own load takes effect at once, without a step, unlike the
    // SceneManager::LoadScene call further down, which waits for the end of the frame.
    h.LoadScene("one");
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "one");
    EXPECT_EQ(engine::SceneManager::ActiveSceneIndex(), 0);
    h.Step();
    // The mark has to be set before the next scene replaces this one; "Local" goes without it and
    // serves as the counterpart.
    engine::Objects::DontDestroyOnLoad(h.Get("Keeper"));
    Journal().clear();

    engine::SceneManager::LoadScene("two");
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "one") << "nothing changes before the end of the frame";
    EXPECT_NE(h.Find("Local"), nullptr);
    h.Step();
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "two");
    EXPECT_EQ(engine::SceneManager::ActiveSceneIndex(), 1);
    EXPECT_EQ(h.Find("Local"), nullptr);
    EXPECT_NE(h.Find("Keeper"), nullptr);
    EXPECT_NE(h.Find("Fresh"), nullptr);
    auto& j = Journal();
    auto destroyed = std::find(j.begin(), j.end(), "Local:OnDestroy");
    auto created = std::find(j.begin(), j.end(), "Fresh:Awake");
    // Both entries must be found before their positions mean anything: a missing one would give
    // the end iterator and could make the comparison pass or fail by accident.
    ASSERT_NE(destroyed, j.end());
    ASSERT_NE(created, j.end());
    EXPECT_LT(destroyed, created) << "the old scene goes before the new one is built";

    h.Step();
    EXPECT_GT(h.Get<Recorder>("Keeper")._updates, 1) << "the kept object goes on running";
}

TEST_F(Lifecycle, OneFrameRunsInTheDocumentedOrder) {
    Harness h(Bare());
    // Stage marks go into the same journal as the component moments, so one comparison covers how
    // the two interleave.
    h.Runtime().onStage = [&](const char* s) { Journal().push_back(std::string("stage:") + s); };
    h.LoadSnippet(R"([{"name": "R", "components": [{"type": "Recorder"}]}])");
    auto& r = h.Get<Recorder>("R");
    // Even a delay of zero waits for the scheduled stage: "R:Ping" comes after "R:Update", not
    // inside this call.
    r.Invoke("Ping", 0.0f);
    Journal().clear();
    // One frame of 0.03 s holds exactly one 0.02 s physics step.
    h.Runtime().Frame(0.03f);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"stage:input", "stage:physics", "stage:start", "R:Start",
                                                   "stage:update", "R:Update", "stage:scheduled", "R:Ping",
                                                   "stage:animation", "stage:visibility", "stage:draw",
                                                   "stage:end"}))
        << "no physics step for a component that has not started yet";
    Journal().clear();
    h.Runtime().Frame(0.03f);
    // Entries 0 and 1 are "stage:input" and "stage:physics", so entry 2 is the first moment inside
    // the physics stage. The component started in the frame before and now takes part.
    EXPECT_EQ(Journal()[2], "R:FixedUpdate");
}

TEST_F(Lifecycle, TimeScaleZeroFreezesGameTimeButNotFramesOrRealTime) {
    Harness h(Bare());
    h.LoadSnippet(R"([{"name": "R", "components": [{"type": "Recorder"}]}])");
    h.Step();
    auto& r = h.Get<Recorder>("R");
    r.Invoke("Ping", 0.1f);
    r.StartRoutine(r.Blink(0.1f));
    r.StartRoutine(r.RealBlink(0.1f));
    // Set after the three waits have begun, so the test shows what happens to waits already under
    // way.
    engine::Time::SetTimeScale(0);
    double game = engine::Time::GameTime();
    int updates = r._updates;
    Journal().clear();
    // One second is 60 harness frames, hence the 60 updates expected below, and ten times the
    // length of each wait.
    h.StepSeconds(1.0);
    EXPECT_EQ(engine::Time::GameTime(), game);
    EXPECT_EQ(r._pings, 0);
    EXPECT_EQ(r._updates, updates + 60) << "frame steps still run";
    auto log = Only("R");
    EXPECT_EQ(std::count(log.begin(), log.end(), "RealBlink"), 1) << "real-time waits go on";
    EXPECT_EQ(std::count(log.begin(), log.end(), "Blink1"), 0);
    // The two lists differ only by FixedUpdate entries, so equal sizes mean there were none.
    EXPECT_EQ(Only("R", true).size(), log.size()) << "no physics steps";

    // The held waits go on from where they stood: about 0.1 s of game time is left, and 0.2 s
    // covers it.
    engine::Time::SetTimeScale(1);
    h.StepSeconds(0.2);
    log = Only("R");
    EXPECT_EQ(r._pings, 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Blink1"), 1);
}

}  // namespace

namespace {

// Creation sees the whole copied hierarchy switched on, so a root can gather its children's
// parts there; and a runtime that ends destroys its objects with their moments.
TEST(LifecycleOrder, CreationSeesActiveChildrenAndTeardownRunsDestruction) {
    // This test does not use the fixture above, so it has to clear the shared journal itself.
    Journal().clear();
    // Kept outside the block because the component it is read from is destroyed with the harness.
    // The journal is read after the block for the opposite reason: the harness's end is what logs
    // the destruction.
    std::size_t foundInChildren = 0;
    {
        testing_support::HarnessOptions o;
        o.installBackends = false;
        Harness h(o);
        h.LoadSnippet(R"([{"name": "Root", "components": [{"type": "Gatherer"}, {"type": "Recorder"}],
                           "children": [{"name": "Kid", "components": [{"type": "Recorder"}]}]}])");
        foundInChildren = static_cast<std::size_t>(h.Get<runtime_tests::Gatherer>("Root")._foundInAwake);
        engine::SceneObject& copy = engine::Objects::Instantiate(h.Get("Root"));
        EXPECT_EQ(copy.GetComponent<runtime_tests::Gatherer>()->_foundInAwake, 2) << "inside a copy too";
    }
    EXPECT_EQ(foundInChildren, 2u);
    auto& j = Journal();
    // The copy was not renamed, so it logs as "Root" too; one matching entry from either is enough
    // here.
    EXPECT_NE(std::find(j.begin(), j.end(), "Root:OnDestroy"), j.end()) << "teardown runs destruction";
    EXPECT_NE(std::find(j.begin(), j.end(), "Kid:OnDestroy"), j.end());
}

}  // namespace

// State machines as the game drives them: triggers, exit times, any-state transitions, state
// entry behaviours, animation events, blends, real-time animators at time scale 0, and the errors
// a broken controller or clip file gives.
#include <gtest/gtest.h>

#include "engine/animation.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "support/harness.h"

using namespace testing_support;
using engine::Animator;

namespace anim_tests {

// One list shared by the probe component and the state behaviour, so a test can check the order
// between events and state changes as well as their number. It is a static and outlives a test,
// which is why the fixture clears it.
std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

// Receives animation events and what state behaviours report.
class EventProbe : public engine::Component {
    SNOWBOUND_COMPONENT(EventProbe, engine::Component)
public:
    void Plain() { Calls().push_back("Plain"); }
    // The cast drops the decimals that to_string would print for a float, so 7 is recorded as
    // "Number 7" and not "Number 7.000000".
    void Number(float v) { Calls().push_back("Number " + std::to_string(static_cast<int>(v))); }
    void Word(std::string_view w) { Calls().push_back("Word " + std::string(w)); }
    void Entered(std::string_view state) { Calls().push_back("Enter " + std::string(state)); }
};
// These names are what the "function" entries of clip events refer to. Entered is left out because
// EnterProbe calls it directly.
SNOWBOUND_REGISTER(EventProbe) {
    t.Method("Plain", &EventProbe::Plain);
    t.Method("Number", &EventProbe::Number);
    t.Method("Word", &EventProbe::Word);
}

// Like the throw cycle's idle behaviour: finds a component on the animator's object at entry.
class EnterProbe : public engine::StateMachineBehaviour {
public:
    // If the component lookup fails, a different entry is recorded instead of none, so a wrong
    // object shows up in the compared list.
    void OnStateEnter(Animator& animator, const engine::AnimatorStateInfo& state) override {
        if (auto* p = animator.Object().GetComponent<EventProbe>()) p->Entered(state.name);
        else Calls().push_back("Enter without probe");
    }
    void OnStateExit(Animator&, const engine::AnimatorStateInfo& state) override {
        Calls().push_back("Exit " + std::string(state.name));
    }
};
// Makes the behaviour known under the name that the controllers list in "behaviours".
SNOWBOUND_STATE_BEHAVIOUR(EnterProbe)

}  // namespace anim_tests

using anim_tests::Calls;

namespace {

// A throw cycle: Idle -> Throw on a trigger, back to Idle when the throw clip has played;
// any-state "Hit" on another trigger.
const char* kThrowController = R"({
  "parameters": {"Fire": "trigger", "Hit": "trigger", "Run": "bool", "Speed": {"type": "float", "default": 1}},
  "defaultState": "Idle",
  "states": {
    "Idle":  {"loop": true, "clip": {"length": 1, "curves": [{"path": "Arm", "property": "localEulerAngles", "keys": [[0, [0, 0, 0]]]}]},
              "behaviours": ["EnterProbe"]},
    "Throw": {"clip": {"length": 0.5, "curves": [{"path": "Arm", "property": "localEulerAngles", "keys": [[0, [0, 0, 0]], [0.5, [90, 0, 0]]]}],
                       "events": [{"time": 0.25, "function": "Number", "number": 7}, {"time": 0.5, "function": "Word", "text": "done"}]},
              "behaviours": ["EnterProbe"]},
    "Run":   {"loop": true, "speedParameter": "Speed",
              "clip": {"length": 1, "curves": [{"path": "", "property": "localPosition", "keys": [[0, [0, 0, 0]], [1, [10, 0, 0]]]}],
                       "events": [{"time": 0.5, "function": "Plain"}]}},
    "Hit":   {"clip": {"length": 0.2, "curves": [{"path": "", "property": "localScale", "keys": [[0, [2, 2, 2]]]}]}}
  },
  "transitions": [
    {"from": "any", "to": "Hit", "conditions": [{"parameter": "Hit"}]},
    {"from": "Idle", "to": "Throw", "conditions": [{"parameter": "Fire"}]},
    {"from": "Throw", "to": "Idle", "exitTime": 1},
    {"from": "Idle", "to": "Run", "conditions": [{"parameter": "Run"}]},
    {"from": "Run", "to": "Idle", "exitTime": 0.5, "conditions": [{"parameter": "Run", "mode": "ifNot"}]},
    {"from": "Hit", "to": "Idle", "exitTime": 1}
  ]
})";

// The child must be called Arm and sit directly under Santa: the Idle and Throw curves find it by
// that path.
const char* kSantaSnippet = R"([{"name": "Santa", "components": [{"type": "Animator", "_controller": "test/throw"}, {"type": "EventProbe"}],
   "children": [{"name": "Arm"}]}])";

// Gives each test its own harness with fixed 0.05 s frames, so twenty steps make one second and
// the 0.5 s throw lasts ten. The throw controller is registered here, before a test loads the
// snippet that names it.
class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        Calls().clear();
        // 0.05 s frames: state times land on exact multiples.
        HarnessOptions o;
        o.frameTime = 0.05f;
        h = std::make_unique<Harness>(o);
        engine::AnimatorController::AddFromText("test/throw", kThrowController);
    }
    Animator& Santa() { return h->Get<Animator>("Santa"); }
    std::string State(int layer = 0) { return std::string(Santa().GetCurrentAnimatorStateInfo(layer).name); }
    // Compares whole entries, so the argument has to be the full recorded text, such as "Enter
    // Throw".
    int Count(const std::string& call) { return static_cast<int>(std::count(Calls().begin(), Calls().end(), call)); }
    std::unique_ptr<Harness> h;
};

TEST_F(AnimationTest, ATriggerStartsTheThrowOnceAndTheExitTimeBringsItBackToIdle) {
    h->LoadSnippet(kSantaSnippet);
    h->Step();
    EXPECT_EQ(State(), "Idle");

    Santa().SetTrigger("Fire");
    Santa().SetTrigger("Fire");  // twice in a frame is still one trigger
    // This step takes the transition and leaves Throw at time 0; the steps after it advance the
    // clip.
    h->Step();
    EXPECT_EQ(State(), "Throw");
    EXPECT_FALSE(Santa().GetTrigger("Fire")) << "the transition consumed the trigger";

    // 0.5 s clip, exit time 1: still throwing before the end, idle once it has played.
    h->Step(8);  // 0.40 s into the throw
    EXPECT_EQ(State(), "Throw");
    // The arm turns 90 degrees in 0.5 s, so 0.40 s gives 0.40 / 0.5 * 90 = 72. One frame is worth
    // 9 degrees, so the tolerance of 0.5 still catches a clip that is a frame early or late.
    EXPECT_NEAR(h->Get("Santa/Arm").GetTransform().LocalEulerAngles().x, 72, 0.5f) << "the clip is applied";
    h->Step(2);
    EXPECT_EQ(State(), "Idle");
    // One second is twice the length of the throw, so a second throw would have started and been
    // counted below.
    h->Step(20);
    EXPECT_EQ(State(), "Idle") << "no second throw from the one trigger";
    EXPECT_EQ(Count("Enter Throw"), 1);
}

TEST_F(AnimationTest, ATriggerSetWhileBusyWaitsUntilAStateCanUseIt) {
    h->LoadSnippet(kSantaSnippet);
    h->Step();
    Santa().SetTrigger("Fire");
    // One step enters Throw and the other plays its first 0.05 s.
    h->Step(2);
    ASSERT_EQ(State(), "Throw");
    Santa().SetTrigger("Fire");  // Throw has no transition on it: it stays set
    h->Step(2);
    EXPECT_TRUE(Santa().GetTrigger("Fire"));
    // The first throw stood at 0.15 s, and eight more frames would bring it to 0.55 s, past its
    // end. The state seen next therefore belongs to a second throw.
    h->Step(8);
    EXPECT_EQ(State(), "Throw") << "back in Idle the waiting trigger throws again at once";
    // The state name alone cannot tell a second throw from a first one still playing; the number
    // of entries can.
    EXPECT_EQ(Count("Enter Throw"), 2);
    Santa().ResetTrigger("Fire");
    EXPECT_FALSE(Santa().GetTrigger("Fire"));
}

TEST_F(AnimationTest, AnyStateTransitionsWinAndDoNotRestartTheirOwnState) {
    h->LoadSnippet(kSantaSnippet);
    h->Step();
    Santa().SetTrigger("Hit");
    Santa().SetTrigger("Fire");  // both hold in Idle: the any-state one comes first
    h->Step();
    EXPECT_EQ(State(), "Hit");
    EXPECT_TRUE(Santa().GetTrigger("Fire")) << "the transition not taken leaves its trigger";
    // Hit's clip has a single key, scale 2 at time 0, so the value holds from the first frame of
    // the state.
    EXPECT_EQ(h->Get("Santa").GetTransform().LocalScale().x, 2);

    Santa().ResetTrigger("Fire");
    h->Step();
    // Hit lasts 0.2 s, or four frames. The two steps after entry take it to 0.05 s and then 0.10
    // s, so normalised time goes from 0.25 to 0.5 without reaching the exit to Idle. A restart
    // would put it back to 0.
    float before = Santa().GetCurrentAnimatorStateInfo().normalizedTime;
    Santa().SetTrigger("Hit");
    h->Step();
    EXPECT_EQ(State(), "Hit");
    EXPECT_GT(Santa().GetCurrentAnimatorStateInfo().normalizedTime, before) << "no restart of Hit from itself";
    EXPECT_TRUE(Santa().GetTrigger("Hit")) << "a transition that did not fire keeps its trigger";
}

TEST_F(AnimationTest, StateBehavioursRunOnEveryEntryWithTheAnimatorsObject) {
    h->LoadSnippet(kSantaSnippet);
    h->Step();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Enter Idle"})) << "the default state is entered at the first update";
    // Drops the entry into the default state, so the list below starts with the trigger.
    Calls().clear();
    Santa().SetTrigger("Fire");
    // Long enough for the 0.5 s throw and the return to Idle. Idle's clip has no events, so the
    // extra time adds nothing to the list.
    h->StepSeconds(0.8);
    // Within one update behaviours run first, then events: the throw's last event comes in the
    // update that also went back to Idle.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Exit Idle", "Enter Throw", "Number 7", "Exit Throw", "Enter Idle", "Word done"}));
}

TEST_F(AnimationTest, EventsFireOncePerPassOfTheirTimeAndEveryCycleOfALoop) {
    h->LoadSnippet(kSantaSnippet);
    h->Step();
    Santa().SetBool("Run", true);
    h->Step();
    ASSERT_EQ(State(), "Run");
    // Run was entered at time 0, so the event is passed at 0.5, 1.5 and 2.5 s.
    h->StepSeconds(3.0);
    EXPECT_EQ(Count("Plain"), 3) << "the event at 0.5 s of a 1 s loop, over 3 s";

    // The speed parameter scales the state (it drives the run cycles).
    Santa().SetFloat("Speed", 2);
    // At speed 2, one second moves the state from 3 to 5 s. That passes the event at 3.5 and 4.5
    // s, and the count goes from 3 to 5.
    h->StepSeconds(1.0);
    EXPECT_EQ(Count("Plain"), 5);
    EXPECT_FLOAT_EQ(Santa().GetCurrentAnimatorStateInfo().speed, 2);

    // Exit time 0.5 with a condition: leaves only once the cycle passes its middle.
    Santa().SetBool("Run", false);
    Santa().SetFloat("Speed", 1);
    float phase = Santa().GetCurrentAnimatorStateInfo().normalizedTime;
    // Removes the whole cycles and leaves the position within the current one, which is what the
    // exit time of 0.5 is compared with.
    phase -= std::floor(phase);
    h->Step();
    // Run is expected only if the next frame ends before the middle of the cycle. A phase of 0
    // leads to 0.05 and is checked; 0.48 would lead to 0.53, where leaving is allowed. Rounding
    // after many frames can also put the phase just below 1 instead of at 0.
    if (phase + 0.05f < 0.5f) {
        EXPECT_EQ(State(), "Run");
    }
    // One second at speed 1 is a full cycle, so the middle is passed whatever the phase was.
    h->StepSeconds(1.0);
    EXPECT_EQ(State(), "Idle");
}

TEST_F(AnimationTest, PlayJumpsToAStateAtANormalisedTimeOnTheLayerThatHasIt) {
    engine::AnimatorController::AddFromText("test/layers", R"({
      "parameters": {},
      "layers": [
        {"name": "Body", "states": {"Stand": {}}},
        {"name": "Legs", "weight": 1, "states": {"Still": {}, "Reindeer_Run": {"loop": true, "clip": {"length": 2,
          "curves": [{"path": "", "property": "localPosition", "keys": [[0, [0, 0, 0]], [2, [8, 0, 0]]]}]}}}}
      ]})");
    h->LoadSnippet(R"([{"name": "Deer", "components": [{"type": "Animator", "_controller": "test/layers"}]}])");
    Animator& deer = h->Get<Animator>("Deer");
    // Layer -1 searches the layers for the state, while 0 asks about Body alone, which has only
    // Stand.
    EXPECT_TRUE(deer.HasState(-1, "Reindeer_Run"));
    EXPECT_FALSE(deer.HasState(0, "Reindeer_Run"));
    deer.Play("Reindeer_Run", -1, 0.25f);
    h->Step();
    EXPECT_EQ(deer.GetCurrentAnimatorStateInfo(1).name, "Reindeer_Run");
    EXPECT_EQ(deer.GetCurrentAnimatorStateInfo(0).name, "Stand");
    // Unlike a state entered by a transition, one started by Play before the step also advances in
    // that step: 0.05 s of a 2 s clip adds 0.025, giving 0.275.
    EXPECT_NEAR(deer.GetCurrentAnimatorStateInfo(1).normalizedTime, 0.25f + 0.05f / 2, 1e-4);
    // The curve runs from 0 to 8 over the clip, so 0.275 * 8 = 2.2.
    EXPECT_NEAR(h->Get("Deer").GetTransform().LocalPosition().x, 2.2f, 1e-3);

    // Emptied first, so the warning found below can only come from this Play call.
    engine::Log::ClearCaptured();
    deer.Play("Nowhere");
    EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Warning, "no animation state \"Nowhere\""));
}

// A clip drives whatever its path names now: after a rename, a re-parenting or the destruction of
// the part it drove, the part that has the name under the animated object is driven, and a part
// moved away is left alone.
TEST_F(AnimationTest, AClipFollowsItsPathThroughRenamesReparentingAndDestruction) {
    engine::AnimatorController::AddFromText("test/arm", R"({
      "states": {"Wave": {"loop": true, "clip": {"length": 1,
        "curves": [{"path": "Body/Arm", "property": "localPosition", "keys": [[0, [0, 5, 0]]]}]}}}})");
    h->LoadSnippet(R"([{"name": "Elf", "components": [{"type": "Animator", "_controller": "test/arm"}],
                        "children": [{"name": "Body", "children": [{"name": "Arm"}, {"name": "Spare"}]}]},
                       {"name": "Away"}])");
    h->Step();
    engine::Transform& body = h->Get("Elf/Body").GetTransform();
    engine::SceneObject& arm = h->Get("Elf/Body/Arm");
    engine::SceneObject& spare = h->Get("Elf/Body/Spare");
    EXPECT_EQ(arm.GetTransform().LocalPosition().y, 5);
    // Zeroes the position, runs one frame and sees whether the clip has put y back to 5. The clip
    // has one key, so the answer does not depend on the time in the loop, and the exact comparison
    // holds.
    auto driven = [&](engine::SceneObject& o) {
        o.GetTransform().SetLocalPosition({0, 0, 0});
        h->Step();
        return o.GetTransform().LocalPosition().y == 5;
    };
    EXPECT_TRUE(driven(arm)) << "moved by game code";
    EXPECT_TRUE(driven(arm)) << "and again";
    body.SetLocalScale({2, 2, 2});
    EXPECT_TRUE(driven(arm)) << "with its parent changed too";
    // The old name is given up before Spare takes it, so Body has only one child called Arm when
    // the clip next looks for it.
    arm.SetName("OldArm");
    spare.SetName("Arm");
    EXPECT_TRUE(driven(spare)) << "renamed into the path";
    EXPECT_FALSE(driven(arm)) << "renamed out of it";
    spare.GetTransform().SetParent(&h->Get("Away").GetTransform());
    // Two objects are now called Arm, but only this one is under Body. The name alone must not be
    // enough to be driven.
    arm.SetName("Arm");
    EXPECT_FALSE(driven(spare)) << "moved away";
    EXPECT_TRUE(driven(arm)) << "the one left with the name";
    spare.GetTransform().SetParent(&body);
    // Spare is back under Body with the same name, so the path fits two children until this one is
    // gone. The reference arm must not be used from here on.
    engine::Objects::Destroy(arm);
    h->Step();
    EXPECT_TRUE(driven(spare)) << "after the driven part was destroyed";
}

TEST_F(AnimationTest, ABlendMovesFromWhereThePropertyWasToTheDestination) {
    engine::AnimatorController::AddFromText("test/blend", R"({
      "parameters": {"Open": "bool"},
      "states": {"Closed": {}, "Open": {"clip": {"curves": [{"path": "", "property": "localPosition", "keys": [[0, [100, 0, 0]]]}]}}},
      "defaultState": "Closed",
      "transitions": [{"from": "Closed", "to": "Open", "conditions": [{"parameter": "Open"}], "duration": 0.5}]
    })");
    h->LoadSnippet(R"([{"name": "Door", "components": [{"type": "Animator", "_controller": "test/blend"}]}])");
    h->Step();
    // Closed has no clip, so nothing moves the door away from 20. The blend has to start from this
    // value, not from the origin.
    h->Get("Door").GetTransform().SetLocalPosition({20, 0, 0});
    h->Get<Animator>("Door").SetBool("Open", true);
    h->Step();  // the blend starts
    EXPECT_TRUE(h->Get<Animator>("Door").IsInTransition());
    h->Step(5);  // 0.25 s of 0.5
    // Half of the blend from 20 to 100 is 20 + 0.5 * 80 = 60. The Open clip is constant at 100, so
    // only the blend's progress shapes the result.
    EXPECT_NEAR(h->Get("Door").GetTransform().LocalPosition().x, 60, 0.01f);
    h->Step(5);
    EXPECT_FALSE(h->Get<Animator>("Door").IsInTransition());
    EXPECT_NEAR(h->Get("Door").GetTransform().LocalPosition().x, 100, 0.01f);
}

TEST_F(AnimationTest, UnscaledAnimatorsMoveAtTimeScaleZeroAndGameTimeOnesWait) {
    engine::AnimatorController::AddFromText("test/slide", R"({
      "states": {"SlideIn": {"clip": {"curves": [
        {"path": "", "property": "anchoredPosition", "interpolation": "smooth", "keys": [[0, [0, -400]], [0.5, [0, 0]]]},
        {"path": "", "property": "alpha", "keys": [[0, 0], [0.5, 1]]}]}}}
    })");
    h->LoadSnippet(R"([{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Score", "components": [{"type": "RectTransform"}, {"type": "Image"},
           {"type": "Animator", "_controller": "test/slide", "_updateMode": "UnscaledTime"}]},
        {"name": "Frozen", "components": [{"type": "RectTransform"}, {"type": "Image"},
           {"type": "Animator", "_controller": "test/slide"}]}]}])");
    // Set before the first step, so the game-time animator stays at time 0 and shows the first
    // key.
    engine::Time::SetTimeScale(0);
    h->Step(5);  // 0.25 s of real time
    auto& score = h->Get<engine::ui::RectTransform>("Canvas/Score");
    auto& frozen = h->Get<engine::ui::RectTransform>("Canvas/Frozen");
    EXPECT_NEAR(score.AnchoredPosition().y, -200, 0.01f) << "half way, smoothed symmetric";
    // This curve names no smoothing and runs from 0 to 1 in 0.5 s, so 0.25 s gives 0.5.
    EXPECT_NEAR(h->Get<engine::ui::Image>("Canvas/Score").Alpha(), 0.5f, 0.01f);
    EXPECT_EQ(frozen.AnchoredPosition().y, -400) << "a game-time animator holds its first frame";
    // This makes 0.75 s in all, past the last key at 0.5 s. The state does not loop, so the final
    // value is held and can be compared exactly.
    h->Step(10);
    EXPECT_EQ(score.AnchoredPosition().y, 0);
    EXPECT_EQ(h->Get("Canvas/Score").GetTransform().Position().y, 360) << "the transform follows: screen centre";
    // The scale is set through a static call and not on the fixture's harness, so it is put back
    // for whatever runs next.
    engine::Time::SetTimeScale(1);
}

// Covers two ways for a curve to have no target: a path with no object, and an empty path, meaning
// Elf itself, whose object lacks the Image that fillAmount needs.
TEST_F(AnimationTest, ClipPathsThatNameNothingAreReportedWithTheirFileAndPointer) {
    engine::AnimatorController::AddFromText("test/badpath", R"({
      "states": {"A": {"clip": {"curves": [{"path": "Nope/Hand", "property": "localScale", "keys": [[0, [1, 1, 1]]]},
                                           {"path": "", "property": "fillAmount", "keys": [[0, 1]]}]}}}
    })");
    engine::Log::ClearCaptured();
    h->LoadSnippet(R"([{"name": "Elf", "components": [{"type": "Animator", "_controller": "test/badpath"}]}])");
    h->Step();
    const auto& problems = h->Get<Animator>("Elf").AnimationProblems();
    // An assertion, because the lines below index both entries.
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0], "animations/test/badpath.json: /states/A/clip/curves/0: no object \"Nope/Hand\" under Elf");
    EXPECT_NE(problems[1].find("/states/A/clip/curves/1: \"fillAmount\" needs a UI Image on Elf"), std::string::npos);
    EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Error, "no object \"Nope/Hand\""));
    // More updates with the same unresolved curves must not add to the list.
    h->Step(3);
    EXPECT_EQ(h->Get<Animator>("Elf").AnimationProblems().size(), 2u) << "reported once";
}

// One broken file: the label shown when the case fails, the JSON text, and the text its error must
// contain.
struct BadFile {
    const char* what;
    const char* json;
    const char* message;
};

TEST(AnimationFiles, BrokenControllersAndClipsNameTheFileAndThePointer) {
    // Each case is meant to break one rule, so that the pointer in the message can lead to one
    // place only.
    const BadFile cases[] = {
        {"transition to an unknown state", R"({"states": {"A": {}}, "transitions": [{"from": "A", "to": "B", "exitTime": 1}]})",
         "x.json: /transitions/0/to: unknown state \"B\""},
        {"unknown default state", R"({"states": {"A": {}}, "defaultState": "Z"})", "x.json: /defaultState: unknown state \"Z\""},
        {"condition on an unknown parameter", R"({"states": {"A": {}}, "transitions": [{"from": "any", "to": "A", "conditions": [{"parameter": "Jump"}]}]})",
         "x.json: /transitions/0/conditions/0/parameter: unknown parameter \"Jump\""},
        {"a number mode on a trigger", R"({"parameters": {"T": "trigger"}, "states": {"A": {}}, "transitions": [{"from": "A", "to": "A", "conditions": [{"parameter": "T", "mode": "greater", "value": 1}]}]})",
         "x.json: /transitions/0/conditions/0/mode: mode \"greater\" does not fit a trigger"},
        {"unknown property", R"({"states": {"A": {"clip": {"curves": [{"path": "", "property": "position", "keys": [[0, 1]]}]}}}})",
         "x.json: /states/A/clip/curves/0/property: unknown property \"position\""},
        {"wrong value size", R"({"states": {"A": {"clip": {"curves": [{"property": "localScale", "keys": [[0, [1, 1]]]}]}}}})",
         "x.json: /states/A/clip/curves/0/keys/0/1: expected an array of 3 numbers"},
        {"unknown behaviour", R"({"states": {"A": {"behaviours": ["OnNothing"]}}})", "x.json: /states/A/behaviours/0: unknown state behaviour \"OnNothing\""},
        {"unknown state key", R"({"states": {"A": {"speeed": 2}}})", "x.json: /states/A/speeed: unknown key \"speeed\""},
        {"speed parameter of the wrong type", R"({"parameters": {"Go": "bool"}, "states": {"A": {"speedParameter": "Go"}}})",
         "x.json: /states/A/speedParameter: a speed parameter must be a float or an int"},
        {"transition with nothing to wait for", R"({"states": {"A": {}, "B": {}}, "transitions": [{"from": "A", "to": "B"}]})",
         "x.json: /transitions/0: a transition needs conditions or an exit time"},
        {"event with two arguments", R"({"states": {"A": {"clip": {"events": [{"time": 0, "function": "F", "number": 1, "text": "t"}]}}}})",
         "x.json: /states/A/clip/events/0: an event takes one argument"},
        {"missing clip asset", R"({"states": {"A": {"clip": "no_such_clip"}}})", "x.json: /states/A/clip: "},
        {"curves that are no array", R"({"states": {"A": {"clip": {"curves": 3}}}})", "x.json: /states/A/clip/curves: expected an array"},
        {"an event that is no object", R"({"states": {"A": {"clip": {"events": [5]}}}})", "x.json: /states/A/clip/events/0: expected an event object"},
        {"unknown curve key", R"({"states": {"A": {"clip": {"curves": [{"paht": "Arm", "property": "localScale", "keys": [[0, [1, 1, 1]]]}]}}}})",
         "x.json: /states/A/clip/curves/0/paht: unknown key \"paht\""},
        {"no states", R"({"parameters": {}})", "x.json: /states: expected an object of states by name"},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            // The JSON itself must be well formed: a syntax error throws the JSON library's own
            // exception, which the handler below does not catch.
            engine::AnimatorController::Parse("x.json", nlohmann::json::parse(c.json));
            // Reached only if Parse returns normally. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const engine::AssetError& e) {
            // A substring is enough, which lets the missing clip case check just the file and
            // pointer and leave the rest of the message open.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// Nothing is registered from text here: the controllers must be found by name through the asset
// loader. A failure in one does not keep the other from being tried.
TEST(AnimationFiles, TheShippedControllersLoad) {
    Harness h;
    for (const char* name : {"demo_panel", "demo_bounce"}) {
        SCOPED_TRACE(name);
        EXPECT_NO_THROW(engine::Assets::Load<engine::AnimatorController>(name));
    }
}

}  // namespace

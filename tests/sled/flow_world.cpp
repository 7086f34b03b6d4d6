/*
 * Builds a sled scene as JSON, runs it in a harness and gives tests short calls to crash, tap and
 * read the panels. FlowScene edits the shared base scene by object name, and the accessors look up
 * components in the live scene under those same names on each call, so nothing here holds a
 * reference across Reload. The constructor must register the controllers and write the templates
 * before Open loads the scene that refers to them. Crash and CrashAndDecide then step the harness
 * until a condition holds or a time limit runs out.
 */
#include "tests/sled/flow_world.h"

#include <gtest/gtest.h>

#include "ads/advert.h"
#include "engine/animation.h"
#include "engine/math.h"
#include "engine/ui.h"
#include "sled/continue_manager.h"
#include "sled/ground.h"
#include "sled/sled.h"
#include "sled/ui_sled.h"
#include "sled/ui_sled_game_over.h"

namespace flow_tests {

// Lets the scene JSON name this class as a component type. The body is empty because the class
// declares no fields of its own.
SNOWBOUND_REGISTER(FlowTestInput) {}

using sled_tests::Entry;
using sled_tests::Object;
using sled_tests::Ref;

namespace {

// Registers the three state machines under the names FlowScene writes into "_controller", so it
// has to run before the scene is loaded. The two panel machines have a single looping state and no
// transitions: they exist to hold the bool parameter that OfferOpen and MenuOpen read.
void AddControllers() {
    engine::AnimatorController::AddFromText("flow_continue", R"({
      "parameters": {"ShowContinue": "bool"}, "defaultState": "Hidden", "states": {"Hidden": {"loop": true}}})");
    engine::AnimatorController::AddFromText("flow_game_over", R"({
      "parameters": {"ShowUI": "bool"}, "defaultState": "Hidden", "states": {"Hidden": {"loop": true}}})");
    // The fade-out lasts half a second and ends with the event that starts the ride.
    engine::AnimatorController::AddFromText("flow_title", R"({
      "parameters": {"startFading": "trigger"},
      "defaultState": "Shown",
      "states": {"Shown": {"loop": true},
                 "Fading": {"clip": {"length": 0.5, "curves": [], "events": [{"time": 0.45, "function": "OnFinishFading"}]}},
                 "Gone": {"loop": true}},
      "transitions": [{"from": "Shown", "to": "Fading", "conditions": [{"parameter": "startFading"}]},
                      {"from": "Fading", "to": "Gone", "exitTime": 1}]})");
}

json Rect() {
    return {{"type", "RectTransform"}, {"_sizeDelta", {200, 80}}};
}

}  // namespace

// Starts from a fresh SledScene, so edits made for one test do not reach another. The object names
// and canvas paths used here are the ones the FlowWorld accessors and the references below depend
// on, so a renamed object must be changed in each of those places.
json FlowScene(const FlowOptions& o) {
    json s = sled_tests::SledScene();
    Entry(s, "Continue", "Animator")["_controller"] = "flow_continue";
    Entry(s, "GameOver", "Animator")["_controller"] = "flow_game_over";
    Entry(s, "GameOver", "UISledGameOver").erase("_numRestartsBeforeShowAd");  // the default, 3
    json& advert = Entry(s, "Adverts", "Advert");
    advert["_enableAdverts"] = o.advertsOn;
    advert["_skipFirstAdvert"] = false;
    json& canvas = Object(s, "Canvas")["children"];
    canvas.push_back({{"name", "TapPrompt"}, {"active", false}, {"components", {Rect(), {{"type", "Text"}, {"_text", "Tap"}}}}});
    canvas.push_back({{"name", "TapToStart"}, {"active", false}, {"components", {Rect(), {{"type", "Image"}}}}});
    canvas.push_back({{"name", "Presents"}, {"components", {Rect(), {{"type", "Text"}, {"_text", "0"}}}}});
    // The prompt's picture and its tap handling sit on one inactive object, so both come into play
    // together when it is activated.
    canvas.push_back({{"name", "Countdown"}, {"active", false},
                      {"components", {Rect(), {{"type", "Image"}}, {{"type", "TapScreenToContinue"}}}}});
    s.push_back({{"name", "Title"},
                 {"components", {{{"type", "Animator"}, {"_controller", "flow_title"}},
                                 {{"type", "SledTitle"}, {"_sled", Ref("Rider")}}}}});
    s.push_back({{"name", "Dialog"}, {"active", false}});
    s.push_back({{"name", "Rate"}, {"components", {{{"type", "RateMyApp"}, {"_modal", Ref("Dialog")}}}}});
    if (o.firstGame) s.push_back({{"name", "Launch"}, {"components", {{{"type", "FirstOpen"}}}}});
    // Assigning to the entry replaces it whole, which is why the type is written again and why
    // fields the base scene may have set there are dropped.
    Entry(s, "Rider", "FlowTestInput") = {{"type", "FlowTestInput"}, {"_advert", Ref("Adverts")}, {"_rateMyApp", Ref("Rate")}};
    Entry(s, "Rider", "UISled") = {{"type", "UISled"},
                                   {"_tapScreenToShowAdvert", Ref("Canvas/TapPrompt")},
                                   {"_tapScreenToStart", Ref("Canvas/TapToStart")},
                                   {"_score", Ref("Canvas/Presents")},
                                   {"_tapScreenToContinue", Ref("Canvas/Countdown")},
                                   {"_title", Ref("Title")}};
    return s;
}

FlowWorld::FlowWorld(const FlowOptions& options) : FlowWorld(FlowScene(options), options) {}

// Of the options only advertsMode is read here. firstGame and advertsOn work through FlowScene, so
// a caller that passes its own scene must have built them into it already.
FlowWorld::FlowWorld(json scene, const FlowOptions& options) : _scene(std::move(scene)), _options(options) {
    AddControllers();
    sled_tests::WriteTemplates(_assets);
    testing_support::HarnessOptions h;
    h.assetsRoot = _assets.Path();
    h.frameTime = 0.02f;
    h.seed = 7;
    h.advertsMode = options.advertsMode;
    // Declared last in the class, the harness is destroyed before the temporary assets directory
    // it reads from.
    _harness = std::make_unique<testing_support::Harness>(h);
    Open();
}

// Loads from the stored JSON, not from the live objects, so Reload gives the same starting scene
// whatever a test has changed since. The one step lets the scene run a frame before anything is
// read from it.
void FlowWorld::Open() {
    _harness->LoadSnippet(_scene.dump());
    _harness->Step();
}

void FlowWorld::Reload() { Open(); }

// An empty scene replaces the flow's and gets one step while the harness and the assets still
// exist, as members are destroyed only after this body.
FlowWorld::~FlowWorld() {
    _harness->LoadSnippet("[]");
    _harness->Step();
}

game::Sled& FlowWorld::Rider() { return _harness->Get<game::Sled>("Rider"); }
game::ContinueManager& FlowWorld::Continue() { return _harness->Get<game::ContinueManager>("Continue"); }
game::UISledGameOver& FlowWorld::GameOver() { return _harness->Get<game::UISledGameOver>("GameOver"); }
game::UISled& FlowWorld::Ui() { return _harness->Get<game::UISled>("Rider"); }
FlowTestInput& FlowWorld::Input() { return _harness->Get<FlowTestInput>("Rider"); }
game::Advert& FlowWorld::Adverts() { return _harness->Get<game::Advert>("Adverts"); }

// The rider must already be moving, since nothing here starts it; a rider standing still would run
// into the 5 second limit. The function returns void because gtest's ASSERT macros need that.
void FlowWorld::Crash() {
    for (int i = 0; i < 3; ++i) _harness->Get<game::Ground>("T" + std::to_string(i)).Recycle();
    engine::SceneObject* pine = _harness->Get<game::Ground>("T0").TryPoolPine();
    ASSERT_NE(pine, nullptr);
    // The rider travels toward -z, so -1.5 puts the tree ahead of it.
    pine->GetTransform().SetPosition(Rider().GetTransform().Position() + engine::Vector3(0, 0, -1.5f));
    ASSERT_TRUE(_harness->StepUntil([&] { return Rider().IsRagdollUsed(); }, 5)) << "the rider hits the tree";
}

void FlowWorld::CrashAndDecide() {
    Crash();
    // The counter is static and may hold earlier games, so the wait looks for a change from this
    // reading and not for a set number.
    const int played = game::UISledGameOver::NumSledGamesPlayed();
    // The counter goes up at the decision, unless the same step passes a request on (reset).
    ASSERT_TRUE(_harness->StepUntil(
        [&] { return game::UISledGameOver::NumSledGamesPlayed() != played || Rider().CanContinue() || MenuOpen(); }, 3));
}

// Reads the parameter and not the state: the test controllers stay in "Hidden" even while the
// panel is asked to show.
bool FlowWorld::OfferOpen() { return _harness->Get<engine::Animator>("Continue").GetBool("ShowContinue"); }
bool FlowWorld::MenuOpen() { return _harness->Get<engine::Animator>("GameOver").GetBool("ShowUI"); }
float FlowWorld::Fill() { return _harness->Get<engine::ui::Image>("Canvas/Fill").FillAmount(); }

void FlowWorld::Tap() {
    // The mouse: on a touch screen the platform makes the first finger the primary button.
    _harness->Click(640, 200);
    _harness->Step();
}

}  // namespace flow_tests

// The sled world of the rider's tests with the whole continue and game-over flow on it: the
// tap input (a test subclass that can also press without a pointer), the in-run display with its
// prompts, the title, the rating dialog, state machines for the offer and the menu panels, and
// harness options of the test's choosing (advert modes).
#pragma once

#include <memory>
#include <string>

#include "engine/scene.h"
#include "sled/sled_mouse_input.h"
#include "tests/sled/sled_fixture.h"
#include "tests/support/harness.h"

namespace game {
class Advert;
class RateMyApp;
class ContinueManager;
class Sled;
class UISled;
class UISledGameOver;
}  // namespace game

namespace flow_tests {

using sled_tests::json;

// The scene's input, plus a press that takes the tap's path without a pointer: while an advert
// card is up the card holds the pointer, so only this reaches the handling then.
class FlowTestInput : public game::SledMouseInput {
    SNOWBOUND_COMPONENT(FlowTestInput, game::SledMouseInput)
public:
    void Press() { ButtonPressed(); }
    const game::RateMyApp* RatingPrompt() const { return _rateMyApp; }
};

struct FlowOptions {
    bool firstGame = false;        // a launch-wide flags object whose first-game flag is set
    bool advertsOn = false;        // the wrapper's master switch
    const char* advertsMode = "simulated";
};

// The rider's scene with the flow's parts added (see flow_world.cpp for the object names).
json FlowScene(const FlowOptions& options = {});

class FlowWorld {
public:
    explicit FlowWorld(const FlowOptions& options = {});
    explicit FlowWorld(json scene, const FlowOptions& options = {});
    ~FlowWorld();

    testing_support::Harness& H() { return *_harness; }
    // Loads the scene again in the same launch (a new sled game).
    void Reload();

    game::Sled& Rider();
    game::ContinueManager& Continue();
    game::UISledGameOver& GameOver();
    game::UISled& Ui();
    FlowTestInput& Input();
    game::Advert& Adverts();
    engine::SceneObject& Get(std::string_view path) { return _harness->Get(path); }

    // Empties the track and puts a tree just ahead of the rider, then rides into it.
    void Crash();
    // Crash, then the delayed game-over step.
    void CrashAndDecide();
    // "ShowContinue" / "ShowUI" of the panels' state machines.
    bool OfferOpen();
    bool MenuOpen();
    float Fill();
    // A press of the primary button in the middle of the screen, and the frame it lands in.
    void Tap();

private:
    void Open();
    testing_support::TempAssets _assets;
    json _scene;
    FlowOptions _options;
    std::unique_ptr<testing_support::Harness> _harness;
};

}  // namespace flow_tests

/*
 * Drives the advert service through the static calls that game code uses and checks what comes
 * back. The usual path is to initialise, let the delay pass in real time, fetch a placement's
 * content, show it, and step frames until the callback delivers one result. While a card is up the
 * service holds the runtime's input, which a spy component confirms from the game's side. The
 * service and the forced network state are global, so tests set them up afresh and the fixture
 * drops the override afterwards.
 */
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "engine/adverts.h"
#include "engine/adverts/advert_service.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/platform/device_state.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "tests/support/harness.h"

namespace {

using engine::Advertisement;
using engine::AdvertService;
using engine::PlacementContent;
using engine::ShowResult;
using testing_support::Harness;
using testing_support::HarnessOptions;

// What game code sees of the input in its frame step.
class InputSpy : public engine::Component {
    SNOWBOUND_COMPONENT(InputSpy, engine::Component)
public:
    // Counts frames with any input, not presses: a button going down and up within the same frame
    // adds one.
    int presses = 0;
    void Update() override {
        if (engine::Input::GetMouseButtonDown(0) || engine::Input::GetMouseButtonUp(0) ||
            engine::Input::BackKeyDown() || engine::Input::TouchCount() > 0)
            ++presses;
    }
};
SNOWBOUND_REGISTER(InputSpy) {}

// Every test sees a reachable network unless it says otherwise, whatever machine runs it.
class Adverts : public ::testing::Test {
protected:
    void SetUp() override { engine::platform::ForceNetworkReachable(true); }
    void TearDown() override { engine::platform::ForceNetworkReachable(std::nullopt); }

    // The offline option is a switch of its own and has to win over the reachable network that the
    // fixture forces.
    static HarnessOptions Mode(const char* mode, bool offline = false) {
        HarnessOptions o;
        o.advertsMode = mode;
        o.offline = offline;
        return o;
    }
    // Content is only available once the delay has passed, so tests that show an advert call this
    // first.
    static void InitializeAndWait(Harness& h) {
        Advertisement::Initialize("1234567", true);
        h.StepSeconds(AdvertService::InitializeDelay + 0.05);
    }
    struct Results {
        std::vector<ShowResult> got;
        // Holds a pointer to this object, so the Results must stay in place until the answer is
        // in.
        engine::ShowFinished Callback() {
            return [this](ShowResult r) { got.push_back(r); };
        }
    };
    // Works only while a service exists, as it asks the current one where its control is.
    static engine::Vector2 CloseCenter() {
        auto box = AdvertService::Current()->CloseControl();
        return (box.min + box.max) * 0.5f;
    }
};

// The delay runs on real time, so it passes even at time scale 0. Before it ends there is no
// content and nothing is ready.
TEST_F(Adverts, InitialisingTakesAMomentOfRealTime) {
    Harness h;
    EXPECT_FALSE(Advertisement::IsInitialized());
    EXPECT_EQ(Advertisement::GetPlacementContent("video"), nullptr);
    engine::Time::SetTimeScale(0);  // a frozen game does not hold the service up
    Advertisement::Initialize("1234567", true);
    h.Step();
    EXPECT_FALSE(Advertisement::IsInitialized());
    EXPECT_FALSE(Advertisement::IsReady("video"));
    // Together with the single frame already stepped this goes just past the delay.
    h.StepSeconds(AdvertService::InitializeDelay);
    EXPECT_TRUE(Advertisement::IsInitialized());
    // A repeated call must not start the delay again, or the adverts of each newly loaded scene
    // would be out of service for a moment.
    Advertisement::Initialize("1234567", true);  // again, as each scene's wrapper does
    EXPECT_TRUE(Advertisement::IsInitialized());
    auto dump = h.Runtime().Dump()["adverts"];
    EXPECT_EQ(dump["gameId"], "1234567");
    EXPECT_EQ(dump["testMode"], true);
}

TEST_F(Adverts, PlacementsAndTheirContent) {
    Harness h;
    InitializeAndWait(h);
    for (const char* id : {"video", "rewardedVideo"}) {
        EXPECT_TRUE(Advertisement::IsReady(id)) << id;
        PlacementContent* c = Advertisement::GetPlacementContent(id);
        ASSERT_NE(c, nullptr) << id;
        EXPECT_EQ(c->PlacementId(), id);
        EXPECT_TRUE(c->IsShowAdvert());
        EXPECT_FALSE(c->Showing());
    }
    EXPECT_TRUE(Advertisement::GetPlacementContent("rewardedVideo")->IsRewarded());
    EXPECT_FALSE(Advertisement::IsReady("banner"));
    EXPECT_EQ(Advertisement::GetPlacementContent("banner"), nullptr);
    // Repeated lookups give the same object, so callers may compare pointers or keep a reference
    // as the tests below do.
    EXPECT_EQ(Advertisement::GetPlacementContent("video"), Advertisement::GetPlacementContent("video"));
}

// Follows one rewarded advert from start to end with the game frozen: the card goes up inside
// Show, input is withheld, and the result arrives once the length has passed in real time.
TEST_F(Adverts, AShownAdvertHoldsTheGameAndFinishesOnRealTime) {
    Harness h;
    InitializeAndWait(h);
    PlacementContent& ad = *Advertisement::GetPlacementContent("rewardedVideo");
    Results r;
    engine::Time::SetTimeScale(0);  // the fight freezes before its interstitial
    Advertisement::Show(ad, r.Callback());
    EXPECT_TRUE(Advertisement::IsShowing());
    EXPECT_TRUE(ad.Showing());
    EXPECT_FALSE(Advertisement::GetPlacementContent("video")->Showing());
    EXPECT_FALSE(Advertisement::IsReady("video"));  // one advert at a time

    InputSpy& spy = *engine::Objects::Create("Spy").AddComponent<InputSpy>();
    h.Click(100, 100);  // not the close control: the game must not see it either
    h.Step(2);
    EXPECT_EQ(spy.presses, 0);
    // This hold is what keeps the click from the spy; it has to be released when the advert ends,
    // as checked further down.
    EXPECT_TRUE(h.Runtime().GetInput().Held());
    EXPECT_TRUE(Advertisement::IsShowing());

    // Stops a little short of the end. The 0.2 s margin also absorbs the frames already spent on
    // the click, so the advert must still be up.
    h.StepSeconds(AdvertService::RewardedLength - 0.2);
    EXPECT_TRUE(ad.Showing());
    EXPECT_TRUE(r.got.empty());
    // The two waits add up to the advert's length plus 0.1 s, so it has ended by now.
    h.StepSeconds(0.3);
    ASSERT_EQ(r.got.size(), 1u);
    EXPECT_EQ(r.got[0], ShowResult::Finished);
    EXPECT_FALSE(ad.Showing());
    EXPECT_FALSE(Advertisement::IsShowing());
    EXPECT_FALSE(h.Runtime().GetInput().Held());
    // A further second would reveal a callback that is sent again on each frame after the end.
    h.StepSeconds(1);
    EXPECT_EQ(r.got.size(), 1u);  // exactly once
    EXPECT_EQ(h.Runtime().Dump()["adverts"]["shows"][0]["result"], "Finished");
}

// A mouse click, a touch and the back key must all close the card in the same way. The spy is
// shared by the three passes, so its count has to stay at zero through all of them.
TEST_F(Adverts, ClosingEarlyIsSkipped) {
    Harness h;
    InitializeAndWait(h);
    PlacementContent& ad = *Advertisement::GetPlacementContent("video");
    InputSpy& spy = *engine::Objects::Create("Spy").AddComponent<InputSpy>();
    struct Close {
        const char* how;
        void (*act)(Harness&, engine::Vector2);
    };
    const Close closes[] = {
        {"click", [](Harness& h, engine::Vector2 p) { h.Click(p.x, p.y); }},
        {"tap", [](Harness& h, engine::Vector2 p) { h.Tap(p.x, p.y); }},
        {"back key", [](Harness& h, engine::Vector2) { h.PressKey(engine::Key::Escape); }},
    };
    for (const Close& c : closes) {
        Results r;
        Advertisement::Show(ad, r.Callback());
        // Well before the interstitial's length, so the close counts as Skipped.
        h.StepSeconds(1);
        c.act(h, CloseCenter());
        h.Step();
        ASSERT_EQ(r.got.size(), 1u) << c.how;
        EXPECT_EQ(r.got[0], ShowResult::Skipped) << c.how;
        EXPECT_FALSE(Advertisement::IsShowing()) << c.how;
        // The release of the closing press may come frames after the card has gone, and it must be
        // swallowed too.
        h.Step(3);
        // No part of the press that closed the card reaches the game, before or after.
        EXPECT_EQ(spy.presses, 0) << c.how;
        EXPECT_FALSE(h.Runtime().GetInput().Held()) << c.how;
    }
    // Proves that the spy does see input once nothing is held, so the zeros above mean something.
    h.Click(10, 10);  // and input flows again
    h.Step();
    EXPECT_EQ(spy.presses, 1);
}

// Without headless mode a card whose time is up stays until the player closes it. The result
// depends on whether its length has passed, so a late close gives Finished, unlike the early one
// above.
TEST_F(Adverts, WithAWindowTheCardWaitsForItsCloseControl) {
    engine::RuntimeOptions o;
    o.headless = false;
    engine::Runtime runtime(o);
    runtime.AddSubsystem(std::make_unique<AdvertService>(runtime));
    Advertisement::Initialize("1", false);
    // 40 frames are about 0.67 s, enough to get through the initialise delay.
    for (int i = 0; i < 40; ++i) runtime.Frame(1.0f / 60);
    Results r;
    Advertisement::Show(*Advertisement::GetPlacementContent("video"), r.Callback());
    // Seven seconds, longer than the interstitial runs.
    for (int i = 0; i < 60 * 7; ++i) runtime.Frame(1.0f / 60);
    EXPECT_TRUE(Advertisement::IsShowing());  // over, but still up until closed
    // The countdown stops at zero and does not go negative while the card waits.
    EXPECT_EQ(AdvertService::Current()->SecondsLeft(), 0);
    const auto p = CloseCenter();
    runtime.GetInput().MouseMove(p);
    // Pressing down is enough to close; no release is sent.
    runtime.GetInput().MouseDown(0, p);
    runtime.Frame(1.0f / 60);
    ASSERT_EQ(r.got.size(), 1u);
    EXPECT_EQ(r.got[0], ShowResult::Finished);
}

// The end of an advert must clear its state even when there is nobody to tell.
TEST_F(Adverts, ShowWithoutACallbackStillRunsItsCourse) {
    Harness h;
    InitializeAndWait(h);
    PlacementContent& ad = *Advertisement::GetPlacementContent("video");
    Advertisement::Show(ad);
    EXPECT_TRUE(ad.Showing());
    h.StepSeconds(AdvertService::InterstitialLength + 0.1);
    EXPECT_FALSE(ad.Showing());
    EXPECT_FALSE(Advertisement::IsShowing());
}

// The first advert has to be fully cleared before its callback runs; otherwise the Show made
// inside it would meet an advert still up, or be wiped out by the clean-up after it.
TEST_F(Adverts, AFinishCallbackMayAskForTheNextAdvert) {
    Harness h;
    InitializeAndWait(h);
    PlacementContent& video = *Advertisement::GetPlacementContent("video");
    Results second;
    bool chained = false;
    Advertisement::Show(video, [&](ShowResult) {
        chained = true;
        Advertisement::Show(video, second.Callback());
    });
    h.StepSeconds(AdvertService::InterstitialLength + 0.1);
    EXPECT_TRUE(chained);
    EXPECT_TRUE(Advertisement::IsShowing());
    // With a length L the first advert ends at L and the second at about 2L, while 2L + 0.2 s have
    // been stepped by now.
    h.StepSeconds(AdvertService::InterstitialLength + 0.1);
    ASSERT_EQ(second.got.size(), 1u);
    EXPECT_EQ(second.got[0], ShowResult::Finished);
}

// Each --adverts mode, and the network switched off: what initialising, readiness and a show give.
TEST_F(Adverts, EachModeAnswersAsItSays) {
    // Having content and being ready are separate: offline and in "never-ready" mode the content
    // exists, and showing it anyway gives Failed. Only "off" never initialises and has no content.
    struct Case {
        const char* mode;
        bool offline;
        bool initialized, ready, content, shows;
    };
    const Case cases[] = {
        {"simulated", false, true, true, true, true},
        {"simulated", true, true, false, true, false},
        {"fail", false, true, true, true, false},
        {"never-ready", false, true, false, true, false},
        {"off", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.offline ? " offline" : ""));
        Harness h(Mode(c.mode, c.offline));
        InitializeAndWait(h);
        // Two more seconds show that "off" and "never-ready" are lasting states and not just slow
        // ones.
        h.StepSeconds(2);
        EXPECT_EQ(Advertisement::IsInitialized(), c.initialized);
        EXPECT_EQ(Advertisement::IsReady("video"), c.ready);
        EXPECT_EQ(Advertisement::IsReady("rewardedVideo"), c.ready);
        PlacementContent* content = Advertisement::GetPlacementContent("rewardedVideo");
        EXPECT_EQ(content != nullptr, c.content);
        if (!content) continue;
        Results r;
        Advertisement::Show(*content, r.Callback());
        EXPECT_EQ(Advertisement::IsShowing(), c.shows);
        EXPECT_TRUE(r.got.empty());  // the outcome comes later, never inside Show
        // Long enough for a shown advert to finish. A failed show has to answer within the same
        // time, also exactly once.
        h.StepSeconds(AdvertService::RewardedLength + 0.1);
        ASSERT_EQ(r.got.size(), 1u);
        EXPECT_EQ(r.got[0], c.shows ? ShowResult::Finished : ShowResult::Failed);
        EXPECT_FALSE(Advertisement::IsShowing());
        EXPECT_FALSE(h.Runtime().GetInput().Held());
    }
}

TEST_F(Adverts, AnUnknownModeFallsBackToSimulatedWithAWarning) {
    // Cleared before the harness is made, so the warning found below comes from this start and not
    // from an earlier test.
    engine::Log::ClearCaptured();
    Harness h(Mode("sometimes"));
    EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Warning, "unknown mode 'sometimes'"));
    EXPECT_EQ(AdvertService::Current()->GetMode(), AdvertService::Mode::Simulated);
}

}  // namespace

// The advert wrapper over the service stand-in: the first-advert skip, the master switch,
// requests before the service is up, results passed on unchanged, the showing flag, polling on
// game time, the bounded wait of a rewarded request, and a scene that ends while an advert is up.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ads/advert.h"
#include "core/first_open.h"
#include "engine/adverts.h"
#include "engine/adverts/advert_service.h"
#include "engine/platform/device_state.h"
#include "engine/time.h"
#include "tests/support/harness.h"

namespace {

using engine::ShowResult;
using testing_support::Harness;
using testing_support::HarnessOptions;

// Builds the scene text as a JSON array. Scene(true, false, false) gives a single object with the
// wrapper; withFirstOpen adds a second object holding the first-game flag that the skip reads and
// clears.
std::string Scene(bool enable, bool skipFirst, bool withFirstOpen) {
    std::string s = R"([{"name": "Adverts", "components": [{"type": "Advert", "_androidGameID": "1234567",
        "_enableAdverts": )" + std::string(enable ? "true" : "false") +
                    R"(, "_skipFirstAdvert": )" + (skipFirst ? "true" : "false") + "}]}";
    if (withFirstOpen) s += R"(, {"name": "FirstOpen", "components": [{"type": "FirstOpen"}]})";
    return s + "]";
}

// Each test forces the network state itself, so results do not depend on the machine that runs
// them.
class Adverts : public ::testing::Test {
protected:
    void SetUp() override { engine::platform::ForceNetworkReachable(true); }
    // The forced state is global, so it is dropped here and does not leak into the next test.
    void TearDown() override { engine::platform::ForceNetworkReachable(std::nullopt); }

    // Starts a fresh launch with the given scene. With wait left true the service is initialised
    // on return; with false only one frame has run, which is too early for it.
    std::unique_ptr<Harness> Open(const std::string& scene, const char* mode = "simulated", bool wait = true) {
        HarnessOptions o;
        o.advertsMode = mode;
        auto h = std::make_unique<Harness>(o);
        h->LoadSnippet(scene);
        h->Step();
        // The small extra time carries the last frame safely past the initialise delay.
        if (wait) h->StepSeconds(engine::AdvertService::InitializeDelay + 0.05);
        return h;
    }
    static game::Advert& Wrapper(Harness& h) { return h.Get<game::Advert>("Adverts"); }

    // Collects the answers in order, so a test can check both the result and that it came exactly
    // once.
    struct Results {
        std::vector<ShowResult> got;
        // The callback points back at this object, which therefore has to stay in place while an
        // answer can still arrive.
        engine::ShowFinished Callback() {
            return [this](ShowResult r) { got.push_back(r); };
        }
    };
};

// The harness is made anew in each pass, so each pass counts as a launch of its own and starts
// with the first-game flag set.
TEST_F(Adverts, TheFirstRequestOfALaunchIsSwallowedOnlyWhenAskedTo) {
    for (bool skip : {true, false}) {
        SCOPED_TRACE(skip ? "skip first" : "serve first");
        auto h = Open(Scene(true, skip, true));
        ASSERT_NE(game::FirstOpen::control, nullptr);
        Results r;
        Wrapper(*h).ShowAdvert(false, r.Callback());
        // The wrapper shows an advert from the frame loop, not inside ShowAdvert, so a couple of
        // frames have to pass before looking.
        h->Step(2);
        EXPECT_EQ(engine::Advertisement::IsShowing(), !skip);
        EXPECT_EQ(game::FirstOpen::control->_firstGame, !skip) << "only the skip clears the flag";
        if (skip) {
            // A whole second without an answer separates a swallowed request from one that is
            // merely late.
            h->StepSeconds(1);
            EXPECT_TRUE(r.got.empty()) << "a swallowed request never calls back";
            Wrapper(*h).ShowAdvert(false, r.Callback());
            h->Step(2);
            EXPECT_TRUE(engine::Advertisement::IsShowing()) << "the second request is served";
        }
        // Headless adverts run their length and finish by themselves.
        ASSERT_TRUE(h->StepUntil([&] { return !r.got.empty(); }, 10));
        // Comparing the whole list also proves that, in the skip pass, only the second request
        // answered, although both share the same Results.
        EXPECT_EQ(r.got, std::vector<ShowResult>{ShowResult::Finished});
    }
}

// The master switch stops requests only. Rewarded requests still get an answer, because their
// requester cannot go on without one.
TEST_F(Adverts, SwitchedOffNothingIsRequestedYetTheServiceIsStarted) {
    auto h = Open(Scene(false, false, false));
    EXPECT_TRUE(engine::Advertisement::IsInitialized());
    Results interstitial, rewarded;
    Wrapper(*h).ShowAdvert(false, interstitial.Callback());
    EXPECT_TRUE(interstitial.got.empty());
    // A rewarded requester waits for its answer (a crashed run's continue): it fails at once.
    Wrapper(*h).ShowAdvert(true, rewarded.Callback());
    EXPECT_EQ(rewarded.got, std::vector<ShowResult>{ShowResult::Failed}) << "inside ShowAdvert";
    Wrapper(*h).ShowAdvert(true);  // no callback: nothing at all
    // Longer than the ten-second wait of a rewarded request, so a second, late Failed would be
    // caught by the size check below.
    h->StepSeconds(12);
    EXPECT_FALSE(engine::Advertisement::IsShowing());
    EXPECT_TRUE(interstitial.got.empty()) << "an interstitial is still never answered";
    EXPECT_EQ(rewarded.got.size(), 1u);
}

// Skipping and answering are separate: the request counts as the launch's first and clears the
// flag, yet the rewarded requester still hears Failed before ShowAdvert returns.
TEST_F(Adverts, ARewardedRequestSwallowedAsTheFirstOfALaunchFailsAtOnce) {
    auto h = Open(Scene(true, true, true));
    Results r;
    Wrapper(*h).ShowAdvert(true, r.Callback());
    EXPECT_EQ(r.got, std::vector<ShowResult>{ShowResult::Failed});
    EXPECT_FALSE(game::FirstOpen::control->_firstGame) << "the skip is used up all the same";
    h->Step(2);
    EXPECT_FALSE(engine::Advertisement::IsShowing());
}

// The wait bounds the time until the advert is shown, not until it ends. In the 9 s case the
// placement is ready before the limit, the advert runs on past the ten-second mark, and the answer
// is still Finished.
TEST_F(Adverts, ARewardedRequestNotShownWithinTenRealSecondsFails) {
    struct Case {
        const char* name;
        bool frozen;       // game time stopped: the polls stop, the real-time wait does not
        double readyAt;    // seconds after the request the placement becomes ready (< 0: never)
        bool reward;
        // Empty means that no answer may come at all.
        std::vector<ShowResult> expected;
    } cases[] = {
        {"never ready", false, -1, true, {ShowResult::Failed}},
        {"never ready, time frozen", true, -1, true, {ShowResult::Failed}},
        {"ready after 9 s", false, 9, true, {ShowResult::Finished}},
        {"interstitial never ready", false, -1, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto h = Open(Scene(true, false, false));
        game::Advert& advert = Wrapper(*h);
        engine::platform::ForceNetworkReachable(false);  // nothing is ready offline
        if (c.frozen) engine::Time::SetTimeScale(0);
        Results r;
        // Taken before the request, since the ten seconds count from there and in real time.
        const double asked = engine::Time::RealTime();
        advert.ShowAdvert(c.reward, r.Callback());
        if (c.readyAt >= 0) {
            h->StepSeconds(c.readyAt);
            engine::platform::ForceNetworkReachable(true);
        }
        // The budget is 30 s from the request, not from here: after the 9 s case has already
        // stepped 9 s, about 21 s are left. The interstitial case uses up its whole budget without
        // an answer.
        bool answered = h->StepUntil([&] { return !r.got.empty(); }, 30 - (engine::Time::RealTime() - asked));
        if (!c.expected.empty()) {
            ASSERT_TRUE(answered);
            if (c.expected[0] == ShowResult::Failed) {
                // StepUntil stops at the first frame with an answer, so the clock still reads the
                // moment of the failure.
                EXPECT_NEAR(engine::Time::RealTime() - asked, game::Advert::RewardedWaitSeconds, 0.05);
                EXPECT_FALSE(advert.IsAdvertShown());
            }
        }
        EXPECT_EQ(r.got, c.expected);
        // Whatever was there is over: the placement coming back later shows nothing more.
        engine::Time::SetTimeScale(1);
        // With time running and the network back, a request still polling would show its advert
        // within the next second, since polls are a quarter second apart.
        engine::platform::ForceNetworkReachable(true);
        h->StepSeconds(1);
        EXPECT_EQ(engine::Advertisement::IsShowing(), !c.reward) << "only the interstitial still polls";
        EXPECT_EQ(r.got, c.expected) << "answered exactly once";
    }
}

// There is no queueing for a service that is not up yet: the request is answered Failed on the
// spot and dropped, so nothing appears once initialisation completes a second later.
TEST_F(Adverts, BeforeTheServiceIsUpTheCallbackGetsFailedAtOnce) {
    auto h = Open(Scene(true, false, false), "simulated", false);
    ASSERT_FALSE(engine::Advertisement::IsInitialized());
    Results r;
    Wrapper(*h).ShowAdvert(true, r.Callback());
    EXPECT_EQ(r.got, std::vector<ShowResult>{ShowResult::Failed}) << "inside ShowAdvert";
    Wrapper(*h).ShowAdvert(false);  // no callback: nothing at all
    h->StepSeconds(1);
    EXPECT_FALSE(engine::Advertisement::IsShowing());
    EXPECT_EQ(r.got.size(), 1u);
}

// Covers the three results a requester can get. In "fail" mode no card ever comes up, so the flag
// has to stay down throughout; in the others it is up from the first frames until the answer.
TEST_F(Adverts, ResultsReachTheRequesterUnchangedAndTheShowingFlagFollowsTheAdvert) {
    struct Case {
        const char* mode;
        bool closeEarly;
        ShowResult expected;
        bool showsCard;
    } cases[] = {{"simulated", false, ShowResult::Finished, true},
                 {"simulated", true, ShowResult::Skipped, true},
                 {"fail", false, ShowResult::Failed, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << (c.closeEarly ? " closed early" : ""));
        auto h = Open(Scene(true, false, false), c.mode);
        game::Advert& advert = Wrapper(*h);
        EXPECT_FALSE(advert.IsAdvertShown());
        Results r;
        advert.ShowAdvert(true, r.Callback());
        h->Step(2);
        EXPECT_EQ(advert.IsAdvertShown(), c.showsCard);
        if (c.closeEarly) {
            // One second is well before the end of the advert, so closing it now counts as Skipped
            // and not Finished.
            h->StepSeconds(1);
            auto box = engine::AdvertService::Current()->CloseControl();
            // The middle of the control's box, in the same coordinates that Click takes.
            engine::Vector2 at = (box.min + box.max) * 0.5f;
            h->Click(at.x, at.y);
        }
        ASSERT_TRUE(h->StepUntil([&] { return !r.got.empty(); }, 12));
        EXPECT_EQ(r.got, std::vector<ShowResult>{c.expected});
        EXPECT_FALSE(advert.IsAdvertShown());
    }
}

// The wrapper has to follow the end of the advert for its own flag even when no requester listens.
TEST_F(Adverts, AnInterstitialWithoutCallbackIsShownAndTheFlagDropsWhenItCloses) {
    auto h = Open(Scene(true, false, false));
    game::Advert& advert = Wrapper(*h);
    advert.ShowAdvert(false);
    h->Step(2);
    EXPECT_TRUE(advert.IsAdvertShown());
    ASSERT_TRUE(h->StepUntil([] { return !engine::Advertisement::IsShowing(); }, 10));
    EXPECT_FALSE(advert.IsAdvertShown());
}

// The first check falls in the first frame and fails offline, so the next is due 0.25 s of game
// time later. The network returns after 0.1 s, and at 0.2 s the advert must still be missing,
// which shows that the wrapper polls and does not react to the change.
TEST_F(Adverts, PollsEveryQuarterSecondOfGameTimeAndNotAtAllWhileFrozen) {
    for (bool frozen : {false, true}) {
        SCOPED_TRACE(frozen ? "frozen" : "running");
        auto h = Open(Scene(true, false, false));
        game::Advert& advert = Wrapper(*h);
        engine::platform::ForceNetworkReachable(false);  // nothing is ready offline
        if (frozen) engine::Time::SetTimeScale(0);
        advert.ShowAdvert(false);
        h->Step();  // the first check: not ready
        // Measured from the failed first check, where the quarter second starts.
        const double asked = engine::Time::RealTime();
        h->StepSeconds(0.1);
        engine::platform::ForceNetworkReachable(true);
        h->StepSeconds(0.1);
        EXPECT_FALSE(advert.IsAdvertShown()) << "ready now, but the next poll has not come";
        if (frozen) {
            h->StepSeconds(2);
            EXPECT_FALSE(advert.IsAdvertShown()) << "a game-time wait does not end at scale 0";
            engine::Time::SetTimeScale(1);
            // None of the 0.25 s had passed while frozen, so the full interval is still to come;
            // 0.26 s just covers it.
            h->StepSeconds(0.26);
            EXPECT_TRUE(advert.IsAdvertShown());
        } else {
            ASSERT_TRUE(h->StepUntil([&] { return advert.IsAdvertShown(); }, 1));
            EXPECT_NEAR(engine::Time::RealTime() - asked, 0.25, 0.04);
        }
    }
}

// The advert belongs to the service and outlives the scene, while the wrapper and its requester do
// not. The service therefore finishes an advert whose owner is gone, and must drop the answer.
TEST_F(Adverts, ASceneLeftWhileAnAdvertIsUpNeverCallsIntoItsGoneWrapper) {
    auto h = Open(Scene(true, false, false));
    Results r;
    Wrapper(*h).ShowAdvert(true, r.Callback());
    h->Step(2);
    ASSERT_TRUE(engine::Advertisement::IsShowing());
    // Replaces the whole scene, wrapper included, while the card is still up.
    h->LoadSnippet(R"([{"name": "Elsewhere"}])");
    h->Step();
    ASSERT_TRUE(h->StepUntil([] { return !engine::Advertisement::IsShowing(); }, 12));
    // Two more frames give a late callback the chance to show itself.
    h->Step(2);
    EXPECT_TRUE(r.got.empty()) << "the requester went with its scene";
}

}  // namespace

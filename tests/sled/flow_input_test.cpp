// The sled run's one control on the real rider: a tap is ignored while an advert or the rating
// prompt is up, swaps the prompts during the continue countdown, turns a riding rider, and in
// the first sled game of a launch fades the title, whose end starts the ride; later games start
// at once.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ads/advert.h"
#include "ads/rate_my_app.h"
#include "core/first_open.h"
#include "core/ui_score_total.h"
#include "engine/adverts.h"
#include "engine/animation.h"
#include "engine/input.h"
#include "engine/platform/device_state.h"
#include "sled/continue_manager.h"
#include "sled/sled.h"
#include "sled/ui_sled.h"
#include "sled/ui_sled_game_over.h"
#include "tests/sled/flow_world.h"

namespace flow_tests {
namespace {

// Fixture for runs whose outcome leans on process-wide state: the forced network answer and the
// count of games played both outlive a FlowWorld, so they are set before each test and not left to
// whichever test ran last.
class SledInput : public ::testing::Test {
protected:
    void SetUp() override {
        // Online, because an offer needs the network as well as two points; offline the
        // counting-down cases would go straight to the menu.
        engine::platform::ForceNetworkReachable(true);
        game::UISledGameOver::ResetNumSledGamesPlayed();
    }
    // Lifts the override, so later tests in the same process don't inherit a forced answer.
    void TearDown() override { engine::platform::ForceNetworkReachable(std::nullopt); }
};

// A tap only sets the trigger, and the animator enters its state on a later update. Accepting
// either one makes the fade visible straight after the tap, whether or not a frame has passed.
bool TitleFading(FlowWorld& w) {
    auto& animator = w.H().Get<engine::Animator>("Title");
    return animator.GetCurrentAnimatorStateInfo().IsName("Fading") || animator.GetTrigger("startFading");
}

// What a tap can change, read before and after it.
struct Seen {
    // Look fills these by position and all are bool, so a changed order here still compiles and
    // silently mixes the fields up. Change both together.
    bool turnLeft, started, ragdoll, countingDown, tapPrompt, tapToStart, fading, firstGame;
    bool operator==(const Seen&) const = default;
};
Seen Look(FlowWorld& w) {
    return {w.Rider().turnLeft(), w.Rider().HasStartedMoving(), w.Rider().IsRagdollUsed(),
            w.Continue().IsCountingDown(), w.Get("Canvas/TapPrompt").ActiveSelf(),
            w.Get("Canvas/TapToStart").ActiveSelf(), TitleFading(w),
            game::FirstOpen::control && game::FirstOpen::control->_firstGame};
}

// What a tap (or a key) may do, and what Look reads after it.
enum class Effect { None, Turn, SwapPrompts, FadeTitle };
// Starts from a copy of what was read before, so whatever an effect doesn't name must stay as it
// was. With None, the whole reading has to match.
Seen Expected(const Seen& before, Effect effect) {
    Seen expected = before;
    switch (effect) {
        case Effect::None: break;
        case Effect::Turn: expected.turnLeft = !before.turnLeft; break;
        case Effect::SwapPrompts: expected.tapPrompt = false; expected.tapToStart = true; break;
        // The started field is left alone on purpose: the tap only begins the fade, and the ride
        // starts when the fade ends.
        case Effect::FadeTitle: expected.fading = true; expected.firstGame = false; break;
    }
    return expected;
}

// Crosses the rider's states with what may be on top of them. Riding, counting down and title each
// come bare, under an advert and under the rating prompt; the covered ones expect None, which
// shows that the two blocks are checked ahead of any state's own branch.
TEST_F(SledInput, TheTapBranchesInTheirOrder) {
    enum class Up { Nothing, Advert, Rating };
    enum class State { Riding, OnIce, CountingDown, DeadWithoutOffer, Title };
    struct Case {
        const char* name;
        State state;
        Up up;
        Effect effect;
    } cases[] = {
        {"riding", State::Riding, Up::Nothing, Effect::Turn},
        {"riding under an advert", State::Riding, Up::Advert, Effect::None},
        {"riding under the rating prompt", State::Riding, Up::Rating, Effect::None},
        {"on ice", State::OnIce, Up::Nothing, Effect::None},
        {"counting down", State::CountingDown, Up::Nothing, Effect::SwapPrompts},
        {"counting down under an advert", State::CountingDown, Up::Advert, Effect::None},
        {"counting down under the rating prompt", State::CountingDown, Up::Rating, Effect::None},
        {"dead without an offer", State::DeadWithoutOffer, Up::Nothing, Effect::None},
        {"title", State::Title, Up::Nothing, Effect::FadeTitle},
        {"title under an advert", State::Title, Up::Advert, Effect::None},
        {"title under the rating prompt", State::Title, Up::Rating, Effect::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world per case, so no tap or crash carries over. The title appears only for a
        // first game, and adverts are on only where the case needs one showing.
        FlowWorld w(FlowOptions{.firstGame = c.state == State::Title, .advertsOn = c.up == Up::Advert});
        switch (c.state) {
            case State::Riding: break;
            // Losing control stands in for the ice itself: the rider is still going, but a tap
            // must not turn it.
            case State::OnIce: w.Rider().SetEnableControl(false); break;
            case State::CountingDown:
                // Three points clear the two-point minimum, so the crash leads to an offer. The
                // dead case below leaves the score alone and gets none.
                w.H().Get<game::UIScoreTotal>("Canvas/Total").SetScore(3);
                w.CrashAndDecide();
                ASSERT_TRUE(w.Rider().CanContinue());
                // Puts the advert prompt up by hand, so that the tap has something to swap for the
                // other prompt.
                w.Ui().ShowTapScreenToShowAdvert(3);  // as the offer's animation does
                break;
            case State::DeadWithoutOffer: w.CrashAndDecide(); break;
            case State::Title: ASSERT_FALSE(w.Rider().HasStartedMoving()); break;
        }
        if (c.up == Up::Advert) {
            // Time for the advert service to come up before it is asked. With the wait of up to 1
            // s below, a counting-down case spends about 1.6 s of its 4-second offer here, so the
            // countdown is still running at the tap.
            w.H().StepSeconds(0.6);
            w.Adverts().ShowAdvert(false);
            ASSERT_TRUE(w.H().StepUntil([&] { return w.Adverts().IsAdvertShown(); }, 1));
        }
        if (c.up == Up::Rating) w.Get("Dialog").SetActive(true);
        const float fill = w.Fill();
        // Read only once the state and whatever covers it are in place, so that the setup's own
        // changes aren't taken for the tap's.
        const Seen before = Look(w);
        // Under an advert card the pointer is the card's; the press is the tap's own path.
        if (c.up == Up::Advert) {
            w.Input().Press();
        } else {
            w.Tap();
        }
        const Seen expected = Expected(before, c.effect);
        const Seen after = Look(w);
        // Compared field by field instead of as a whole, so a failure names what changed.
        EXPECT_EQ(after.turnLeft, expected.turnLeft);
        EXPECT_EQ(after.started, expected.started);
        EXPECT_EQ(after.ragdoll, expected.ragdoll);
        EXPECT_EQ(after.countingDown, expected.countingDown) << "a tap never stops the countdown";
        EXPECT_EQ(after.tapPrompt, expected.tapPrompt);
        EXPECT_EQ(after.tapToStart, expected.tapToStart);
        EXPECT_EQ(after.fading, expected.fading);
        EXPECT_EQ(after.firstGame, expected.firstGame);
        // Only an uncovered tap swaps the prompts, so only that case can ask for the small
        // countdown to be gone while the offer itself runs on.
        if (c.state == State::CountingDown && c.up == Up::Nothing) {
            EXPECT_FALSE(w.Get("Canvas/Countdown").ActiveSelf()) << "the prompt's countdown stops with it";
            EXPECT_LT(w.Fill(), fill) << "the offer keeps draining";
        }
    }
}

// The side keys turn toward their side with the tap's flip, and only a riding rider; confirm is a
// tap in every state.
TEST_F(SledInput, SideKeysTurnTowardTheirSideAndConfirmIsATap) {
    enum class State { HeadingLeft, HeadingRight, OnIce, CountingDown, Dead, Title };
    struct Case {
        const char* name;
        State state;
        engine::Key key;
        Effect effect;
    } cases[] = {
        {"left while heading right", State::HeadingRight, engine::Key::Left, Effect::Turn},
        {"A while heading right", State::HeadingRight, engine::Key::A, Effect::Turn},
        {"right while heading right", State::HeadingRight, engine::Key::Right, Effect::None},
        {"D while heading right", State::HeadingRight, engine::Key::D, Effect::None},
        {"right while heading left", State::HeadingLeft, engine::Key::Right, Effect::Turn},
        {"left while heading left", State::HeadingLeft, engine::Key::Left, Effect::None},
        {"space while heading left", State::HeadingLeft, engine::Key::Space, Effect::Turn},
        {"return while heading right", State::HeadingRight, engine::Key::Return, Effect::Turn},
        {"left on ice", State::OnIce, engine::Key::Left, Effect::None},
        {"right on ice", State::OnIce, engine::Key::Right, Effect::None},
        {"left during the offer", State::CountingDown, engine::Key::Left, Effect::None},
        {"space during the offer", State::CountingDown, engine::Key::Space, Effect::SwapPrompts},
        {"right when dead", State::Dead, engine::Key::Right, Effect::None},
        {"left on the title", State::Title, engine::Key::Left, Effect::None},
        {"space on the title", State::Title, engine::Key::Space, Effect::FadeTitle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowWorld w(FlowOptions{.firstGame = c.state == State::Title});
        switch (c.state) {
            case State::HeadingLeft:
            case State::HeadingRight:
                // The starting heading isn't assumed. If the rider starts left and the case wants
                // right, true differs from false and one tap flips it; if it already matches, no
                // tap is made.
                if (w.Rider().turnLeft() != (c.state == State::HeadingLeft)) w.Tap();
                ASSERT_EQ(w.Rider().turnLeft(), c.state == State::HeadingLeft);
                break;
            case State::OnIce: w.Rider().SetEnableControl(false); break;
            case State::CountingDown:
                w.H().Get<game::UIScoreTotal>("Canvas/Total").SetScore(3);
                w.CrashAndDecide();
                ASSERT_TRUE(w.Rider().CanContinue());
                w.Ui().ShowTapScreenToShowAdvert(3);
                break;
            case State::Dead: w.CrashAndDecide(); break;
            case State::Title: break;
        }
        const Seen before = Look(w);
        w.H().PressKey(c.key);
        // The key takes effect in a frame's update, so one has to run before looking again.
        w.H().Step();
        const Seen expected = Expected(before, c.effect);
        const Seen after = Look(w);
        EXPECT_EQ(after.turnLeft, expected.turnLeft);
        EXPECT_EQ(after.started, expected.started);
        EXPECT_EQ(after.tapPrompt, expected.tapPrompt);
        EXPECT_EQ(after.tapToStart, expected.tapToStart);
        EXPECT_EQ(after.fading, expected.fading);
        EXPECT_EQ(after.firstGame, expected.firstGame);
    }
}

TEST_F(SledInput, HoldingThePointerTurnsOnceAndEachNewPressTurnsAgain) {
    FlowWorld w;
    const bool left = w.Rider().turnLeft();
    engine::InputState& input = w.H().Runtime().GetInput();
    input.MouseDown(0, {300, 300});
    // Ten is even: were the held pointer to turn the rider on every frame, it would end on its
    // first heading and the next check would fail.
    w.H().Step(10);
    EXPECT_EQ(w.Rider().turnLeft(), !left);
    input.MouseUp(0, {300, 300});
    // A frame with the pointer up, so the click that follows counts as a new press.
    w.H().Step();
    w.H().Click(900, 300);
    w.H().Step(2);
    // Two presses, two flips, back to the first heading. They land on different sides of the
    // screen (x 300 and 900), so the place of a tap doesn't choose the direction.
    EXPECT_EQ(w.Rider().turnLeft(), left);
}

TEST_F(SledInput, TheFirstGameWaitsForTheTitleAndALaterOneStartsAtOnce) {
    FlowWorld w(FlowOptions{.firstGame = true});
    // Asserted because the flag is read through this pointer further down.
    ASSERT_NE(game::FirstOpen::control, nullptr);
    // A second with no input shows that the title doesn't time out by itself.
    w.H().StepSeconds(1);
    EXPECT_TRUE(w.Get("Title").ActiveSelf());
    EXPECT_FALSE(w.Rider().HasStartedMoving()) << "the title waits for a tap";

    w.Tap();
    // The tap clears the flag at once, before the fade is over; the reload at the end relies on it
    // staying cleared.
    EXPECT_FALSE(game::FirstOpen::control->_firstGame);
    EXPECT_FALSE(w.Rider().HasStartedMoving()) << "the ride waits for the end of the fade";
    // Taken after the tap that began the fade, so the check below concerns the second tap alone.
    const bool left = w.Rider().turnLeft();
    w.H().StepSeconds(0.2);
    w.Tap();  // during the fade: nothing
    EXPECT_FALSE(w.Rider().HasStartedMoving());
    EXPECT_EQ(w.Rider().turnLeft(), left);
    ASSERT_TRUE(w.H().StepUntil([&] { return w.Rider().HasStartedMoving(); }, 1)) << "the fade's end starts the ride";
    // Read afresh now that the ride is on, since the next tap must flip the heading held at this
    // moment.
    const bool startedLeft = w.Rider().turnLeft();
    w.Tap();
    EXPECT_EQ(w.Rider().turnLeft(), !startedLeft) << "taps turn from now on";

    // Play again in the same launch: no title, the ride is under way from the first frame.
    w.Reload();
    EXPECT_FALSE(w.Get("Title").ActiveSelf());
    EXPECT_TRUE(w.Rider().HasStartedMoving());
}

TEST_F(SledInput, ASceneLoadedAgainAsksTheLaunchsRatingPromptAboutItsOwnDialog) {
    // The counting prompt survives; the reloaded scene's copy removes itself and hands its
    // dialog over, and the input (whose reference named the removed copy) still sees it.
    json scene = FlowScene();
    // Edited in the scene data before the world is built from it, so the prompt has the setting
    // from its first load.
    sled_tests::Entry(scene, "Rate", "RateMyApp")["_sledGame"] = true;
    FlowWorld w(scene);
    w.Reload();
    w.H().Step();
    std::vector<game::RateMyApp*> prompts;
    engine::Objects::FindObjectsOfType(prompts, true);
    // Stops the test here if the count is off, as the lines below index the first entry.
    ASSERT_EQ(prompts.size(), 1u) << "the copy went";
    ASSERT_EQ(prompts[0], game::RateMyApp::Instance());
    EXPECT_EQ(w.Input().RatingPrompt(), prompts[0]) << "the input follows the survivor, not the removed copy";
    (void)w.H().Runtime().Dump();  // the dump reads every reference
    // This is the reloaded scene's dialog. It can block the tap only if the surviving prompt was
    // handed it in place of the one that went with the old scene.
    w.Get("Dialog").SetActive(true);
    const bool left = w.Rider().turnLeft();
    w.Tap();
    EXPECT_EQ(w.Rider().turnLeft(), left) << "the dialog is up";
    w.Get("Dialog").SetActive(false);
    // The same tap works once the dialog is closed, which shows that the dialog held the first one
    // back and not an input left dead by the reload.
    w.Tap();
    EXPECT_EQ(w.Rider().turnLeft(), !left);
}

}  // namespace
}  // namespace flow_tests

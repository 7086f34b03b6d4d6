// Actions from keys and pads: which key or button means which action (the player's bindings
// first, then the fixed extras), the left stick's push with its dead zone and hysteresis, several
// pads at once, a pad unplugged, and the device used last.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

#include "engine/host.h"
#include "engine/input.h"

namespace {

using engine::Action;
using engine::InputDevice;
using engine::InputState;
using engine::Key;
using engine::PadAxis;
using engine::PadButton;

// The bindings are global, not part of an InputState, so a test that rebinds keys would change the
// ones run after it. The fixture puts the defaults back when each test ends.
class Actions : public ::testing::Test {
protected:
    void TearDown() override { Reset(); }
    static void Reset() {
        std::array<Key, static_cast<std::size_t>(Action::Count)> keys{};
        // SetAll takes one key for each action, with the action's number as the index, so the
        // whole table is rebuilt even if a single key was changed.
        for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = engine::Bindings::Default(static_cast<Action>(i));
        engine::Bindings::SetAll(keys);
    }
};

TEST_F(Actions, EachKeyAndButtonMeansItsAction) {
    struct Case {
        const char* name;
        // Feeds one event into a fresh state. The pad cases use pad 3 without a PadAdded before
        // it, so input from a pad that was not announced has to count too.
        std::function<void(InputState&)> press;
        Action action;
    } cases[] = {
        {"left arrow", [](InputState& s) { s.KeyDown(Key::Left); }, Action::Left},
        {"A", [](InputState& s) { s.KeyDown(Key::A); }, Action::Left},
        {"D", [](InputState& s) { s.KeyDown(Key::D); }, Action::Right},
        {"W", [](InputState& s) { s.KeyDown(Key::W); }, Action::Up},
        {"S", [](InputState& s) { s.KeyDown(Key::S); }, Action::Down},
        {"space", [](InputState& s) { s.KeyDown(Key::Space); }, Action::Confirm},
        {"return", [](InputState& s) { s.KeyDown(Key::Return); }, Action::Confirm},
        {"escape", [](InputState& s) { s.KeyDown(Key::Escape); }, Action::Back},
        {"AC back", [](InputState& s) { s.KeyDown(Key::Back); }, Action::Back},
        {"P", [](InputState& s) { s.KeyDown(Key::P); }, Action::Pause},
        {"M", [](InputState& s) { s.KeyDown(Key::M); }, Action::Mute},
        {"pad A", [](InputState& s) { s.PadButtonDown(3, PadButton::A); }, Action::Confirm},
        {"pad B", [](InputState& s) { s.PadButtonDown(3, PadButton::B); }, Action::Back},
        {"pad start", [](InputState& s) { s.PadButtonDown(3, PadButton::Start); }, Action::Pause},
        {"D-pad left", [](InputState& s) { s.PadButtonDown(3, PadButton::DpadLeft); }, Action::Left},
        {"D-pad down", [](InputState& s) { s.PadButtonDown(3, PadButton::DpadDown); }, Action::Down},
        {"stick left", [](InputState& s) { s.PadAxisMoved(3, PadAxis::LeftX, -0.9f); }, Action::Left},
        {"stick up (SDL's y grows down)", [](InputState& s) { s.PadAxisMoved(3, PadAxis::LeftY, -0.9f); }, Action::Up},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputState s;
        c.press(s);
        s.BeginFrame();
        // Goes through the whole list of actions, so a key that also sets off a second action
        // fails as surely as one that does nothing.
        for (std::size_t a = 0; a < static_cast<std::size_t>(Action::Count); ++a) {
            const auto action = static_cast<Action>(a);
            EXPECT_EQ(s.ActionDown(action), action == c.action) << engine::ActionName(action);
            EXPECT_EQ(s.ActionHeld(action), action == c.action) << engine::ActionName(action);
        }
        s.BeginFrame();
        EXPECT_FALSE(s.ActionDown(c.action)) << "a press goes down once";
        EXPECT_TRUE(s.ActionHeld(c.action));
    }
}

TEST_F(Actions, AKeyBoundToAnActionLosesItsFixedMeaning) {
    // One key for each action, in the order of the Action values. The fifth slot is that of
    // Confirm and gets A, which by default steers left; the player's binding has to win over that
    // fixed meaning.
    auto keys = std::array{Key::Left, Key::Right, Key::Up, Key::Down, Key::A, Key::Escape, Key::P, Key::M};
    engine::Bindings::SetAll(keys);
    InputState s;
    s.KeyDown(Key::A);
    s.BeginFrame();
    EXPECT_TRUE(s.ActionDown(Action::Confirm));
    EXPECT_FALSE(s.ActionDown(Action::Left)) << "A is confirm now, not left";
    s.KeyDown(Key::Space);  // no action has Space now
    s.BeginFrame();
    EXPECT_FALSE(s.ActionDown(Action::Confirm));
    s.KeyDown(Key::Left);
    s.BeginFrame();
    EXPECT_TRUE(s.ActionDown(Action::Left)) << "the arrow still steers";
}

TEST_F(Actions, TheStickPushesPastAThresholdAndLetsGoBelowALowerOne) {
    InputState s;
    // The steps run on one state in this order, because held depends on what came before: 0.4 is
    // still held on the way down from 0.8, while the larger 0.45 on the way up is not a press.
    const struct {
        float x;
        bool held, down;
        // The expected Move().x, with the dead zone cut off and the rest stretched to reach 1. The
        // values fit (x - 0.25) / 0.75: 0.45 gives 0.2 / 0.75 = 0.2667 and 0.6 gives 0.35 / 0.75 =
        // 0.4667.
        float move;
    } steps[] = {
        {0.2f, false, false, 0},       // inside the dead zone: nothing moves
        {0.45f, false, false, 0.2667f},  // moves the mark, is not yet a press
        {0.6f, true, true, 0.4667f},   // a press, once
        {0.8f, true, false, 0.7333f},
        {0.4f, true, false, 0.2f},     // back under the press threshold, still held
        {0.3f, false, false, 0.0667f}, // under the release threshold: let go
        {1.0f, true, true, 1.0f},      // pushed again: a new press
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.x);
        // An axis event carries the stick's position, not a change of it, so each step replaces
        // the one before.
        s.PadAxisMoved(0, PadAxis::LeftX, step.x);
        s.BeginFrame();
        EXPECT_EQ(s.ActionHeld(Action::Right), step.held);
        EXPECT_EQ(s.ActionDown(Action::Right), step.down);
        EXPECT_NEAR(s.Move().x, step.move, 1e-3);
        // Compared exactly, as the untouched axis must not pick up anything from the scaling of
        // the other.
        EXPECT_EQ(s.Move().y, 0);
    }
}

TEST_F(Actions, KeysMoveAtFullSpeedAndDiagonalsNoFaster) {
    InputState s;
    s.KeyDown(Key::Up);
    s.KeyDown(Key::D);
    s.BeginFrame();
    // Right and up together would be (1, 1), which is 1.41 long. Brought back to length 1, each
    // part is the root of 0.5, about 0.707. Up is positive here, unlike the y of the stick.
    EXPECT_NEAR(s.Move().x, std::sqrt(0.5f), 1e-5);
    EXPECT_NEAR(s.Move().y, std::sqrt(0.5f), 1e-5);
    s.KeyUp(Key::Up);
    s.KeyUp(Key::D);
    // With both keys up there is no direction left, and the result has to be a plain zero, not a
    // division by a length of zero.
    s.BeginFrame();
    EXPECT_EQ(s.Move(), engine::Vector2(0, 0));
}

TEST_F(Actions, AnyPadPlaysAndAnUnpluggedOneLetsGoAndIsSeenOnce) {
    InputState s;
    s.PadAdded(1);
    s.PadAdded(2);
    s.BeginFrame();
    EXPECT_EQ(s.PadCount(), 2);
    s.PadButtonDown(2, PadButton::DpadRight);
    s.BeginFrame();
    EXPECT_TRUE(s.ActionHeld(Action::Right));
    // The pad goes while its button is down and no button-up follows, so the removal itself has to
    // end the hold; otherwise Right would stay held.
    s.PadRemoved(2);
    s.BeginFrame();
    EXPECT_TRUE(s.PadRemovedThisFrame());
    EXPECT_FALSE(s.ActionHeld(Action::Right)) << "the unplugged pad's button is let go";
    EXPECT_EQ(s.PadCount(), 1);
    // The removal is told for a single frame, so the next BeginFrame has to clear it although no
    // other event came in.
    s.BeginFrame();
    EXPECT_FALSE(s.PadRemovedThisFrame());
    // Losing pad 2 must not disturb pad 1, which still plays under its own number.
    s.PadButtonDown(1, PadButton::A);
    s.BeginFrame();
    EXPECT_TRUE(s.ActionDown(Action::Confirm));
    s.PadRemoved(7);  // never seen: nothing happens
    s.BeginFrame();
    EXPECT_FALSE(s.PadRemovedThisFrame());
}

TEST_F(Actions, TheDeviceUsedLastIsTheOneThatLastDidSomething) {
    InputState s;
    // A state that has had no input yet starts out on the pointer.
    EXPECT_EQ(s.LastDevice(), InputDevice::Pointer);
    // One state takes all steps in order. The arriving pad and the jitter at 0.1, which is inside
    // the dead zone, must therefore leave the Keyboard of the first step in place, while a push to
    // 0.9 switches to the gamepad.
    const struct {
        const char* name;
        std::function<void(InputState&)> use;
        InputDevice device;
    } steps[] = {
        {"a key", [](InputState& i) { i.KeyDown(Key::Space); }, InputDevice::Keyboard},
        {"a pad arriving is no use of it", [](InputState& i) { i.PadAdded(0); }, InputDevice::Keyboard},
        {"a resting stick's jitter", [](InputState& i) { i.PadAxisMoved(0, PadAxis::LeftX, 0.1f); }, InputDevice::Keyboard},
        {"a pad button", [](InputState& i) { i.PadButtonDown(0, PadButton::A); }, InputDevice::Gamepad},
        {"a mouse move", [](InputState& i) { i.MouseMove({10, 10}); }, InputDevice::Pointer},
        {"a pushed stick", [](InputState& i) { i.PadAxisMoved(0, PadAxis::LeftY, 0.9f); }, InputDevice::Gamepad},
        {"a touch", [](InputState& i) { i.TouchDown(0, {5, 5}); }, InputDevice::Pointer},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.use(s);
        s.BeginFrame();
        EXPECT_EQ(s.LastDevice(), step.device);
    }
}

TEST_F(Actions, KeyNamesAreSdlsInAnyCaseAndPadNamesAreSdlsToo) {
    Key k;
    // The lookup ignores case but not spacing: the same name with two blanks is refused below.
    ASSERT_TRUE(engine::KeyFromName("left shift", k));
    EXPECT_EQ(k, Key::LeftShift);
    EXPECT_EQ(engine::KeyName(k), "Left Shift");
    ASSERT_TRUE(engine::KeyFromName("back", k));
    EXPECT_EQ(k, Key::Back);
    EXPECT_FALSE(engine::KeyFromName("left  shift", k));
    // Every name leads back to its key.
    for (std::size_t i = 0; i < static_cast<std::size_t>(Key::Count); ++i) {
        const auto key = static_cast<Key>(i);
        // A key without a name, or two keys sharing one, would break this round trip, so it also
        // catches a Key value added without a name of its own.
        ASSERT_TRUE(engine::KeyFromName(engine::KeyName(key), k)) << engine::KeyName(key);
        EXPECT_EQ(k, key);
    }
    PadButton b;
    // The && keeps b from being read when the lookup fails, since it starts without a value.
    EXPECT_TRUE(engine::PadButtonFromName("dpleft", b) && b == PadButton::DpadLeft);
    PadAxis a;
    EXPECT_TRUE(engine::PadAxisFromName("righttrigger", a) && a == PadAxis::RightTrigger);
    EXPECT_FALSE(engine::PadAxisFromName("leftz", a));
}

TEST_F(Actions, PadAndHeldKeyEventsOfAnInputScriptAreCheckedAsTheyAreRead) {
    std::vector<engine::RecordedInput> events;
    std::string error;
    ASSERT_TRUE(engine::ParseRecordedInput(
        R"([{"t": 1, "type": "pad-button", "pad": 2, "button": "DPLeft", "state": "down"},
            {"t": 2, "type": "pad-axis", "axis": "lefty", "value": -0.5},
            {"t": 3, "type": "key-up", "key": "Left Shift"}])",
        events, error))
        << error;
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].pad, 2);
    // Button names take any case in a script as well: "DPLeft" here, "dpleft" in the lookup test.
    EXPECT_EQ(events[0].button, PadButton::DpadLeft);
    EXPECT_EQ(events[0].state, engine::RecordedInput::State::Down);
    EXPECT_EQ(events[1].axis, PadAxis::LeftY);
    EXPECT_FLOAT_EQ(events[1].value, -0.5f);
    EXPECT_EQ(events[2].key, Key::LeftShift);
    // For a key the state comes from the event's type, key-up, while a pad button spells it out in
    // its "state" field.
    EXPECT_EQ(events[2].state, engine::RecordedInput::State::Up);

    // Each expected text starts with the path to the fault: "/0/button" is the button of the first
    // event, whether it is wrong or left out. A field that does not belong to the event's type is
    // reported at the event itself, "/0".
    const struct {
        const char* script;
        const char* says;
    } refused[] = {
        {R"([{"t": 1, "type": "pad-button", "button": "z"}])", "/0/button: expected a pad button name"},
        {R"([{"t": 1, "type": "pad-button"}])", "/0/button: expected a pad button name"},
        {R"([{"t": 1, "type": "pad-button", "button": "a", "state": "held"}])", "/0/state: expected"},
        {R"([{"t": 1, "type": "pad-axis", "axis": "leftx", "value": 1.5}])", "/0/value: expected an axis value from -1 to 1"},
        {R"([{"t": 1, "type": "pad-axis", "axis": "leftx"}])", "/0/value: expected an axis value"},
        {R"([{"t": 1, "type": "pad-axis", "axis": "middle", "value": 0}])", "/0/axis: expected a pad axis name"},
        {R"([{"t": 1, "type": "pad-added", "pad": -1}])", "/0/pad: expected a pad number"},
        {R"([{"t": 1, "type": "tap", "x": 1, "y": 1, "pad": 0}])", "/0: unknown key \"pad\""},
        {R"([{"t": 1, "type": "key-down", "key": "hyper"}])", "/0/key: expected a key name"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.script);
        // Fresh results for each script, so a message left by the case before cannot pass for this
        // one's.
        std::vector<engine::RecordedInput> out;
        std::string why;
        EXPECT_FALSE(engine::ParseRecordedInput(r.script, out, why));
        EXPECT_NE(why.find(r.says), std::string::npos) << why;
    }
}

}  // namespace

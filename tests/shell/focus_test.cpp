// Keys in the menu and its panels, as a player without a mouse meets them: the focus moves between
// the levels and the controls a tap could reach (an open panel keeps it inside), confirm presses
// what has it, the slider steps with left and right, and the ring shows only for keys and pads.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/audio.h"
#include "engine/input.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "tests/support/harness.h"

namespace {

using engine::Key;
using testing_support::Harness;

std::string Focused() {
    engine::Component* c = engine::ui::Focus::Current();
    return c ? c->Object().Path() : "(none)";
}

TEST(MenuFocus, KeysMoveTheFocusAcrossTheMenuAndItsPanels) {
    Harness h;
    h.Runtime().LoadSceneNow(0);
    h.StepSeconds(3);  // past the opening
    EXPECT_FALSE(engine::ui::Focus::RingShown()) << "no ring before a key is used";
    EXPECT_EQ(Focused(), "Level Snowfight") << "the first level has the focus at first";
    h.PressKey(Key::Right);
    h.Step();
    EXPECT_TRUE(engine::ui::Focus::RingShown());
    EXPECT_EQ(Focused(), "Level Snowfight") << "the first key after a tap only shows the ring";

    // Each step: the key, and where the focus is after it.
    const struct {
        Key key;
        const char* to;
    } steps[] = {
        {Key::Right, "Level Sled"},
        {Key::Right, "Settings/Open"},  // nothing straight right: the nearest on that side
        {Key::Down, "Level Sled"},
        {Key::Left, "Level Snowfight"},
        {Key::Down, "Menu UI/AdFree"},  // straight below counts more than nearer off to the side
        {Key::Right, "Menu UI/Quit"},
        {Key::Left, "Menu UI/AdFree"},
        {Key::Left, "Menu UI/Privacy"},
        {Key::A, "Records/StatsButton"},  // WASD as the arrows
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(engine::KeyName(s.key)) + " -> " + s.to);
        h.PressKey(s.key);
        h.Step(2);
        EXPECT_EQ(Focused(), s.to);
    }
    // Into the settings panel, which keeps the focus inside.
    engine::ui::Focus::Set(h.Get("Settings/Open").GetComponent<engine::ui::Button>());
    h.Step();
    const struct {
        Key key;
        const char* to;
    } inPanel[] = {
        {Key::Return, "Settings/Panel/Box/Volume"},  // the panel opens and takes the focus
        {Key::Left, "Settings/Panel/Box/Volume"},    // the slider steps instead
        {Key::Down, "Settings/Panel/Box/Music"},  // the music slider under the sound volume
        {Key::Up, "Settings/Panel/Box/Volume"},
    };
    for (const auto& s : inPanel) {
        SCOPED_TRACE(std::string(engine::KeyName(s.key)) + " -> " + s.to);
        h.PressKey(s.key);
        h.Step(2);
        EXPECT_EQ(Focused(), s.to);
    }
    EXPECT_NEAR(engine::Audio::MasterVolume(), 0.95f, 1e-3) << "one step of the slider, kept";
    // Down to the reset control, whose confirmation takes the focus; No gives it back to the panel.
    for (int i = 0; i < 6 && Focused() != "Settings/Panel/Box/Reset"; ++i) {
        h.PressKey(Key::Down);
        h.Step(2);
    }
    ASSERT_EQ(Focused(), "Settings/Panel/Box/Reset");
    h.PressKey(Key::Space);
    h.Step(2);
    EXPECT_TRUE(h.Get("Settings/Panel/Box/Confirm").ActiveInHierarchy());
    EXPECT_EQ(Focused(), "Settings/Panel/Box/Confirm/No") << "the safe answer has the focus";
    h.PressKey(Key::Space);
    h.Step(2);
    EXPECT_FALSE(h.Get("Settings/Panel/Box/Confirm").ActiveInHierarchy());
    EXPECT_EQ(Focused().rfind("Settings/Panel/Box/", 0), 0u) << Focused();
    // A tap hides the ring; the focus stays where it was.
    h.MouseMove(10, 10);
    h.Step();
    EXPECT_FALSE(engine::ui::Focus::RingShown());
}

}  // namespace

// The menu's controls panel as a player uses it with the keyboard alone: choosing an action waits
// for the next key, which nothing else sees (Escape cancels instead of leaving the menu), a key
// used elsewhere swaps, the reset puts the defaults back, and the new key plays at once.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/input.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "shell/controls_panel.h"
#include "tests/support/harness.h"

namespace {

using engine::Action;
using engine::Bindings;
using engine::Key;
using testing_support::Harness;

std::string Focused() {
    engine::Component* c = engine::ui::Focus::Current();
    return c ? c->Object().Path() : "(none)";
}

class ControlsPanelTest : public ::testing::Test {
protected:
    void TearDown() override { Bindings::ResetDefaults(); }

    void Press(Key k) {
        h.PressKey(k);
        h.Step(2);
    }
    // Gives `path` the focus (how keys walk there is the menu focus test's business).
    void FocusOn(const std::string& path) {
        engine::SceneObject& o = h.Get(path);
        engine::Component* c = o.GetComponent<engine::ui::Button>();
        if (!c) c = o.GetComponent<engine::ui::Slider>();
        engine::ui::Focus::Set(c);
        h.Step();
        ASSERT_EQ(Focused(), path);
    }
    std::string Label(const char* action) {
        return h.Get<engine::ui::Text>(std::string("Controls/Panel/Box/") + action + "/Label").GetText();
    }

    Harness h;
};

TEST_F(ControlsPanelTest, AChosenActionTakesTheNextKeyAndAKeyUsedElsewhereSwaps) {
    h.Runtime().LoadSceneNow(0);
    h.StepSeconds(3);
    Press(Key::Up);  // shows the ring
    FocusOn("Settings/Open");
    Press(Key::Return);
    FocusOn("Settings/Panel/Box/Controls");
    Press(Key::Space);
    ASSERT_TRUE(h.Get("Controls/Panel").ActiveInHierarchy());
    EXPECT_EQ(Label("Confirm"), "Throw / choose: Space");

    FocusOn("Controls/Panel/Box/Confirm");
    Press(Key::Space);
    EXPECT_EQ(Label("Confirm"), "Throw / choose: press a key");
    Press(Key::Down);  // the awaited key: it moves no focus
    EXPECT_EQ(Focused(), "Controls/Panel/Box/Confirm");
    EXPECT_EQ(Bindings::Get(Action::Confirm), Key::Down);
    EXPECT_EQ(Bindings::Get(Action::Down), Key::Space) << "down had the key: it takes confirm's old one";
    EXPECT_EQ(Label("Confirm"), "Throw / choose: Down");
    EXPECT_EQ(Label("Down"), "Down: Space");

    // The new key presses at once; Escape while waiting cancels and leaves the menu running.
    Press(Key::Down);
    EXPECT_EQ(Label("Confirm"), "Throw / choose: press a key");
    Press(Key::Escape);
    EXPECT_FALSE(h.Runtime().QuitRequested()) << "the awaited Escape is the panel's, not the back key";
    EXPECT_EQ(Bindings::Get(Action::Confirm), Key::Down);
    EXPECT_EQ(Label("Confirm"), "Throw / choose: Down");

    FocusOn("Controls/Panel/Box/Reset");
    Press(Key::Down);  // confirm is Down now
    EXPECT_EQ(Bindings::Get(Action::Confirm), Key::Space);
    EXPECT_EQ(Label("Down"), "Down: Down");
    FocusOn("Controls/Panel/Box/Done");
    Press(Key::Space);
    EXPECT_FALSE(h.Get("Controls/Panel").ActiveInHierarchy());
    EXPECT_TRUE(h.Get("Settings/Panel").ActiveInHierarchy()) << "back in the settings";
}

}  // namespace

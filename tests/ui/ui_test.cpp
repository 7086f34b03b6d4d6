// The canvas as game code sees it: reference-resolution scaling, transforms that are screen
// positions, fill amounts kept in [0, 1], and buttons that call methods on a tap or a click.
#include <gtest/gtest.h>

#include "engine/time.h"
#include "engine/ui.h"
#include "support/harness.h"

using namespace testing_support;
using namespace engine::ui;

namespace ui_tests {

std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

class ClickProbe : public engine::Component {
    SNOWBOUND_COMPONENT(ClickProbe, engine::Component)
public:
    void Pressed() { Calls().push_back("Pressed"); }
    void SetScene(int index) { Calls().push_back("SetScene " + std::to_string(index)); }
    void Say(std::string_view w) {
        Calls().push_back("Say " + std::string(w));
        // A button that hides its own panel: the click must survive it.
        if (w == "back")
            if (auto* o = engine::Objects::Find("Canvas/Panel")) o->SetActive(false);
    }
};
SNOWBOUND_REGISTER(ClickProbe) {
    t.Method("Pressed", &ClickProbe::Pressed);
    t.Method("SetScene", &ClickProbe::SetScene);
    t.Method("Say", &ClickProbe::Say);
}

}  // namespace ui_tests

using ui_tests::Calls;

namespace {

const char* kCorners = R"([{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
  {"name": "TopRight", "components": [{"type": "RectTransform", "_anchorMin": [1, 1], "_anchorMax": [1, 1],
     "_pivot": [1, 1], "_anchoredPosition": [-10, -20], "_sizeDelta": [200, 50]}]},
  {"name": "Bar", "components": [{"type": "RectTransform", "_anchorMin": [0, 0], "_anchorMax": [1, 0],
     "_pivot": [0.5, 0], "_anchoredPosition": [0, 0], "_sizeDelta": [-40, 30]}]},
  {"name": "Middle", "components": [{"type": "RectTransform", "_sizeDelta": [100, 100]}]}]}])";

TEST(Canvas, LayoutsForTheReferenceResolutionFitEveryWindow) {
    struct Case {
        int width, height;
        float scale;
    };
    const Case cases[] = {{1280, 720, 1}, {1920, 1080, 1.5f}, {640, 360, 0.5f}, {1280, 1024, 1}, {2560, 720, 1}, {1080, 1920, 0.84375f}};
    Harness h;
    h.LoadSnippet(kCorners);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        h.Runtime().SetScreenSize(c.width, c.height);
        h.Step();
        auto& canvas = h.Get<Canvas>("Canvas");
        float W = static_cast<float>(c.width), H = static_cast<float>(c.height), s = c.scale;
        EXPECT_FLOAT_EQ(canvas.ScaleFactor(), s);
        EXPECT_NEAR(canvas.Size().x, W / s, 1e-3);
        EXPECT_NEAR(canvas.Size().y, H / s, 1e-3);
        // The world position of a UI object is its pivot on screen, in pixels.
        engine::Vector3 corner = h.Get("Canvas/TopRight").GetTransform().Position();
        EXPECT_NEAR(corner.x, W - 10 * s, 1e-3);
        EXPECT_NEAR(corner.y, H - 20 * s, 1e-3);
        EXPECT_NEAR(h.Get<RectTransform>("Canvas/TopRight").PixelSize().x, 200 * s, 1e-3);
        Rect bar = h.Get<RectTransform>("Canvas/Bar").ScreenRect();
        EXPECT_NEAR(bar.x, 20 * s, 1e-2) << "a stretched bar keeps its margins in canvas units";
        EXPECT_NEAR(bar.width, W - 40 * s, 1e-2);
        EXPECT_NEAR(bar.height, 30 * s, 1e-3);
        engine::Vector3 middle = h.Get("Canvas/Middle").GetTransform().Position();
        EXPECT_NEAR(middle.x, W / 2, 1e-3);
        EXPECT_NEAR(middle.y, H / 2, 1e-3);
    }
}

TEST(Canvas, GameCodeMovesUiObjectsThroughTheirTransforms) {
    Harness h;
    h.LoadSnippet(R"([{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Total", "components": [{"type": "RectTransform", "_anchorMin": [0, 1], "_anchorMax": [0, 1], "_anchoredPosition": [150, -60]}]}]},
      {"name": "Marker", "components": [{"type": "RectTransform", "_sizeDelta": [80, 40]}, {"type": "Text", "_text": "+3"}]}])");
    h.Runtime().SetScreenSize(1920, 1080);
    h.Step();
    engine::Vector3 total = h.Get("Canvas/Total").GetTransform().Position();
    EXPECT_NEAR(total.x, 225, 1e-3);
    EXPECT_NEAR(total.y, 1080 - 90, 1e-3);

    // The marker protocol: parent to the canvas without keeping the world pose, then place it at a
    // screen point with a depth; layout keeps it there, and later moves stay too.
    engine::Transform& marker = h.Get("Marker").GetTransform();
    marker.SetParent(&h.Get("Canvas").GetTransform(), false);
    marker.SetPosition({400, 300, 12});
    h.Step();
    EXPECT_NEAR(marker.Position().x, 400, 1e-3);
    EXPECT_NEAR(marker.Position().y, 300, 1e-3);
    EXPECT_NEAR(marker.Position().z, 12, 1e-3);
    marker.SetPosition(engine::math::Lerp(marker.Position(), total, 0.5f));
    h.Step();
    EXPECT_NEAR(marker.Position().x, (400 + 225) / 2.0f, 1e-3);
    // The anchored position follows the move (canvas units, from the centre anchor).
    EXPECT_NEAR(h.Get<RectTransform>("Canvas/Marker").AnchoredPosition().x, ((400 + 225) / 2.0f - 960) / 1.5f, 1e-3);

    // A changed pivot keeps the position: the rect grows the other way.
    auto& rt = h.Get<RectTransform>("Canvas/Marker");
    rt.SetPivot({1, 0});
    h.Step();
    EXPECT_NEAR(marker.Position().x, (400 + 225) / 2.0f, 1e-3);
    EXPECT_NEAR(rt.ScreenRect().Max().x, (400 + 225) / 2.0f, 1e-3);
}

TEST(Image, FillAmountStaysWithinZeroAndOne) {
    Harness h;
    h.LoadSnippet(R"([{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Fill", "components": [{"type": "RectTransform"}, {"type": "Image", "_fillMethod": "Radial", "_fillAmount": 3}]}]}])");
    auto& image = h.Get<Image>("Canvas/Fill");
    EXPECT_EQ(image.FillAmount(), 1) << "a designer value above 1 reads as 1";
    struct Case {
        float set, expected;
    };
    for (Case c : {Case{0.25f, 0.25f}, {1.5f, 1}, {-0.2f, 0}, {0, 0}, {1, 1}}) {
        image.SetFillAmount(c.set);
        EXPECT_EQ(image.FillAmount(), c.expected) << c.set;
    }
    // Draining by a frame's share, as the continue offer does, ends at exactly 0.
    image.SetFillAmount(0.1f);
    for (int i = 0; i < 3; ++i) image.SetFillAmount(image.FillAmount() - 0.06f);
    EXPECT_EQ(image.FillAmount(), 0);
}

const char* kButtons = R"([{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
  {"name": "Game", "components": [{"type": "ClickProbe"}]},
  {"name": "Play", "components": [{"type": "RectTransform", "_anchoredPosition": [0, 0], "_sizeDelta": [200, 80]}, {"type": "Image"},
     {"type": "Button", "_target": {"ref": "Canvas/Game"}, "_method": "SetScene", "_argument": "Number", "_numberArgument": 2}]},
  {"name": "Panel", "components": [{"type": "RectTransform", "_anchoredPosition": [300, 0], "_sizeDelta": [200, 200]}, {"type": "Image"}],
   "children": [
     {"name": "Back", "components": [{"type": "RectTransform", "_sizeDelta": [100, 100]}, {"type": "Image"},
        {"type": "Button", "_target": {"ref": "Canvas/Game"}, "_method": "Say", "_argument": "Text", "_textArgument": "back"}]}]},
  {"name": "Under", "components": [{"type": "RectTransform", "_anchoredPosition": [-300, 0], "_sizeDelta": [100, 100]}, {"type": "Button", "_target": {"ref": "Canvas/Game"}, "_method": "Pressed"}]},
  {"name": "Over", "components": [{"type": "RectTransform", "_anchoredPosition": [-300, 0], "_sizeDelta": [100, 100]}, {"type": "Button", "_target": {"ref": "Canvas/Game"}, "_method": "Say", "_argument": "Text", "_textArgument": "over"}]}
]}])";

TEST(Button, AClickOrTapCallsTheMethodOnceWithItsArgument) {
    Calls().clear();
    Harness h;
    h.LoadSnippet(kButtons);
    h.Step();
    h.Click(640, 360);
    h.Step(3);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetScene 2"}));

    Calls().clear();
    h.Tap(650, 370, 3);
    h.Step(3);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetScene 2"})) << "a tap works like a click";

    // What SDL makes of one click under a touch-emulating driver: a mouse press and a touch.
    Calls().clear();
    h.Runtime().GetInput().MouseDown(0, {640, 360});
    h.TouchDown(0, 640, 360);
    h.Step();
    EXPECT_TRUE(h.Get<Button>("Canvas/Play").IsPressed());
    h.Runtime().GetInput().MouseUp(0, {640, 360});
    h.TouchUp(0, 640, 360);
    h.Step(2);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetScene 2"})) << "clicked once, not twice";
}

TEST(Button, OnlyAPressThatEndsOnTheTopmostButtonClicks) {
    Calls().clear();
    Harness h;
    h.LoadSnippet(kButtons);
    h.Step();
    // Pressed on the button, released elsewhere: no click.
    h.TouchDown(0, 640, 360);
    h.Step();
    h.TouchMove(0, 100, 100);
    h.Step();
    h.TouchUp(0, 100, 100);
    h.Step(2);
    EXPECT_TRUE(Calls().empty());
    // A tap beside every button does nothing; a tap on overlapping buttons goes to the one drawn last.
    h.Tap(10, 10);
    h.Tap(340, 360, 1);
    h.Step(3);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Say over"}));
    EXPECT_TRUE(PointerOverButton({340, 360}));
    EXPECT_FALSE(PointerOverButton({10, 10}));

    // A child button of a panel; its method hides the panel, then the hidden button takes no taps.
    Calls().clear();
    h.Tap(940, 360);
    h.Step(3);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Say back"}));
    EXPECT_FALSE(h.Get("Canvas/Panel").ActiveSelf());
    h.Tap(940, 360);
    h.Step(3);
    EXPECT_EQ(Calls().size(), 1u);

    // Not interactable: no click; held input: no click either.
    Calls().clear();
    h.Get<Button>("Canvas/Play").SetInteractable(false);
    h.Tap(640, 360);
    h.Step(3);
    EXPECT_TRUE(Calls().empty());
    h.Get<Button>("Canvas/Play").SetInteractable(true);
    h.Runtime().GetInput().SetHeld(true);
    h.Tap(640, 360);
    h.Step(3);
    EXPECT_TRUE(Calls().empty());
    h.Runtime().GetInput().SetHeld(false);
}

TEST(Button, ATextMeasuresWithTheDefaultRoundedFont) {
    Harness h;
    h.LoadSnippet(R"([{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Label", "components": [{"type": "RectTransform"}, {"type": "Text", "_text": "Snowbound", "_fontSize": 40}]}]}])");
    auto& text = h.Get<Text>("Canvas/Label");
    engine::Vector2 one = text.PreferredSize();
    EXPECT_GT(one.x, 100);
    EXPECT_NEAR(one.y, 40, 12);
    text.SetText("Snowbound\nSnowbound!");
    engine::Vector2 two = text.PreferredSize();
    EXPECT_GT(two.x, one.x);
    EXPECT_NEAR(two.y, 2 * one.y, 1e-3);
    text.SetText("1\u202F234");  // a narrow no-break space from grouping: measured, not dropped
    EXPECT_GT(text.PreferredSize().x, Font::Default().Measure("1234", 40).x);
}

}  // namespace

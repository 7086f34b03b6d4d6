// The slider: a press on it drags the value across its rect (clamped, whole numbers), fill and
// handle follow, messages go while it changes and once at the release; a button drawn above it
// keeps its presses.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ui.h"
#include "support/harness.h"

namespace slider_tests {

std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

class SliderProbe : public engine::Component {
    SNOWBOUND_COMPONENT(SliderProbe, engine::Component)
public:
    void Changed(float v) { Log().push_back("changed " + std::to_string(static_cast<int>(v))); }
    void Released(float v) { Log().push_back("released " + std::to_string(static_cast<int>(v))); }
};
SNOWBOUND_REGISTER(SliderProbe) {
    t.Method("Changed", &SliderProbe::Changed);
    t.Method("Released", &SliderProbe::Released);
}

}  // namespace slider_tests

namespace {

using engine::ui::RectTransform;
using engine::ui::Slider;
using slider_tests::Log;

// A 400-unit slider centred on the 1280x720 screen: x 440..840 in pixels, 0..100 whole numbers.
const char* kSlider = R"([{"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "SliderProbe"}], "children": [
  {"name": "Volume", "components": [{"type": "RectTransform", "_sizeDelta": [400, 40]},
     {"type": "Slider", "_value": 50, "_minValue": 0, "_maxValue": 100, "_wholeNumbers": true,
      "_fillRect": {"ref": "Canvas/Volume/Fill"}, "_handleRect": {"ref": "Canvas/Volume/Handle"},
      "_target": {"ref": "Canvas"}, "_onValueChanged": "Changed", "_onRelease": "Released"}],
   "children": [{"name": "Fill", "components": [{"type": "RectTransform", "_anchorMin": [0, 0], "_anchorMax": [1, 1], "_sizeDelta": [0, 0]}]},
                {"name": "Handle", "components": [{"type": "RectTransform", "_sizeDelta": [40, 40]}]}]},
  {"name": "Cover", "components": [{"type": "RectTransform", "_anchoredPosition": [180, 0], "_sizeDelta": [40, 40]},
     {"type": "Button", "_method": ""}]}]}])";

TEST(Slider, ADragMovesTheValueFillAndHandleAndTheReleaseReports) {
    Log().clear();
    testing_support::Harness h;
    h.LoadSnippet(kSlider);
    h.Step();
    auto& slider = h.Get<Slider>("Canvas/Volume");
    EXPECT_EQ(slider.Value(), 50);
    EXPECT_FLOAT_EQ(h.Get<RectTransform>("Canvas/Volume/Fill").AnchorMax().x, 0.5f);

    h.TouchDown(0, 540, 360);  // a quarter of the way
    h.Step();
    EXPECT_TRUE(slider.IsDragging());
    EXPECT_EQ(slider.Value(), 25);
    h.TouchMove(0, 700.7f, 300);  // off the rect vertically: the drag goes on
    h.Step();
    EXPECT_EQ(slider.Value(), 65) << "whole numbers";
    h.TouchMove(0, 2000, 300);
    h.Step();
    EXPECT_EQ(slider.Value(), 100) << "clamped";
    EXPECT_FLOAT_EQ(h.Get<RectTransform>("Canvas/Volume/Handle").AnchorMin().x, 1.0f);
    EXPECT_FLOAT_EQ(h.Get<RectTransform>("Canvas/Volume/Fill").AnchorMax().x, 1.0f);
    h.TouchUp(0, 2000, 300);
    h.Step(2);
    EXPECT_FALSE(slider.IsDragging());
    EXPECT_EQ(Log(), (std::vector<std::string>{"changed 25", "changed 65", "changed 100", "released 100"}));

    // A click (down and up in one go) sets and reports at once; a press beside the slider or on
    // the button drawn above it does nothing to it.
    Log().clear();
    h.Click(440, 360);
    h.Step(3);
    EXPECT_EQ(slider.Value(), 0);
    EXPECT_EQ(Log(), (std::vector<std::string>{"changed 0", "released 0"}));
    Log().clear();
    h.Click(640, 500);
    h.Click(820, 360);
    h.Step(3);
    EXPECT_EQ(slider.Value(), 0);
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(engine::ui::PointerOverButton({500, 360})) << "game code ignores presses on a slider";
}

}  // namespace

// Every text the game can show must be drawable by its font: --check-assets names the file, the
// object and the character for texts in scenes and templates, and checks the fixed texts of the
// code (engine::Shown, see tests/shell/code_texts_test.cpp) in the default font; a text made at
// run time that still has a missing character says so once when it is measured or drawn.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/log.h"
#include "engine/text.h"
#include "engine/ui.h"
#include "support/harness.h"

namespace {

using testing_support::Harness;
using testing_support::HarnessOptions;
using testing_support::TempAssets;

bool Has(const std::vector<std::string>& problems, const std::string& text) {
    return std::any_of(problems.begin(), problems.end(), [&](const std::string& p) { return p.find(text) != std::string::npos; });
}

TEST(TextGlyphs, CheckAssetsNamesEveryTextWithACharacterTheFontLacks) {
    TempAssets assets;
    // U+2603 (a snowman) is not in the game's character set; the rest is.
    assets.Write("scenes/shop.json", R"({"objects": [
        {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "Sign", "active": false, "components": [{"type": "RectTransform"}, {"type": "Text", "_text": "Snow \u2603 sale"}]},
            {"name": "Price", "components": [{"type": "RectTransform"}, {"type": "Text", "_text": "1\u202f234 \u20ac \u2713"}]}]}]})");
    assets.Write("templates/shop/tag.json", R"({"name": "Tag", "components": [{"type": "RectTransform"},
        {"type": "Text", "_text": "line one\nline \u2603"}]})");
    Harness h(HarnessOptions{.assetsRoot = assets.Path()});
    const std::vector<std::string> problems = h.Runtime().CheckAssets();
    EXPECT_TRUE(Has(problems, "scenes/shop.json: Canvas/Sign: \"Snow \u2603 sale\" has U+2603, which the font default cannot draw"))
        << "inactive objects too";
    EXPECT_TRUE(Has(problems, "templates/shop/tag.json: Tag: \"line one\nline \u2603\" has U+2603"));
    EXPECT_FALSE(Has(problems, "Canvas/Price")) << "narrow no-break space, euro and tick all draw";
    EXPECT_FALSE(Has(problems, "code:")) << "the code's own texts all draw";
}

TEST(TextGlyphs, AMissingCharacterInATextMadeAtRunTimeIsReportedOnce) {
    Harness h;
    engine::Log::ClearCaptured();
    const engine::ui::Font& font = engine::ui::Font::Default();
    EXPECT_EQ(font.FirstMissing("ok \u2603"), 0x2603u);
    const float width = font.Measure("\u2603", 32).x;
    EXPECT_EQ(font.Measure("\u2603\u2603", 32).x, 2 * width) << "drawn as '?', as wide as one";
    int lines = 0;
    for (const engine::LogLine& l : engine::Log::Captured()) lines += l.text.find("no glyph for U+2603, drawn as '?'") != std::string::npos;
    EXPECT_EQ(lines, 1);
}

}  // namespace

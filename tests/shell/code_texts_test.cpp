// The fixed texts the game's code shows (the advert card, the settings labels) are listed at
// start-up, before any is shown, and the default font draws every one: the card's tick once
// drew as '?'.
#include <algorithm>

#include <gtest/gtest.h>

#include "engine/text.h"
#include "engine/ui.h"
#include "support/harness.h"

namespace {

TEST(TextGlyphs, TheCodesFixedTextsAreListedBeforeTheyAreShownAndAllDraw) {
    testing_support::Harness h;
    const auto& texts = engine::Text::CodeTexts();
    for (const char* expected : {"\u2713", "\u00d7", "Advertisement", "Sound: off", "Full screen: on"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;
    for (std::string_view text : texts)
        EXPECT_EQ(engine::ui::Font::Default().FirstMissing(text), 0u) << text;
}

}  // namespace

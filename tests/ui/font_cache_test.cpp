// The baked font atlas is kept in the user's cache folder and read back on the next start; a cache
// file that is damaged or for other inputs is never used.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/ui.h"
#include "engine/ui/ui_internal.h"
#include "tests/support/harness.h"

namespace {

using engine::ui::Font;

const std::vector<std::string> kFiles = {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};

class FontCache : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("XDG_CACHE_HOME")) _old = old, _hadOld = true;
        setenv("XDG_CACHE_HOME", _dir.Path().c_str(), 1);
        if (!std::filesystem::exists(kFiles[0])) GTEST_SKIP() << kFiles[0] << " is not installed";
    }
    void TearDown() override {
        if (_hadOld) setenv("XDG_CACHE_HOME", _old.c_str(), 1);
        else unsetenv("XDG_CACHE_HOME");
    }
    testing_support::TempDir _dir;
    std::string _old;
    bool _hadOld = false;
};

void ExpectSameBake(const engine::ui::detail::FontData& a, const engine::ui::detail::FontData& b) {
    ASSERT_EQ(a.atlasWidth, b.atlasWidth);
    ASSERT_EQ(a.atlasHeight, b.atlasHeight);
    EXPECT_TRUE(a.atlas == b.atlas);
    ASSERT_EQ(a.glyphs.size(), b.glyphs.size());
    for (std::size_t k = 0; k < a.glyphs.size(); ++k) {
        EXPECT_EQ(a.glyphs[k].u0, b.glyphs[k].u0) << k;
        EXPECT_EQ(a.glyphs[k].v1, b.glyphs[k].v1) << k;
        EXPECT_EQ(a.glyphs[k].x0, b.glyphs[k].x0) << k;
        EXPECT_EQ(a.glyphs[k].y1, b.glyphs[k].y1) << k;
        EXPECT_EQ(a.glyphs[k].hasBitmap, b.glyphs[k].hasBitmap) << k;
    }
}

TEST_F(FontCache, TheSecondBakeReadsTheFirstOnesFileAndGetsTheSameAtlas) {
    auto first = Font::FromFiles("first", kFiles);
    first->Data().Bake();
    EXPECT_FALSE(first->Data().fromCache);
    const std::string path = engine::ui::detail::FontCachePath(first->Data());
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.rfind(_dir.Path(), 0), 0u) << path;
    ASSERT_TRUE(std::filesystem::exists(path));

    auto second = Font::FromFiles("second", kFiles);
    second->Data().Bake();
    EXPECT_TRUE(second->Data().fromCache);
    ExpectSameBake(first->Data(), second->Data());

    // Other font files are other inputs: another file, baked anew.
    auto other = Font::FromFiles("other", {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"});
    if (std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")) {
        EXPECT_NE(engine::ui::detail::FontCachePath(other->Data()), path);
        other->Data().Bake();
        EXPECT_FALSE(other->Data().fromCache);
    }
}

TEST_F(FontCache, ADamagedFileIsBakedAnewAndReplaced) {
    auto first = Font::FromFiles("first", kFiles);
    first->Data().Bake();
    const std::string path = engine::ui::detail::FontCachePath(first->Data());
    const auto size = std::filesystem::file_size(path);
    for (auto damage : {size / 2, size + 7, std::uintmax_t{3}}) {
        std::filesystem::resize_file(path, damage);
        auto again = Font::FromFiles("again", kFiles);
        again->Data().Bake();
        EXPECT_FALSE(again->Data().fromCache) << "a file of " << damage << " bytes";
        ExpectSameBake(first->Data(), again->Data());
        EXPECT_EQ(std::filesystem::file_size(path), size) << "rewritten whole";
    }
    {  // one byte of the atlas flipped, the size and header intact
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(static_cast<std::streamoff>(size - 10));
        const char c = static_cast<char>(f.get());
        f.seekp(static_cast<std::streamoff>(size - 10));
        f.put(static_cast<char>(c ^ 0x5a));
    }
    auto flipped = Font::FromFiles("flipped", kFiles);
    flipped->Data().Bake();
    EXPECT_FALSE(flipped->Data().fromCache) << "a damaged atlas is not trusted";
    ExpectSameBake(first->Data(), flipped->Data());
    // An unwritable cache folder only costs the time of the bake.
    std::filesystem::remove_all(_dir.Path());
    { std::ofstream(_dir.Path()) << "a file where the folder should be"; }
    auto uncached = Font::FromFiles("uncached", kFiles);
    uncached->Data().Bake();
    EXPECT_FALSE(uncached->Data().fromCache);
    ExpectSameBake(first->Data(), uncached->Data());
    std::filesystem::remove(_dir.Path());
    std::filesystem::create_directories(_dir.Path());
}

// The build bakes the game's fonts (snowbound --bake-fonts into its baked/ folder): with an empty
// cache folder, as on a first launch, the default font's atlas is read from there, not baked.
TEST_F(FontCache, AFirstLaunchReadsTheAtlasTheBuildBaked) {
    const std::vector<std::string> files = {"/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf",
                                            "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};
    if (!std::filesystem::exists(files[0])) GTEST_SKIP() << files[0] << " is not installed";
    auto font = Font::FromFiles("default", files);
    font->Data().Bake();
    EXPECT_TRUE(font->Data().fromCache) << "no atlas of the default font in " << engine::Assets::BuiltBakeFolder();
    EXPECT_FALSE(std::filesystem::exists(engine::ui::detail::FontCachePath(font->Data())))
        << "read from the build's folder, nothing to write";
}

// A windowed run bakes the atlas on a worker thread from the font's load on: the same atlas as a
// bake on the spot, while the text is measured meanwhile, and a font dropped mid-bake waits for it.
TEST_F(FontCache, ABakeBegunAheadGivesTheSameAtlasAndMeasuringGoesOnMeanwhile) {
    auto here = Font::FromFiles("here", kFiles);
    here->Data().Bake();
    const engine::Vector2 size = here->Measure("Merry Snowbound 1,234", 40, 1);
    std::filesystem::remove_all(_dir.Path());  // the worker bakes, it does not read the cache
    auto ahead = Font::FromFiles("ahead", kFiles);
    ahead->Data().BakeAhead();
    ahead->Data().BakeAhead();  // once is enough
    for (int i = 0; i < 50; ++i) EXPECT_EQ(ahead->Measure("Merry Snowbound 1,234", 40, 1), size);
    ahead->Data().Bake();
    EXPECT_FALSE(ahead->Data().fromCache);
    ExpectSameBake(here->Data(), ahead->Data());
    ahead->Data().Bake();  // already there
    ExpectSameBake(here->Data(), ahead->Data());
    auto dropped = Font::FromFiles("dropped", kFiles);
    dropped->Data().BakeAhead();
    dropped.reset();
}

}  // namespace

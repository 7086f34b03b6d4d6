// The generated sprites are kept in the user's cache folder and read back on the next start; a
// file that is damaged, for another shape or from another build is never used, and a headless run
// draws none of them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/ui.h"
#include "engine/ui/ui_internal.h"
#include "tests/support/harness.h"

namespace {

namespace detail = engine::ui::detail;

// Each test gets its own fixture object, so it starts with an empty cache folder of its own.
// Pixels goes through the full generation path, while Cached only tries to read the file;
// comparing the two shows whether the disk or a fresh drawing supplied the bytes.
class SpriteCache : public ::testing::Test {
protected:
    void SetUp() override {
        // The old value is copied into a string before setenv, which may invalidate the pointer
        // getenv returned. _hadOld tells an unset variable from one set to empty, so TearDown can
        // restore either state.
        if (const char* old = std::getenv("XDG_CACHE_HOME")) _old = old, _hadOld = true;
        setenv("XDG_CACHE_HOME", _dir.Path().c_str(), 1);
    }
    void TearDown() override {
        if (_hadOld) setenv("XDG_CACHE_HOME", _old.c_str(), 1);
        else unsetenv("XDG_CACHE_HOME");
    }
    static std::vector<std::uint8_t> Pixels(const char* shape, bool async = false) {
        auto sprite = detail::GenerateSprite(shape, async);
        EXPECT_TRUE(sprite) << shape;
        // EXPECT lets the function go on, and ASSERT cannot be used in one that returns a value,
        // so a null sprite has to leave here before it is dereferenced.
        if (!sprite) return {};
        EXPECT_EQ(sprite->Width(), 128);
        EXPECT_EQ(sprite->Height(), 128);
        return sprite->Data().Pixels();
    }
    static bool Cached(const char* shape, std::vector<std::uint8_t>& rgba) {
        return detail::LoadCachedSprite(detail::SpriteCacheFor(shape, 128), 128, 128, rgba);
    }
    testing_support::TempDir _dir;
    std::string _old;
    bool _hadOld = false;
};

TEST_F(SpriteCache, AShapeIsDrawnOnceAndReadBackTheSame) {
    const detail::SpriteCacheKey at = detail::SpriteCacheFor("snowflake", 128);
    if (at.path.empty()) GTEST_SKIP() << "this build has no build id: nothing is cached";
    // rfind from position 0 matches only a prefix: the cache path must lie in the redirected
    // folder.
    EXPECT_EQ(at.path.rfind(_dir.Path(), 0), 0u) << at.path;
    const std::vector<std::uint8_t> drawn = Pixels("snowflake");
    ASSERT_EQ(drawn.size(), 128u * 128u * 4u);
    std::vector<std::uint8_t> cached;
    ASSERT_TRUE(Cached("snowflake", cached));
    EXPECT_TRUE(cached == drawn);
    // Read back on a worker thread, as a windowed run does.
    EXPECT_TRUE(Pixels("snowflake", true) == drawn);
    // Every shape has a file of its own.
    const std::vector<std::uint8_t> star = Pixels("star", true);
    EXPECT_FALSE(star == drawn);
    ASSERT_TRUE(Cached("star", cached));
    EXPECT_TRUE(cached == star);
    EXPECT_NE(detail::SpriteCacheFor("star", 128).path, at.path);
    // Another size is another key.
    EXPECT_NE(detail::SpriteCacheFor("snowflake", 64).key, at.key);
    // Nothing has drawn the snowflake at 64 in this folder, so the load must fail even though the
    // 128 file exists.
    EXPECT_FALSE(detail::LoadCachedSprite(detail::SpriteCacheFor("snowflake", 64), 64, 64, cached));
}

TEST_F(SpriteCache, ADamagedOrForeignFileIsDrawnAnewAndReplaced) {
    const std::string path = detail::SpriteCacheFor("star", 128).path;
    if (path.empty()) GTEST_SKIP() << "this build has no build id: nothing is cached";
    // Both shapes are drawn first because the steps below need their files: file_size throws on a
    // missing one, and one damage copies the arrow's.
    const std::vector<std::uint8_t> star = Pixels("star");
    const std::vector<std::uint8_t> arrow = Pixels("arrow");
    const std::string arrowPath = detail::SpriteCacheFor("arrow", 128).path;
    const auto size = std::filesystem::file_size(path);
    // Changes one byte in place and keeps the length. XOR with a nonzero value always gives a
    // different byte, and the seekp is required between reading and writing on one stream.
    auto flip = [&](std::streamoff at) {
        std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
        f.seekg(at);
        char c = 0;
        f.get(c);
        f.seekp(at);
        f.put(static_cast<char>(c ^ 0x5a));
    };
    struct Damage {
        const char* what;
        std::function<void()> apply;
    };
    const Damage damages[] = {
        {"cut in half", [&] { std::filesystem::resize_file(path, size / 2); }},
        {"shorter than its header", [&] { std::filesystem::resize_file(path, 5); }},
        {"longer", [&] { std::filesystem::resize_file(path, size + 3); }},
        {"a pixel changed", [&] { flip(32 + 4000); }},
        {"another build's key", [&] { flip(9); }},
        {"another shape's file",
         [&] { std::filesystem::copy_file(arrowPath, path, std::filesystem::copy_options::overwrite_existing); }},
        {"not ours at all", [&] { std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(size, 'x'); }},
    };
    // Every round starts from a whole file because the Pixels call of the round before rewrote it.
    // Cached must come before Pixels, which would repair the damage. For "longer", the file goes
    // from size + 3 back to size.
    for (const Damage& d : damages) {
        d.apply();
        std::vector<std::uint8_t> cached;
        EXPECT_FALSE(Cached("star", cached)) << d.what;
        EXPECT_TRUE(Pixels("star") == star) << d.what;
        EXPECT_EQ(std::filesystem::file_size(path), size) << d.what << ": rewritten whole";
        EXPECT_TRUE(Cached("star", cached) && cached == star) << d.what;
    }
    EXPECT_TRUE(Pixels("arrow") == arrow);
    // A cache folder that cannot be written only costs the time of the drawing.
    std::filesystem::remove_all(_dir.Path());
    { std::ofstream(_dir.Path()) << "a file where the folder should be"; }
    EXPECT_TRUE(Pixels("star", true) == star);
    std::filesystem::remove(_dir.Path());
    std::filesystem::create_directories(_dir.Path());
}

// A pipe in a sprite file's place used to block the loading worker for good (and the exit
// with it); a folder there stopped the file from ever being written.
TEST_F(SpriteCache, APipeOrFolderInTheFilesPlaceIsDrawnOverAndReplaced) {
    const std::string path = detail::SpriteCacheFor("snowflake", 128).path;
    if (path.empty()) GTEST_SKIP() << "this build has no build id: nothing is cached";
    const std::vector<std::uint8_t> drawn = Pixels("snowflake");
    for (const bool pipe : {true, false}) {
        std::filesystem::remove_all(path);
        if (pipe) ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        else std::filesystem::create_directories(path + "/inside");
        EXPECT_TRUE(Pixels("snowflake", true) == drawn) << pipe;
        EXPECT_TRUE(std::filesystem::is_regular_file(path)) << pipe;
        std::vector<std::uint8_t> cached;
        EXPECT_TRUE(Cached("snowflake", cached) && cached == drawn) << pipe;
    }
}

TEST_F(SpriteCache, AHeadlessLoadDrawsNothingUntilThePixelsAreAskedFor) {
    const std::string path = detail::SpriteCacheFor("ring", 128).path;
    if (path.empty()) GTEST_SKIP() << "this build has no build id: nothing is cached";
    auto sprite = detail::GenerateSprite("ring", false);
    ASSERT_TRUE(sprite);
    EXPECT_FALSE(std::filesystem::exists(path));
    // Asking for the pixels triggers the drawing and the write, so the check that no file exists
    // has to come before this line.
    const std::vector<std::uint8_t>& rgba = sprite->Data().Pixels();
    ASSERT_EQ(rgba.size(), 128u * 128u * 4u);
    EXPECT_TRUE(std::filesystem::exists(path));
    // A ring: opaque on the band, clear at the centre and in the corners.
    EXPECT_EQ(rgba[(64 * 128 + 64) * 4 + 3], 0);
    EXPECT_EQ(rgba[3], 0);
    EXPECT_EQ(rgba[(64 * 128 + 5) * 4 + 3], 255);
    EXPECT_EQ(detail::GenerateSprite("no such shape"), nullptr);
}

}  // namespace

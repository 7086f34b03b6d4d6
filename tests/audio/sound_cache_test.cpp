// A rendered recipe is kept in the user's cache folder and read back by the next load: the same
// samples, never from a file that is damaged or for another recipe, and bad recipes are still
// refused before any cache is looked at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/shared/bake_cache.h"
#include "tests/support/harness.h"

namespace {

using engine::AudioClip;
using Json = nlohmann::json;

const char* kRecipe = R"({"duration": 0.3, "sampleRate": 22050,
    "layers": [{"wave": "noise", "gain": 0.6, "filter": {"type": "lowpass", "cutoff": 900}},
               {"wave": "sine", "frequency": 440, "gain": 0.3}]})";

class SoundCache : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("XDG_CACHE_HOME")) _old = old, _hadOld = true;
        setenv("XDG_CACHE_HOME", _dir.Path().c_str(), 1);
        if (engine::bake_cache::BuildId().empty()) GTEST_SKIP() << "this build has no build id: nothing is cached";
    }
    void TearDown() override {
        if (_hadOld) setenv("XDG_CACHE_HOME", _old.c_str(), 1);
        else unsetenv("XDG_CACHE_HOME");
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> files;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(_dir.Path() + "/snowbound", ec))
            files.push_back(e.path().string());
        return files;
    }
    static std::vector<std::int16_t> Render(const char* label, const char* recipe) {
        auto clip = AudioClip::FromRecipe(label, Json::parse(recipe));
        EXPECT_EQ(clip->SampleRate(), 22050);
        return {clip->Samples().begin(), clip->Samples().end()};
    }
    testing_support::TempDir _dir;
    std::string _old;
    bool _hadOld = false;
};

TEST_F(SoundCache, TheSecondLoadReadsTheSameSamplesAndADamagedFileIsRenderedAnew) {
    const std::vector<std::int16_t> first = Render("sounds/hiss.json", kRecipe);
    ASSERT_EQ(first.size(), 6615u);
    const std::vector<std::string> files = Files();
    ASSERT_EQ(files.size(), 1u);
    const std::string path = files[0];
    const auto size = std::filesystem::file_size(path);
    EXPECT_EQ(size, 32 + first.size() * 2);
    EXPECT_TRUE(Render("sounds/hiss.json", kRecipe) == first);
    // Damage: a sample changed, cut short, extended, another recipe's file in its place.
    auto flip = [&](std::streamoff at) {
        std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
        f.seekg(at);
        char c = 0;
        f.get(c);
        f.seekp(at);
        f.put(static_cast<char>(c ^ 0x33));
    };
    flip(32 + 1000);
    EXPECT_TRUE(Render("sounds/hiss.json", kRecipe) == first);
    std::filesystem::resize_file(path, size / 3);
    EXPECT_TRUE(Render("sounds/hiss.json", kRecipe) == first);
    std::filesystem::resize_file(path, size + 2);
    EXPECT_TRUE(Render("sounds/hiss.json", kRecipe) == first);
    EXPECT_EQ(std::filesystem::file_size(path), size) << "rewritten whole";
    // Another recipe under the same name: another key, rendered anew, and then read back as itself.
    const char* other = R"({"duration": 0.3, "sampleRate": 22050, "layers": [{"wave": "sine", "frequency": 880}]})";
    const std::vector<std::int16_t> high = Render("sounds/hiss.json", other);
    EXPECT_FALSE(high == first);
    EXPECT_TRUE(Render("sounds/hiss.json", other) == high);
    EXPECT_TRUE(Render("sounds/hiss.json", kRecipe) == first);
}

TEST_F(SoundCache, ABadRecipeIsRefusedWhateverTheCacheHolds) {
    Render("sounds/hiss.json", kRecipe);
    EXPECT_THROW(AudioClip::FromRecipe("sounds/hiss.json", Json::parse(R"({"duration": 0.3, "layers": []})")),
                 engine::AssetError);
    // A recipe that renders silence is refused each time: nothing of it is kept.
    const char* silent = R"({"duration": 0.3, "layers": [{"wave": "sine", "frequency": 440, "gain": 0}]})";
    EXPECT_THROW(AudioClip::FromRecipe("sounds/quiet.json", Json::parse(silent)), engine::AssetError);
    EXPECT_THROW(AudioClip::FromRecipe("sounds/quiet.json", Json::parse(silent)), engine::AssetError);
    EXPECT_EQ(Files().size(), 1u);
}

}  // namespace

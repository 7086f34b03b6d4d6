// The icon is the game's own art: the checked-in icons are the icon scene as the game renders it
// now (scripts/icons makes them), one square PNG per size the launcher entry installs.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "support/harness.h"

namespace {

using testing_support::RunCommand;
using testing_support::SnowboundExecutable;
using testing_support::TempDir;

struct Image {
    int width = 0, height = 0;
    std::unique_ptr<unsigned char, decltype(&stbi_image_free)> pixels{nullptr, stbi_image_free};
};

Image Load(const std::string& path) {
    Image image;
    int channels = 0;
    image.pixels.reset(stbi_load(path.c_str(), &image.width, &image.height, &channels, 4));
    return image;
}

std::string Icon(int size) { return std::string(SNOWBOUND_SOURCE_ASSETS) + "/icons/icon_" + std::to_string(size) + ".png"; }

TEST(Icon, EverySizeIsASquarePngOfItsSize) {
    for (int size : {48, 64, 128, 256}) {
        Image icon = Load(Icon(size));
        ASSERT_TRUE(icon.pixels) << Icon(size) << ": " << stbi_failure_reason();
        EXPECT_EQ(icon.width, size) << Icon(size);
        EXPECT_EQ(icon.height, size) << Icon(size);
    }
}

TEST(Icon, MatchesItsSceneAsRenderedNow) {
    TempDir dir;
    for (int size : {48, 128}) {
        const std::string shot = dir.File("icon_" + std::to_string(size) + ".png");
        std::string output;
        ASSERT_EQ(RunCommand("SDL_VIDEODRIVER=offscreen " + SnowboundExecutable() + " --scene icon --seed 0 --window " +
                                 std::to_string(size) + "x" + std::to_string(size) + " --adverts off --data-dir " +
                                 dir.Path() + " --screenshot " + shot + "@0.3",
                             &output),
                  0)
            << output;
        Image rendered = Load(shot), checkedIn = Load(Icon(size));
        ASSERT_TRUE(rendered.pixels && checkedIn.pixels);
        ASSERT_EQ(rendered.width, checkedIn.width);
        ASSERT_EQ(rendered.height, checkedIn.height);
        // The same renderer on the same scene: only a different GL driver may move a few pixels.
        long difference = 0;
        const long bytes = static_cast<long>(size) * size * 4;
        for (long i = 0; i < bytes; ++i) difference += std::abs(rendered.pixels.get()[i] - checkedIn.pixels.get()[i]);
        EXPECT_LT(static_cast<double>(difference) / static_cast<double>(bytes), 2.0)
            << Icon(size) << " no longer shows what assets/scenes/icon.json renders: run scripts/icons";
    }
}

}  // namespace

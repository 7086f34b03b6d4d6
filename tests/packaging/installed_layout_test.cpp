// An executable outside the build folder finds its assets only where an installed game keeps
// them, relative to its own folder; it never falls back to the source tree it was built from.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/harness.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunCommand;
using testing_support::SnowboundExecutable;
using testing_support::TempDir;

TEST(InstalledLayout, FindsTheAssetsBesideTheExecutableAndNothingElse) {
    TempDir prefix;
    fs::create_directories(prefix.File(SNOWBOUND_INSTALL_BINDIR));
    const std::string exe = prefix.File(SNOWBOUND_INSTALL_BINDIR "/snowbound");
    fs::copy_file(SnowboundExecutable(), exe);
    const std::string assets = prefix.File(SNOWBOUND_INSTALL_DATADIR "/assets");
    const std::string data = " --data-dir " + prefix.File("data");

    // Copied out of the build folder with no assets laid out: a clear refusal naming the place.
    std::string output;
    EXPECT_EQ(RunCommand(exe + " --check-assets" + data, &output), 1) << output;
    EXPECT_NE(output.find("no assets folder at " + fs::path(assets).lexically_normal().string()), std::string::npos)
        << output;

    // Laid out as installed: it runs from there, and --assets still wins.
    fs::create_directories(fs::path(assets).parent_path());
    fs::copy(SNOWBOUND_SOURCE_ASSETS, assets, fs::copy_options::recursive);
    EXPECT_EQ(RunCommand(exe + " --check-assets" + data, &output), 0) << output;
    EXPECT_EQ(RunCommand(exe + " --headless --seconds 2 --autoplay --scene sled" + data, &output), 0) << output;
    EXPECT_EQ(RunCommand(exe + " --check-assets --assets " + prefix.File("elsewhere") + data, &output), 1) << output;
    EXPECT_NE(output.find("project.json"), std::string::npos) << output;
}

}  // namespace

// project.json values that do not fit what they set are refused with the pointer to them.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/assets.h"
#include "engine/project.h"
#include "support/harness.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Writes a copy of the shipped project.json for each case, with only the target frame rate
// changed, and loads it. A rate is either taken over as it stands or refused with one exact
// message that names the value's place in the file.
TEST(ProjectFile, AFrameRateOutsideTheIntegerRangeIsRefused) {
    const auto shipped = nlohmann::json::parse(ReadFile(SNOWBOUND_SOURCE_ASSETS "/project.json"));
    struct Case {
        const char* rate;
        // Zero can stand for refusal because a rate of 0 is itself refused.
        int expected;  // 0: refused
    } cases[] = {{"60", 60}, {"-1", -1}, {"1000", 1000}, {"30.0", 0}, {"1e300", 0}, {"-1e300", 0}, {"3e9", 0}, {"-3e9", 0}, {"0", 0}};
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        auto project = shipped;
        // Parsing the text keeps the kind of number: "30.0" becomes a floating-point value and is
        // refused although it is whole.
        project["time"]["targetFrameRate"] = nlohmann::json::parse(c.rate);
        WriteFile(dir.File("project.json"), project.dump());
        if (c.expected != 0) {
            EXPECT_EQ(engine::ProjectSettings::Load(dir.Path()).targetFrameRate, c.expected);
            continue;
        }
        try {
            engine::ProjectSettings::Load(dir.Path());
            ADD_FAILURE() << "loaded";
        } catch (const engine::AssetError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "project.json: /time/targetFrameRate: expected -1 (no limit) or 1 to 1000 frames per second");
        }
    }
}

}  // namespace

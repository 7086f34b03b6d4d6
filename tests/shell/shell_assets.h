// A throw-away assets folder for the shell's tests: the real scene-flow template, its controller
// and clips, plus whatever scenes a test writes, under a build order the test chooses.
#pragma once

#include <initializer_list>
#include <string>

#include "tests/support/harness.h"

namespace shell_tests {

inline void CopyAsset(testing_support::TempAssets& assets, const std::string& relative) {
    assets.Write(relative, testing_support::ReadFile(std::string(SNOWBOUND_SOURCE_ASSETS) + "/" + relative));
}

// The built-in project with another build order (layers, tags and configuration kept).
inline void WriteProject(testing_support::TempAssets& assets, std::initializer_list<const char*> order) {
    auto project = nlohmann::json::parse(
        testing_support::ReadFile(std::string(SNOWBOUND_SOURCE_ASSETS) + "/project.json"));
    project["buildOrder"] = nlohmann::json::array();
    for (const char* name : order) project["buildOrder"].push_back(name);
    assets.Write("project.json", project.dump());
}

inline void CopySceneFlow(testing_support::TempAssets& assets) {
    for (const char* f : {"templates/shell/scene_flow.json", "templates/shell/back_button.json",
                          "animations/scene_flow.json", "animations/clips/scene_first_open.json",
                          "animations/clips/scene_open.json", "animations/clips/scene_exit.json"})
        CopyAsset(assets, f);
}

}  // namespace shell_tests

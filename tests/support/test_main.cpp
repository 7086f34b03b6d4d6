// The tests' main: the headless environment (no display, no sound card) is set before anything
// can open SDL or OpenAL, unless the caller chose otherwise. The per-user data and cache folders
// point into a folder of this process's own, so a test (or a game it starts) that names no data
// folder never reads or writes the user's stored progress, and two tests running at once never
// share a store or its one-copy-per-folder lock.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/headless_env.h"

namespace {
std::string g_home;
}

int main(int argc, char** argv) {
    testing_support::SetHeadlessEnvironment();
    std::string pattern = (std::filesystem::temp_directory_path() / "snowbound-test-XXXXXX").string();
    if (mkdtemp(pattern.data())) {
        g_home = pattern;
        setenv("XDG_DATA_HOME", (g_home + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (g_home + "/cache").c_str(), 1);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(g_home, ec);
        });
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

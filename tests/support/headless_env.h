// The headless environment (no display, no sound card) of scripts/headless.env, built in by CMake
// as SNOWBOUND_HEADLESS_ENV ("KEY=VALUE\n..."): set before anything can open SDL or OpenAL, each
// variable only where the caller has not chosen otherwise.
#pragma once

#include <cstdlib>
#include <string>

namespace testing_support {

inline void SetHeadlessEnvironment() {
    const std::string all = SNOWBOUND_HEADLESS_ENV;
    std::size_t at = 0;
    while (at < all.size()) {
        std::size_t end = all.find('\n', at);
        if (end == std::string::npos) end = all.size();
        const std::string line = all.substr(at, end - at);
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) setenv(line.substr(0, eq).c_str(), line.substr(eq + 1).c_str(), 0);
        at = end + 1;
    }
}

}  // namespace testing_support

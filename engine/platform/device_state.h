// Device state behind engine::Device, for the window backend and tests.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace engine::platform {

struct LinkRecord {
    std::string url;      // as the game asked
    std::string opened;   // what was handed to the handler ("" when nothing was launched)
    bool launched = false;
};

// Links asked for since the runtime started (for --dump and tests).
const std::vector<LinkRecord>& OpenedLinks();

// Tests: a fixed answer for network reachability (nullopt: look at the interfaces again).
void ForceNetworkReachable(std::optional<bool> reachable);

// The program links are handed to: $SNOWBOUND_LINK_HANDLER, else "xdg-open". Headless runs launch
// nothing unless that variable is set.
std::string LinkHandler();

// Children spawned for links that have exited are reaped (called each frame and on new links).
void ReapLinkHandlers();

// A new runtime starts from the defaults: project frame rate, command-line full screen, the
// system's sleep setting, no links (called by the device backend).
void ResetDeviceState();

}  // namespace engine::platform

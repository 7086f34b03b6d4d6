// Resets the device state for each runtime, reaps link handlers and reports to --dump.
#include <memory>

#include "engine/device.h"
#include "engine/platform/device_state.h"
#include "engine/runtime.h"

namespace engine {
namespace {

// Ties the process-wide device state to the life of a runtime. Construction restores the defaults,
// so the frame rate, screen and sleep settings and links of an earlier runtime do not carry over.
// After that, Present collects finished handler processes and Dump writes out the state.
class DeviceBackend final : public Subsystem {
public:
    explicit DeviceBackend(Runtime&) { platform::ResetDeviceState(); }
    const char* SubsystemName() const override { return "Device"; }
    void Present() override { platform::ReapLinkHandlers(); }
    void Dump(nlohmann::json& root) override {
        nlohmann::json links = nlohmann::json::array();
        for (const auto& l : platform::OpenedLinks())
            links.push_back({{"url", l.url}, {"opened", l.opened}, {"launched", l.launched}});
        // The getters resolve unset values, so a frame rate stored as -1 shows up as the
        // project's.
        root["device"] = {{"targetFrameRate", Device::TargetFrameRate()},
                          {"fullScreen", Device::FullScreen()},
                          {"sleepTimeout", Device::SleepTimeout()},
                          {"networkReachable", Device::IsNetworkReachable()},
                          {"links", std::move(links)}};
    }
};

}  // namespace
}  // namespace engine

SNOWBOUND_BACKEND(Device, engine::BackendOrder::Platform,
                  [](engine::Runtime& r) { return std::make_unique<engine::DeviceBackend>(r); });

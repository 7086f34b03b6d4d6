// engine::Settings and the backend that opens the launch's store.
#include <memory>

#include "engine/input.h"
#include "engine/log.h"
#include "engine/platform/settings_store.h"
#include "engine/runtime.h"
#include "engine/settings.h"

namespace engine {

namespace {

using platform::SettingsStore;

// A store opened on first use when no runtime installed one (tools, early startup).
std::unique_ptr<SettingsStore> g_fallback;

SettingsStore& Store() {
    if (SettingsStore* s = SettingsStore::Current()) return *s;
    if (!g_fallback) {
        std::string dir;
        if (Runtime* r = Runtime::CurrentOrNull()) dir = r->Options().dataDir;
        if (dir.empty()) dir = platform::DefaultDataDirectory();
        g_fallback = std::make_unique<SettingsStore>(dir);
    }
    SettingsStore::SetCurrent(g_fallback.get());
    return *g_fallback;
}

class SettingsBackend final : public Subsystem {
public:
    explicit SettingsBackend(Runtime& runtime)
        : _previous(SettingsStore::Current()),
          _store(runtime.Options().dataDir.empty() ? platform::DefaultDataDirectory()
                                                   : runtime.Options().dataDir) {
        SettingsStore::SetCurrent(&_store);
        Bindings::Load();  // the player's keys apply from the first frame
    }
    ~SettingsBackend() override {
        // The last chance for changes a locked or full disk refused during play.
        _store.Flush(SettingsStore::ExitBusyMs);
        _store.Checkpoint();
        if (SettingsStore::Current() == &_store) SettingsStore::SetCurrent(_previous);
    }
    const char* SubsystemName() const override { return "Settings"; }
    // Once a frame, after drawing: changes the disk refused are tried again (rate-limited).
    void Present() override { _store.RetryPending(); }
    void Dump(nlohmann::json& root) override {
        nlohmann::json values = nlohmann::json::object();
        for (auto& [key, value] : _store.All()) values[key] = value;
        root["settings"] = std::move(values);
        // Recordings by size (only when there are any, so a store without them dumps as before).
        nlohmann::json blobs = nlohmann::json::object();
        for (auto& [key, size] : _store.BlobSizes()) blobs[key] = size;
        if (!blobs.empty()) root["settingsBlobs"] = std::move(blobs);
    }

private:
    SettingsStore* _previous;
    SettingsStore _store;
};

}  // namespace

std::int32_t Settings::GetInt(std::string_view key, std::int32_t missing) {
    return Store().Get(key, missing);
}
void Settings::SetInt(std::string_view key, std::int32_t value) { Store().Set(key, value); }
bool Settings::HasKey(std::string_view key) { return Store().Has(key); }
void Settings::DeleteKey(std::string_view key) { Store().Delete(key); }
void Settings::Save() { Store().Checkpoint(); }
std::vector<std::pair<std::string, std::int32_t>> Settings::All() { return Store().All(); }
std::string Settings::StorePath() { return Store().Path(); }
const std::vector<std::uint8_t>* Settings::GetBlob(std::string_view key) { return Store().GetBlob(key); }
void Settings::SetBlob(std::string_view key, std::span<const std::uint8_t> data) {
    Store().SetBlob(key, data.data(), data.size());
}
void Settings::DeleteBlob(std::string_view key) { Store().DeleteBlob(key); }
Settings::Batch::Batch() { Store().BeginBatch(); }
Settings::Batch::~Batch() { Store().EndBatch(); }

}  // namespace engine

SNOWBOUND_BACKEND(Settings, engine::BackendOrder::Settings,
                  [](engine::Runtime& r) { return std::make_unique<engine::SettingsBackend>(r); });

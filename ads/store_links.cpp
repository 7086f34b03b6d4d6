/*
 * Builds market links from configured identifiers and opens them; an empty string carries a
 * rejected identifier through to Open, which logs a warning instead.
 */
#include "ads/store_links.h"

#include "engine/device.h"
#include "engine/log.h"
#include "engine/project.h"

namespace game {

std::string StoreLinks::MarketLink(std::string_view id) {
    // Without this test an empty id would pass the loop below and give a link ending in "id=".
    if (id.empty()) return {};
    for (char c : id) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
        // One bad character rejects the whole id: "a&b" returns an empty string.
        if (!ok) return {};
    }
    return "market://details?id=" + std::string(id);
}

std::string StoreLinks::RatingLink() { return MarketLink(engine::Project::ConfigString("storeAppId")); }

std::string StoreLinks::AdFreeLink() { return MarketLink(engine::Project::ConfigString("adFreeStoreAppId")); }

void StoreLinks::Open(const std::string& link) {
    if (link.empty()) {
        engine::Log::Warning("store link not opened: the store identifier in project.json config is missing or malformed");
        return;
    }
    engine::Device::OpenUrl(link);
}

}  // namespace game

// Store links: "market://details?id=" followed by a store application identifier from the
// project's configuration. Nothing a player types reaches a link.
#pragma once

#include <string>
#include <string_view>

namespace game {

class StoreLinks {
public:
    // The rating link of this edition ("storeAppId") and the ad-free edition's ("adFreeStoreAppId").
    static std::string RatingLink();
    static std::string AdFreeLink();
    // "market://details?id=" + id; empty when the id is not a store identifier (letters, digits,
    // '.' and '_'), so a broken configuration cannot turn into another kind of link.
    static std::string MarketLink(std::string_view applicationId);
    // Opens the link with the system's link handler (no shell); an empty link is not opened.
    static void Open(const std::string& link);
};

}  // namespace game

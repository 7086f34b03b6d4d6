// The advert service. The real one is an outside platform component; this stand-in offers the
// same operations: initialise, readiness per placement ("video", "rewardedVideo"), placement
// content, show with or without a finish callback, and showing flags. A shown advert is a
// full-screen card over the game (a countdown and a close control) that holds the game's input.
//
// --adverts picks the behaviour: simulated (default), off (never initialises), fail (every show
// fails), never-ready (initialises, no placement is ever ready). Nothing is ready while the
// network is unreachable. Timing is on real time: the game may be frozen behind the card.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class ShowResult { Failed = 0, Skipped = 1, Finished = 2 };

using ShowFinished = std::function<void(ShowResult)>;

// What a placement serves. Owned by the service; valid for the whole launch.
class PlacementContent {
public:
    enum class Kind { ShowAdvert, Other };

    const std::string& PlacementId() const { return _placementId; }
    Kind GetKind() const { return _kind; }
    // Content that shows an advert (the only kind the game uses).
    bool IsShowAdvert() const { return _kind == Kind::ShowAdvert; }
    // Rewarded content cannot be skipped for a reward: closing early gives Skipped.
    bool IsRewarded() const { return _rewarded; }
    // Seconds the advert runs before it counts as watched.
    float Length() const { return _length; }
    // This content is on screen now.
    bool Showing() const { return _showing; }

    PlacementContent(std::string placementId, Kind kind, bool rewarded, float length)
        : _placementId(std::move(placementId)), _kind(kind), _rewarded(rewarded), _length(length) {}

private:
    friend class AdvertService;
    std::string _placementId;
    Kind _kind;
    bool _rewarded;
    float _length;
    bool _showing = false;
};

class Advertisement {
public:
    static constexpr std::string_view InterstitialPlacement = "video";
    static constexpr std::string_view RewardedPlacement = "rewardedVideo";

    // Starts the service; it completes a short while later (real time). Calling it again is
    // harmless.
    static void Initialize(std::string_view gameId, bool testMode);
    static bool IsInitialized();
    // An advert for the placement can be shown now.
    static bool IsReady(std::string_view placementId);
    // The placement's content, or nullptr for an unknown placement or before initialisation.
    static PlacementContent* GetPlacementContent(std::string_view placementId);
    // Shows the content full screen; `finished` runs exactly once, on the main thread, when it
    // closes: Finished (watched to the end), Skipped (closed early) or Failed (not shown).
    static void Show(PlacementContent& content, ShowFinished finished);
    static void Show(PlacementContent& content);
    // Some advert is on screen.
    static bool IsShowing();
};

}  // namespace engine

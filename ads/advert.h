// The game's one wrapper around the advert service: initialises it, waits for a placement to be
// ready, shows it and hands the outcome to the requester. Swallows the first request of a launch
// (while the launch-wide first-game flag is set) and can be switched off as a whole.
//
// A rewarded request always gets its answer: one that the off switch (or the first-advert skip)
// swallows finishes with Failed at once, and one not shown within RewardedWaitSeconds of real
// time (a placement that never becomes ready) finishes with Failed then. The continue of a
// crashed sled run waits on that answer. Interstitials are never answered on those paths.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/adverts.h"
#include "engine/component.h"
#include "engine/routine.h"

namespace game {

class Advert : public engine::Component {
    SNOWBOUND_COMPONENT(Advert, engine::Component)
public:
    // Real seconds a rewarded request may wait for its placement before it fails.
    static constexpr float RewardedWaitSeconds = 10;

    // The rewarded advert (isReward) or the interstitial. Returns at once; the callback, if any,
    // runs when the advert closes (or at once with Failed when the service is not initialised).
    void ShowAdvert(bool isReward, engine::ShowFinished callback = {});
    // The content handed to the service is on screen now.
    bool IsAdvertShown() const;

    bool EnableAdverts() const { return _enableAdverts; }
    void SetEnableAdverts(bool enable) { _enableAdverts = enable; }
    void SetSkipFirstAdvert(bool skip) { _skipFirstAdvert = skip; }

protected:
    void Awake() override;
    void OnDestroy() override;

    std::string _iosGameID;
    std::string _androidGameID;
    std::string _placementID = "video";
    std::string _rewardPlacementID = "rewardedVideo";
    bool _testMode = false;
    bool _skipFirstAdvert = true;
    engine::ShowFinished _callback;
    engine::PlacementContent* _currentAd = nullptr;
    bool _enableAdverts = false;

private:
    engine::Routine ShowAdWhenReady(std::string placementId);
    // Ends a rewarded request that is still waiting after RewardedWaitSeconds with Failed.
    engine::Routine RewardedDeadline(std::uint64_t request);
    void AfterShowAd(engine::ShowResult result);

    // The rewarded request still waiting for its placement (0: none) and its polling routine.
    std::uint64_t _rewardedWaiting = 0;
    std::uint64_t _lastRequest = 0;
    engine::RoutineId _rewardedPoll;

    // The service may report the end of an advert after this component has gone with its scene;
    // its finish callback holds only a weak reference.
    std::shared_ptr<Advert*> _self;
};

}  // namespace game

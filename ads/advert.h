// The game's one wrapper around the advert service: initialises it, waits for a placement to be
// ready, shows it and hands the outcome to the requester. Swallows the first request of a launch
// (while the launch-wide first-game flag is set) and can be switched off as a whole.
#pragma once

#include <memory>
#include <string>

#include "engine/adverts.h"
#include "engine/component.h"
#include "engine/routine.h"

namespace game {

class Advert : public engine::Component {
    SNOWBOUND_COMPONENT(Advert, engine::Component)
public:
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
    void AfterShowAd(engine::ShowResult result);

    // The service may report the end of an advert after this component has gone with its scene;
    // its finish callback holds only a weak reference.
    std::shared_ptr<Advert*> _self;
};

}  // namespace game

#include "ads/advert.h"

#include "core/first_open.h"
#include "engine/registry.h"
#include "engine/scene_memory.h"

namespace game {

SNOWBOUND_REGISTER(Advert) {
    SNOWBOUND_FIELD(_iosGameID);
    SNOWBOUND_FIELD(_androidGameID);
    SNOWBOUND_FIELD(_placementID);
    SNOWBOUND_FIELD(_rewardPlacementID);
    SNOWBOUND_FIELD(_testMode);
    SNOWBOUND_FIELD(_skipFirstAdvert);
    SNOWBOUND_FIELD(_enableAdverts);
}

void Advert::Awake() {
    _self = std::make_shared<Advert*>(this);
    // Whatever _enableAdverts says: the service is started for this game on every scene load.
    engine::Advertisement::Initialize(_androidGameID, _testMode);
}

void Advert::OnDestroy() { _self.reset(); }

void Advert::ShowAdvert(bool isReward, engine::ShowFinished callback) {
    // A swallowed rewarded request still answers: its requester (the continue of a crashed run)
    // waits for the callback and would otherwise wait for good.
    const bool answerSwallowed = isReward && callback;
    if (_skipFirstAdvert && FirstOpen::control && FirstOpen::control->_firstGame) {
        FirstOpen::control->_firstGame = false;
        if (answerSwallowed) callback(engine::ShowResult::Failed);
        return;
    }
    if (!_enableAdverts) {
        if (answerSwallowed) callback(engine::ShowResult::Failed);
        return;
    }
    const std::string& placement = isReward ? _rewardPlacementID : _placementID;
    if (!engine::Advertisement::IsInitialized()) {
        if (callback) callback(engine::ShowResult::Failed);
        return;
    }
    _callback = std::move(callback);
    // The polling routine's frame and its copy of the placement id come from scene memory.
    engine::ScopedSceneMemory sceneMemory;
    engine::RoutineId poll = StartRoutine(ShowAdWhenReady(placement));
    if (isReward && _callback) {
        _rewardedWaiting = ++_lastRequest;
        _rewardedPoll = poll;
        StartRoutine(RewardedDeadline(_rewardedWaiting));
    }
}

engine::Routine Advert::ShowAdWhenReady(std::string placementId) {
    while (!engine::Advertisement::IsReady(placementId)) co_await engine::WaitSeconds{0.25f};
    engine::PlacementContent* content = engine::Advertisement::GetPlacementContent(placementId);
    if (!content || !content->IsShowAdvert()) co_return;
    _currentAd = content;
    // The slot is read now, not at the request: a later request may have replaced it.
    if (_callback) {
        // The callback goes with this show, and the service answers every show.
        _rewardedWaiting = 0;
        std::weak_ptr<Advert*> self = _self;
        engine::Advertisement::Show(*content, [self](engine::ShowResult result) {
            if (auto alive = self.lock()) (*alive)->AfterShowAd(result);
        });
    } else {
        engine::Advertisement::Show(*content);
    }
}

engine::Routine Advert::RewardedDeadline(std::uint64_t request) {
    // Real time: the wait must end even while game time is frozen.
    co_await engine::WaitRealSeconds{RewardedWaitSeconds};
    if (_rewardedWaiting != request) co_return;  // shown, or replaced by a later request
    _rewardedWaiting = 0;
    StopRoutine(_rewardedPoll);
    engine::ShowFinished callback = std::move(_callback);
    _callback = nullptr;
    if (callback) callback(engine::ShowResult::Failed);
}

void Advert::AfterShowAd(engine::ShowResult result) {
    // The slot is emptied before the requester runs (not after, as the plain order would have
    // it): a request made from inside the callback then keeps its own callback instead of having
    // it cleared.
    engine::ShowFinished callback = std::move(_callback);
    _callback = nullptr;
    _currentAd = nullptr;
    if (callback) callback(result);
}

bool Advert::IsAdvertShown() const { return _currentAd && _currentAd->Showing(); }

}  // namespace game

#include "sled/sled_input_base.h"

#include "ads/advert.h"
#include "ads/rate_my_app.h"
#include "core/first_open.h"
#include "engine/log.h"
#include "engine/registry.h"
#include "sled/sled.h"
#include "sled/sled_title.h"
#include "sled/ui_sled.h"

namespace game {

SNOWBOUND_REGISTER(SledInputBase) {
    SNOWBOUND_FIELD(_advert, engine::Required);
    SNOWBOUND_FIELD(_rateMyApp, engine::Required);
}

namespace {
// True from the start of a launch until the first sled ride (or a skipped advert) clears it. A
// launch without the launch-wide flags object has no first game.
bool FirstGame() { return FirstOpen::control && FirstOpen::control->_firstGame; }
}  // namespace

void SledInputBase::Awake() {
    _sled = GetComponent<Sled>();
    _uiSled = GetComponent<UISled>();
    // A sled scene loaded again in the same launch removes its own rating prompt (the launch's
    // first one survives and answers for this scene's dialog): follow the survivor, so the
    // reference never names a removed component.
    if (RateMyApp* instance = RateMyApp::Instance()) _rateMyApp = instance;
    if (!_sled || !_uiSled)
        engine::Log::Error(Object().Path() + ": the sled input needs a Sled and a UISled on its object");
}

void SledInputBase::Start() {
    if (FirstGame() || !_sled || !_uiSled) return;
    _uiSled->_title->Object().SetActive(false);
    _sled->StartMoving();
}

bool SledInputBase::RatingPromptShown() const {
    // The survivor, once there is one (this scene's prompt may have become it after our Awake).
    if (RateMyApp* instance = RateMyApp::Instance()) return instance->IsRateMyModalShown();
    return _rateMyApp->IsRateMyModalShown();
}

void SledInputBase::SteerToward(bool left) {
    // Only a riding rider steers: the title, the offer and a dead rider ignore the side keys.
    if (!_sled || !_sled->HasStartedMoving() || _sled->IsRagdollUsed()) return;
    if (_sled->turnLeft() == left) return;  // already heading that way
    ButtonPressed();
}

void SledInputBase::ButtonPressed() {
    if (!_sled || !_uiSled) return;
    if (_advert->IsAdvertShown() || RatingPromptShown()) return;
    if (_sled->IsRagdollUsed() && _sled->CanContinue() && _sled->IsCountingDown()) {
        _uiSled->HideTapScreenToContinue();
        _uiSled->SetShowTapScreenToStart(true);
        return;
    }
    if (_sled->HasStartedMoving()) {
        if (_sled->EnableControl()) _sled->Turn();
        return;
    }
    if (FirstGame()) {
        _uiSled->StartFadeOutTitle();
        FirstOpen::control->_firstGame = false;
    }
}

}  // namespace game

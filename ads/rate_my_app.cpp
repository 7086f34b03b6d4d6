#include "ads/rate_my_app.h"

#include "ads/store_links.h"
#include "core/save_prefs.h"
#include "engine/scene.h"

namespace game {

RateMyApp* RateMyApp::_instance = nullptr;

engine::SceneObject* RateMyApp::Modal() const { return _modalId ? engine::Objects::FindById(_modalId) : nullptr; }

void RateMyApp::Awake() {
    if (_modal) _modalId = _modal->InstanceId();
    if (_instance && _instance != this) {
        // This scene's dialog is the one to answer for from now on, unless it sits under this
        // object and goes with it: then the survivor keeps answering for its own.
        if (_modal && !_modal->GetTransform().IsChildOf(GetTransform())) {
            _instance->_modalId = _modalId;
            _instance->_modal = _modal;  // what the dump shows: the live dialog
        }
        engine::Objects::Destroy(Object());
        return;
    }
    if (!_sledGame) return;
    IncrementNumGamesOpened();
    CheckRate();
    _instance = this;
    engine::Objects::DontDestroyOnLoad(Object());
}

void RateMyApp::OnDestroy() {
    // Only when the launch itself ends (the counting instance is never removed during play).
    if (_instance == this) _instance = nullptr;
}

void RateMyApp::IncrementNumGamesOpened() { SavePrefs::CountGameOpened(); }

void RateMyApp::CheckRate() {
    int threshold = _noGamesOpenedNeededToAsk;
    if (threshold < 1) threshold = 1;  // a threshold of 0 would divide by zero
    int n = SavePrefs::NumGamesOpened();
    if (n % threshold == 0 && !SavePrefs::FinishedAskingRateApp()) ShowModalRateMyApp(true);
}

bool RateMyApp::IsRateMyModalShown() const {
    engine::SceneObject* modal = Modal();
    return modal && modal->ActiveInHierarchy();
}

void RateMyApp::ShowModalRateMyApp(bool show) {
    if (engine::SceneObject* modal = Modal()) modal->SetActive(show);
}

void RateMyApp::GoRateMyApp() {
    StoreLinks::Open(StoreLinks::RatingLink());
    ShowModalRateMyApp(false);
    SavePrefs::SetFinishedAskingRateApp(true);
}

void RateMyApp::WontRate() { ShowModalRateMyApp(false); }

void AddFreeGame::OpenAddFreeSantaGame() { StoreLinks::Open(StoreLinks::AdFreeLink()); }

SNOWBOUND_REGISTER(RateMyApp) {
    SNOWBOUND_FIELD(_noGamesOpenedNeededToAsk);
    SNOWBOUND_FIELD(_modal);
    SNOWBOUND_FIELD(_sledGame);
    t.Method("GoRateMyApp", &RateMyApp::GoRateMyApp);
    t.Method("WontRate", &RateMyApp::WontRate);
    t.Method("CheckRate", &RateMyApp::CheckRate);
    t.Statics([] { return engine::Json{{"_instance", engine::PathOrNull(_instance)}}; });
}

SNOWBOUND_REGISTER(AddFreeGame) { t.Method("OpenAddFreeSantaGame", &AddFreeGame::OpenAddFreeSantaGame); }

}  // namespace game

#include "shell/pause_menu.h"

#include "engine/adverts.h"
#include "engine/input.h"
#include "engine/registry.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "shell/game.h"

namespace game {

void PauseMenu::Awake() {
    SetRunsWhilePaused(true);
    if (_overlay) _overlay->SetActive(false);
}

void PauseMenu::Start() {
    // The scene flow, looked up once (by id: it could go before this object does).
    if (engine::SceneObject* flow = engine::Objects::FindWithTag("GameTag")) _flowId = flow->InstanceId();
}

void PauseMenu::OnDestroy() {
    // A pause never outlives its scene (loading one ends it as well).
    if (engine::Time::Paused()) engine::Time::SetPaused(false);
}

bool PauseMenu::CanPause() const {
    if (engine::Time::Paused() || engine::Advertisement::IsShowing()) return false;
    if (engine::SceneManager::IsLoadPending()) return false;
    // Not while the scene is being left (a pause would hold the exit animation).
    engine::SceneObject* flow = _flowId ? engine::Objects::FindById(_flowId) : nullptr;
    if (Game* game = flow ? flow->GetComponent<Game>() : nullptr; game && game->Leaving()) return false;
    for (engine::SceneObject* o : _noPauseWhileActive)
        if (o && o->ActiveInHierarchy()) return false;
    return true;
}

void PauseMenu::Update() {
    if (engine::Input::FocusLost()) _focusPending = true;
    if (engine::Input::FocusGained()) _focusPending = false;
    if (engine::Time::Paused()) {
        // The back key and P resume one frame later, so the frame that sees the key does not
        // also run the play scene's own back key (which would leave for the menu).
        if (_resumePending) {
            _resumePending = false;
            Resume();
            return;
        }
        if (engine::Input::BackKeyDown() || engine::Input::ActionDown(engine::Action::Pause)) _resumePending = true;
        return;
    }
    _resumePending = false;
    // A pad unplugged mid-game pauses as a lost window focus does.
    if (_focusPending || engine::Input::ActionDown(engine::Action::Pause) || engine::Input::PadRemoved()) Pause();
    ShowControl();
}

void PauseMenu::ShowControl() {
    if (!_pauseControl) return;
    bool show = CanPause();
    for (engine::SceneObject* o : _noControlWhileActive)
        if (o && o->ActiveInHierarchy()) show = false;
    if (_pauseControl->ActiveSelf() != show) _pauseControl->SetActive(show);
}

void PauseMenu::Pause() {
    if (!CanPause()) return;
    _focusPending = false;
    _resumePending = false;
    engine::Time::SetPaused(true);
    if (_overlay) _overlay->SetActive(true);
    if (_pauseControl) _pauseControl->SetActive(false);
}

void PauseMenu::Resume() {
    if (!engine::Time::Paused()) return;
    engine::Time::SetPaused(false);
    if (_overlay) _overlay->SetActive(false);
    ShowControl();
}

void PauseMenu::GoToMenu() {
    Resume();
    engine::SceneObject* tagged = engine::Objects::FindWithTag("GameTag");
    if (Game* g = tagged ? tagged->GetComponent<Game>() : nullptr) g->SetScene(_menuScene);
    else engine::SceneManager::LoadScene(_menuScene);
}

SNOWBOUND_REGISTER(PauseMenu) {
    SNOWBOUND_FIELD(_overlay, engine::Required);
    SNOWBOUND_FIELD(_pauseControl);
    SNOWBOUND_FIELD(_noPauseWhileActive);
    SNOWBOUND_FIELD(_noControlWhileActive);
    SNOWBOUND_FIELD(_menuScene);
    t.Rule("_menuScene", [](const PauseMenu& m) {
        const int count = engine::SceneManager::SceneCountInBuild();
        if (m._menuScene >= 0 && m._menuScene < count) return std::string();
        return "no scene " + std::to_string(m._menuScene) + " in the build order (0 to " + std::to_string(count - 1) + ")";
    });
    t.Method("Pause", &PauseMenu::Pause);
    t.Method("Resume", &PauseMenu::Resume);
    t.Method("GoToMenu", &PauseMenu::GoToMenu);
}

}  // namespace game

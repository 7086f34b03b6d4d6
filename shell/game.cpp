/*
 * Drives a scene's animator through its flags. Awake raises an opening flag; SetScene stores the
 * target and raises Exit, and the load itself comes later, when LoadScene or
 * Transition::TriggerStart reads the stored index.
 */
#include "shell/game.h"

#include "core/first_open.h"
#include "engine/adverts.h"
#include "engine/device.h"
#include "engine/scene.h"
#include "engine/time.h"

namespace game {

void Game::Awake() {
    engine::Device::SetTargetFrameRate(60);
    if (!_animator) return;
    FirstOpen* flags = FirstOpen::control;
    if (flags && flags->_firstOpen) {
        _animator->SetBool("FirstOpen", true);
        // Cleared on first use, so the next Game to wake takes the ordinary opening.
        flags->_firstOpen = false;
    } else {
        _animator->SetBool("Open", true);
    }
}

void Game::SetScene(int _scene) {
    // Refused before the target is stored, so an earlier choice stays intact.
    if (engine::Advertisement::IsShowing()) return;
    _sceneToLoad = _scene;
    engine::Time::SetTimeScale(1);
    if (_animator) _animator->SetBool("Exit", true);
}

bool Game::Opened() const {
    // Without an animator there is no opening to wait for, and the scene counts as open at once.
    return !_animator || _animator->GetCurrentAnimatorStateInfo().IsName("Idle");
}

bool Game::Leaving() const { return _animator && _animator->GetBool("Exit"); }

void Game::LoadScene() { engine::SceneManager::LoadScene(_sceneToLoad); }

void Game::LoadMenu() {
    if (engine::Advertisement::IsShowing()) return;
    engine::Time::SetTimeScale(1);
    engine::SceneManager::LoadScene("menu");
}

void Transition::TriggerStart() {
    if (_game) engine::SceneManager::LoadScene(_game->SceneToLoad());
}

SNOWBOUND_REGISTER(Game) {
    SNOWBOUND_FIELD(_animator, engine::Required);
    SNOWBOUND_FIELD(_sceneToLoad);
    t.Method("SetScene", &Game::SetScene);
    t.Method("LoadScene", &Game::LoadScene);
    t.Method("LoadMenu", &Game::LoadMenu);
}

SNOWBOUND_REGISTER(Transition) {
    SNOWBOUND_FIELD(_game, engine::Required);
    t.Method("TriggerStart", &Transition::TriggerStart);
}

}  // namespace game

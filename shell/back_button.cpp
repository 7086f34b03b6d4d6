/*
 * Keeps one back-key object alive across scene loads and turns a press into a return or a quit. A
 * copy that counts two or more BackButton objects at its start destroys itself.
 */
#include "shell/back_button.h"

#include <vector>

#include "engine/device.h"
#include "engine/input.h"
#include "engine/scene.h"
#include "shell/game.h"

namespace game {

void BackButton::Start() {
    engine::Objects::DontDestroyOnLoad(Object());
    std::vector<BackButton*> all;
    engine::Objects::FindObjectsOfType(all);
    if (all.size() >= 2) {
        _removing = true;
        engine::Objects::Destroy(Object());
    }
}

void BackButton::Update() {
    if (_removing || !engine::Input::BackKeyDown()) return;
    // Build index 0 is the start scene. Elsewhere a press does nothing when no object tagged
    // GameTag carries a Game.
    if (engine::SceneManager::ActiveSceneIndex() != 0) {
        engine::SceneObject* tagged = engine::Objects::FindWithTag("GameTag");
        if (Game* g = tagged ? tagged->GetComponent<Game>() : nullptr) g->SetScene(0);
    } else {
        engine::Device::Quit();
    }
}

void BackButton::ExitApplication() { engine::Device::Quit(); }

SNOWBOUND_REGISTER(BackButton) { t.Method("ExitApplication", &BackButton::ExitApplication); }

}  // namespace game

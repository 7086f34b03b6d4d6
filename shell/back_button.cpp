/*
 * Turns a back key press into a single action, tried in order through early returns. Panels take
 * their rank from a shared counter stamped when they are enabled, so BackButton needs no list of
 * them.
 */
#include "shell/back_button.h"

#include <vector>

#include "engine/device.h"
#include "engine/input.h"
#include "engine/registry.h"
#include "engine/scene.h"
#include "shell/game.h"

namespace game {

void BackButton::Start() {
    engine::Objects::DontDestroyOnLoad(Object());
    std::vector<BackButton*> all;
    engine::Objects::FindObjectsOfType(all);
    // The object kept from an earlier scene is found too, so a scene that brings its own copy
    // counts 2 and the newcomer removes itself.
    if (all.size() >= 2) {
        _removing = true;
        engine::Objects::Destroy(Object());
    }
}

void BackButton::Update() {
    if (_removing || !engine::Input::BackKeyDown()) return;
    if (BackClosable::CloseTopmost()) return;
    if (engine::SceneManager::ActiveSceneIndex() != 0) {
        engine::SceneObject* tagged = engine::Objects::FindWithTag("GameTag");
        if (Game* g = tagged ? tagged->GetComponent<Game>() : nullptr) g->SetScene(0);
    } else {
        engine::Device::Quit();
    }
}

void BackButton::ExitApplication() { engine::Device::Quit(); }

// Stamps rise with each enabling, so a panel closed and reopened (1, then 3) ranks above one
// opened in between (2).
void BackClosable::OnEnable() {
    static std::uint64_t opened = 0;
    _openedOrder = ++opened;
}

bool BackClosable::CloseTopmost() {
    std::vector<BackClosable*> all;
    engine::Objects::FindObjectsOfType(all);
    BackClosable* top = nullptr;
    for (BackClosable* c : all)
        if (c->Object().ActiveInHierarchy() && c->_target && (!top || c->_openedOrder > top->_openedOrder)) top = c;
    if (!top) return false;
    top->_target->SendMessage(top->_method);
    return true;
}

SNOWBOUND_REGISTER(BackButton) { t.Method("ExitApplication", &BackButton::ExitApplication); }

SNOWBOUND_REGISTER(BackClosable) {
    SNOWBOUND_FIELD(_target, engine::Required);
    SNOWBOUND_FIELD(_method);
}

}  // namespace game

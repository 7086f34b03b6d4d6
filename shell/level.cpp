/*
 * Loads the level's scene by name, without an exit animation; a locked level ignores the call.
 */
#include "shell/level.h"

#include "engine/scene.h"

namespace game {

void Level::SelectLevel() {
    if (_unlocked) engine::SceneManager::LoadScene(_sceneToLoad);
}

SNOWBOUND_REGISTER(Level) {
    SNOWBOUND_FIELD(_unlocked);
    SNOWBOUND_FIELD(_sceneToLoad);
    t.Method("SelectLevel", &Level::SelectLevel);
}

}  // namespace game

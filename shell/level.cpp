#include "shell/level.h"

#include "engine/scene.h"

namespace game {

void Level::SelectLevel() {
    if (_unlocked) engine::SceneManager::LoadScene(_sceneToLoad);
}

SNOWBOUND_REGISTER(Level) {
    t.Field("_unlocked", &Level::_unlocked);
    t.Field("_sceneToLoad", &Level::_sceneToLoad);
    t.Method("SelectLevel", &Level::SelectLevel);
}

}  // namespace game

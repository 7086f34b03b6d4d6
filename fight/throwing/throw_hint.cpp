#include "fight/throwing/throw_hint.h"

#include "engine/registry.h"
#include "fight/throwing/player.h"

namespace game {

bool ThrowHint::_shown = false;

void ThrowHint::Start() {
    const bool show = !_shown && _hint && _player;
    if (_hint) _hint->SetActive(show);
    if (show) _shown = true;
    else SetEnabled(false);
}

void ThrowHint::Update() {
    // A throw starts the cooldown: the player has found out how it works.
    if (_player->canFire()) return;
    _hint->SetActive(false);
    SetEnabled(false);
}

SNOWBOUND_REGISTER(ThrowHint) {
    SNOWBOUND_FIELD(_hint, engine::Required);
    SNOWBOUND_FIELD(_player, engine::Required);
    t.Statics([] { return engine::Json{{"_shown", _shown}}; });
}

}  // namespace game

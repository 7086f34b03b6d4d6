#include "sled/sled_turn_hint.h"

#include "engine/registry.h"
#include "sled/sled.h"

namespace game {

bool SledTurnHint::_shown = false;

void SledTurnHint::Start() {
    if (_hint) _hint->SetActive(false);
    if (_shown || !_sled || !_hint) SetEnabled(false);
}

void SledTurnHint::Update() {
    if (!_riding) {
        if (!_sled->HasStartedMoving()) return;
        // The ride has begun: this launch's one lesson.
        _riding = true;
        _shown = true;
        _lastTurnLeft = _sled->turnLeft();
        _hint->SetActive(true);
    }
    if (!_sled->EnableControl() && _sled->IsRagdollUsed()) {
        Finish();
        return;
    }
    if (_sled->turnLeft() != _lastTurnLeft) {
        _lastTurnLeft = _sled->turnLeft();
        if (++_turns >= _turnsToLearn) {
            Finish();
            return;
        }
    }
    // A tap flips the heading: the hand taps on the side the rider would turn to.
    if (_hand) _hand->SetAnchoredPosition({_lastTurnLeft ? _handOffsetX : -_handOffsetX, _hand->AnchoredPosition().y});
}

void SledTurnHint::Finish() {
    _hint->SetActive(false);
    SetEnabled(false);
}

SNOWBOUND_REGISTER(SledTurnHint) {
    SNOWBOUND_FIELD(_sled, engine::Required);
    SNOWBOUND_FIELD(_hint, engine::Required);
    SNOWBOUND_FIELD(_hand);
    SNOWBOUND_FIELD(_handOffsetX);
    SNOWBOUND_FIELD(_turnsToLearn);
    t.Statics([] { return engine::Json{{"_shown", _shown}}; });
}

}  // namespace game

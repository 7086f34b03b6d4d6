#include "core/first_open.h"

#include "engine/scene.h"

namespace game {

FirstOpen* FirstOpen::control = nullptr;

void FirstOpen::Awake() {
    if (!control) {
        engine::Objects::DontDestroyOnLoad(Object());
        control = this;
    } else if (control != this) {
        engine::Objects::Destroy(Object());
    }
}

// The survivor only goes with the runtime; forgetting it then keeps a later runtime (tests, a
// restarted host) from reading a freed object.
void FirstOpen::OnDestroy() {
    if (control == this) control = nullptr;
}

SNOWBOUND_REGISTER(FirstOpen) {
    t.Field("_firstOpen", &FirstOpen::_firstOpen);
    t.Field("_firstGame", &FirstOpen::_firstGame);
    t.Statics([] { return engine::Json{{"control", engine::PathOrNull(control)}}; });
}

}  // namespace game

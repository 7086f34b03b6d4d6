#include "core/first_open.h"

#include "engine/scene.h"

namespace game {

FirstOpen* FirstOpen::control = nullptr;

void FirstOpen::Awake() {
    // A runtime that ends destroys its objects with their moments, so `control` never outlives
    // the survivor (OnDestroy below): a restart in the same process finds it null.
    if (!control) {
        engine::Objects::DontDestroyOnLoad(Object());
        control = this;
    } else if (control != this) {
        engine::Objects::Destroy(Object());
    }
}

void FirstOpen::OnDestroy() {
    if (control == this) control = nullptr;
}

SNOWBOUND_REGISTER(FirstOpen) {
    SNOWBOUND_FIELD(_firstOpen);
    SNOWBOUND_FIELD(_firstGame);
    t.Statics([] { return engine::Json{{"control", engine::PathOrNull(control)}}; });
}

}  // namespace game

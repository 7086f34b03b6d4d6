#include "core/first_open.h"

#include <algorithm>
#include <vector>

#include "engine/scene.h"

namespace game {

FirstOpen* FirstOpen::control = nullptr;

// Whether the survivor still belongs to the running scene. A runtime that goes away frees its
// objects without destruction moments (tests and a restarted host make a new one in the same
// process), which would leave `control` pointing at nothing.
static bool IsLive(const FirstOpen* candidate) {
    std::vector<FirstOpen*> all;
    engine::Objects::FindObjectsOfType(all, true);
    return std::find(all.begin(), all.end(), candidate) != all.end();
}

void FirstOpen::Awake() {
    if (control == this || (control && !IsLive(control))) control = nullptr;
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
    t.Field("_firstOpen", &FirstOpen::_firstOpen);
    t.Field("_firstGame", &FirstOpen::_firstGame);
    t.Statics([] { return engine::Json{{"control", engine::PathOrNull(control)}}; });
}

}  // namespace game

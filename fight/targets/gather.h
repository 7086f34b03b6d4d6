// Components of an object and of its active descendants, gathered at creation. The engine runs a
// root's creation before its children are switched on, so the active flags are read per object
// (ActiveSelf) rather than through GetComponentsInChildren.
#pragma once

#include <vector>

#include "engine/component.h"

namespace game {

template <class T>
void GatherInActiveChildren(const engine::SceneObject& object, std::vector<T*>& out) {
    object.GetComponents(out);
    for (engine::Transform* child : object.GetTransform().Children())
        if (child->Object().ActiveSelf()) GatherInActiveChildren(child->Object(), out);
}

}  // namespace game

/*
 * Keeps one program-wide list of live targets, built on first use, and tells whether an object
 * belongs to a target. The second answer does not use the list: it climbs the parents and checks
 * component types.
 */
#include "fight/shared/target_registry.h"

#include <algorithm>

#include "engine/component.h"
#include "engine/registry.h"
#include "engine/scene_object.h"

namespace game {

std::vector<PlayerTargetBase*>& PlayerTargetContainer::List() {
    static std::vector<PlayerTargetBase*> list = [] {
        std::vector<PlayerTargetBase*> l;
        l.reserve(kRoom);
        return l;
    }();
    return list;
}

void PlayerTargetContainer::Add(PlayerTargetBase* playerTarget) {
    auto& list = List();
    if (std::find(list.begin(), list.end(), playerTarget) == list.end()) list.push_back(playerTarget);
}

void PlayerTargetContainer::Remove(PlayerTargetBase* playerTarget) {
    auto& list = List();
    auto it = std::find(list.begin(), list.end(), playerTarget);
    // Removing an absent target does nothing, so a target may still sign off after ClearElfList.
    if (it != list.end()) list.erase(it);
}

void PlayerTargetContainer::ClearElfList() { List().clear(); }

bool IsPartOfTarget(const engine::SceneObject& object) {
    // The type by its registered name (as files name it), so this folder includes no target.
    static const engine::ComponentType* const target = engine::Registry::Find("PlayerTargetBase");
    // The lookup runs once, on the first call; the type must be registered by then, or the answer
    // stays false for good.
    if (!target) return false;
    for (const engine::Transform* t = &object.GetTransform(); t; t = t->Parent())
        for (const engine::Component* c : t->Object().Components())
            if (c->Type().IsA(*target)) return true;
    return false;
}

}  // namespace game

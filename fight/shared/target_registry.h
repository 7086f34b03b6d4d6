// The live targets of a snowball fight, shared by the targets (which register while alive) and
// the throwing side (Santa empties it when a fight starts; the fireball fells what is in it). It
// holds pointers only, so it needs no more of a target than its name.
#pragma once

#include <cstddef>
#include <vector>

namespace engine {
class SceneObject;
}

namespace game {

class PlayerTargetBase;

// The live targets, in order of registration, each at most once.
class PlayerTargetContainer {
public:
    // Room for a full scene's targets, reserved up front by the list and by whoever copies it, so
    // registering or copying allocates nothing in play.
    static constexpr std::size_t kRoom = 64;
    static void Add(PlayerTargetBase* playerTarget);
    static void Remove(PlayerTargetBase* playerTarget);
    static void ClearElfList();
    // The list itself, not a copy: callers that act on several targets copy it first.
    static std::vector<PlayerTargetBase*>& List();
};

// Whether `object` or one of its parents carries a PlayerTargetBase (of any kind, live, parked
// or inactive), as GetComponentInParent<PlayerTargetBase>(true) tells.
bool IsPartOfTarget(const engine::SceneObject& object);

}  // namespace game

// State behaviours by name: the types game code registers, made when a controller's state names
// one.
#include <string>
#include <utility>
#include <vector>

#include "engine/animation.h"

namespace engine {

namespace {
// The function-local static is built on the first call, so Register works even when it runs from
// another file's static initialiser.
std::vector<std::pair<std::string, StateMachineBehaviour::Factory>>& BehaviourTypes() {
    static std::vector<std::pair<std::string, StateMachineBehaviour::Factory>> types;
    return types;
}
}  // namespace

// A name registered again gets its factory replaced in place, so names stay unique. The constant
// true lets a call initialise a static variable.
bool StateMachineBehaviour::Register(const char* name, Factory factory) {
    for (auto& [n, f] : BehaviourTypes())
        if (n == name) {
            f = factory;
            return true;
        }
    BehaviourTypes().emplace_back(name, factory);
    return true;
}

bool StateMachineBehaviour::IsRegistered(std::string_view name) {
    for (const auto& [n, f] : BehaviourTypes())
        if (n == name) return true;
    return false;
}

// Runs the factory on a match; an unregistered name gives null.
std::unique_ptr<StateMachineBehaviour> StateMachineBehaviour::Create(std::string_view name) {
    for (const auto& [n, f] : BehaviourTypes())
        if (n == name) return f();
    return nullptr;
}

}  // namespace engine

// The animation backend: advances every live animator in the animation stage, on game or real
// time per its update mode (headless too), and adds animator states to --dump.
#include "engine/animation.h"
#include "engine/runtime.h"
#include "engine/time.h"

namespace engine {

namespace {

class AnimationSystem : public Subsystem {
public:
    explicit AnimationSystem(Runtime&) { _scratch.reserve(2048); }
    const char* SubsystemName() const override { return "animation"; }

    void Animate() override {
        // A callback may enable or disable animators: walk a copy, skip those switched off.
        _scratch.assign(Animator::Live().begin(), Animator::Live().end());
        // Paused, every animator holds (score markers and panels too: they are the game's flow).
        float game = Time::DeltaTime(), real = Time::Paused() ? 0.0f : Time::UnscaledDeltaTime();
        for (Animator* a : _scratch) {
            if (!a->IsActiveAndEnabled() || a->Object().IsDestroyed()) continue;
            a->Advance(a->UpdateMode() == AnimatorUpdateMode::UnscaledTime ? real : game);
        }
    }

    void Dump(nlohmann::json& root) override {
        nlohmann::json list = nlohmann::json::array();
        for (Animator* a : Animator::Live()) list.push_back(a->DumpState());
        root["animators"] = std::move(list);
    }

private:
    std::vector<Animator*> _scratch;
};

}  // namespace

SNOWBOUND_BACKEND(Animation, BackendOrder::Animation, [](Runtime& r) { return std::make_unique<AnimationSystem>(r); })

}  // namespace engine

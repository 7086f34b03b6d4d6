/*
 * Runs the life of a burst on top of the object pool: Awake gathers the particle systems, Start
 * plays them and schedules Recycle, and Recycle parks the object and empties the systems. A copy
 * reused by the pool is sent "Start" again, so its timer begins anew. The container keeps its own
 * list beside the pool's: parking leaves an effect in it, while OnDestroy and Clear take it out.
 */
#include "core/particle_effect.h"

#include <algorithm>

#include "engine/scene_memory.h"

namespace game {

void ParticleEffect::Awake() {
    _particleSystemList.clear();
    Object().GetComponentsInChildren(_particleSystemList);
}

void ParticleEffect::Start() {
    // A reuse gets its full time: an older pending call must not cut the new life short.
    CancelInvoke("Recycle");
    // The name is registered in the base class with a pointer to a virtual method, so the delayed
    // call reaches the override here, cleanup included.
    Invoke("Recycle", _destroyTimer);
    PlayParticleSystem();
}

// Both the pool and the container hold raw pointers to this object, so both must drop it.
void ParticleEffect::OnDestroy() {
    RecycleObject::OnDestroy();
    ParticleEffectContainer::Remove(this);
}

void ParticleEffect::Recycle() {
    RecycleObject::Recycle();
    CleanUpParticleSystem();
}

void ParticleEffect::CleanUpParticleSystem() {
    for (engine::ParticleSystem* ps : _particleSystemList) {
        ps->Stop(true);
        ps->Clear(true);
    }
}

void ParticleEffect::PlayParticleSystem() {
    for (engine::ParticleSystem* ps : _particleSystemList) ps->Play(true);
}

void ParticleEffect::SetSlowMotionWhenSantaPowerUp(bool slowMotion) {
    for (engine::ParticleSystem* ps : _particleSystemList)
        ps->SetSimulationSpeed(slowMotion ? _slowMotionSpeed : 1.0f);
}

void ParticleEffect::SlowMotionWhenSantaPowerUp(ParticleEffect* particleEffect, bool slowMotion) {
    particleEffect->SetSlowMotionWhenSantaPowerUp(slowMotion);
}

std::vector<ParticleEffect*>& ParticleEffectContainer::Effects() {
    static std::vector<ParticleEffect*> effects;
    return effects;
}

// The pool hands out the same copy many times, so one listed in an earlier life is not added
// again.
void ParticleEffectContainer::AddParticleEffect(ParticleEffect* ps) {
    auto& effects = Effects();
    engine::ScopedSceneMemory sceneMemory;  // the list grows with the effect pool
    if (std::find(effects.begin(), effects.end(), ps) == effects.end()) effects.push_back(ps);
}

void ParticleEffectContainer::Remove(ParticleEffect* ps) {
    auto& effects = Effects();
    // An effect that was never listed leaves the list as it is.
    effects.erase(std::remove(effects.begin(), effects.end(), ps), effects.end());
}

void ParticleEffectContainer::CreateAt(ParticleEffect* prefab, const engine::Vector3& position) {
    if (!prefab) return;
    ParticleEffect* effect = ObjectPool::Create(prefab);
    AddParticleEffect(effect);
    // A reused copy has already been activated and restarted at its old place when Create returns;
    // it moves only now.
    effect->GetTransform().SetPosition(position);
}

const std::vector<ParticleEffect*>& ParticleEffectContainer::List() { return Effects(); }

void ParticleEffectContainer::Clear() { Effects().clear(); }

SNOWBOUND_REGISTER(ParticleEffect) {
    SNOWBOUND_FIELD(_destroyTimer);
    SNOWBOUND_FIELD(_slowMotionSpeed);
    t.Statics([] {
        return engine::Json{
            {"ParticleEffectContainer._particleEffectList", ParticleEffectContainer::List().size()}};
    });
}
SNOWBOUND_REGISTER(SnowBallDestroyParticleEffect) {}
SNOWBOUND_REGISTER(FireballDestroyEffect) {}
SNOWBOUND_REGISTER(ElfDestroyParticleEffect) {}
SNOWBOUND_REGISTER(ReindeerDestroyParticleEffect) {}
SNOWBOUND_REGISTER(ExplosionParticleEffect) {}
SNOWBOUND_REGISTER(ShieldBreakParticleEffect) {}
SNOWBOUND_REGISTER(ShieldDestroyParticleEffect) {}

}  // namespace game

// Pooled particle bursts that retire themselves after a fixed time, their seven kinds, and the
// registry of every effect instance handed out.
#pragma once

#include <vector>

#include "core/object_pool.h"
#include "engine/math.h"
#include "engine/particles.h"

namespace game {

class ParticleEffect : public RecycleObject {
    SNOWBOUND_COMPONENT(ParticleEffect, RecycleObject)
public:
    // Parks the effect, then stops and empties every system so a reuse starts clean.
    void Recycle() override;
    // Simulation speed of every system: _slowMotionSpeed when slowMotion, else 1.
    void SetSlowMotionWhenSantaPowerUp(bool slowMotion);
    static void SlowMotionWhenSantaPowerUp(ParticleEffect* particleEffect, bool slowMotion);

    float DestroyTimer() const { return _destroyTimer; }
    const std::vector<engine::ParticleSystem*>& ParticleSystems() const { return _particleSystemList; }

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    friend class ParticleEffectContainer;
    void CleanUpParticleSystem();
    void PlayParticleSystem();

    float _destroyTimer = 3;
    std::vector<engine::ParticleSystem*> _particleSystemList;
    float _slowMotionSpeed = 0.1f;
};

// One kind per burst template; same fields and behaviour.
class SnowBallDestroyParticleEffect : public ParticleEffect {
    SNOWBOUND_COMPONENT(SnowBallDestroyParticleEffect, ParticleEffect)
};
class FireballDestroyEffect : public ParticleEffect {
    SNOWBOUND_COMPONENT(FireballDestroyEffect, ParticleEffect)
};
class ElfDestroyParticleEffect : public ParticleEffect {
    SNOWBOUND_COMPONENT(ElfDestroyParticleEffect, ParticleEffect)
};
class ReindeerDestroyParticleEffect : public ParticleEffect {
    SNOWBOUND_COMPONENT(ReindeerDestroyParticleEffect, ParticleEffect)
};
class ExplosionParticleEffect : public ParticleEffect {
    SNOWBOUND_COMPONENT(ExplosionParticleEffect, ParticleEffect)
};
class ShieldBreakParticleEffect : public ParticleEffect {
    SNOWBOUND_COMPONENT(ShieldBreakParticleEffect, ParticleEffect)
};
class ShieldDestroyParticleEffect : public ParticleEffect {
    SNOWBOUND_COMPONENT(ShieldDestroyParticleEffect, ParticleEffect)
};

// Every effect instance ever handed to AddParticleEffect, each once.
class ParticleEffectContainer {
public:
    // Call right after PoolObject of an effect, before placing it.
    static void AddParticleEffect(ParticleEffect* ps);
    // Every spawn of a burst: an effect of the template from the pool, registered, then placed.
    // No template: nothing.
    static void CreateAt(ParticleEffect* prefab, const engine::Vector3& position);
    static const std::vector<ParticleEffect*>& List();
    static void Clear();

private:
    friend class ParticleEffect;
    // A destroyed effect leaves the list, so its address can never stand for a later effect.
    static void Remove(ParticleEffect* ps);
    static std::vector<ParticleEffect*>& Effects();
};

}  // namespace game

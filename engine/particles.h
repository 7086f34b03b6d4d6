// Particle systems: bursts and continuous emission of camera-facing soft discs with a lifetime,
// start speed / size / colour ranges, gravity, a cone or sphere shape, and colour and size over
// their lifetime. Simulated on game time times the simulation speed, drawn in one batch each.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/bounds.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/registry.h"

namespace engine {

enum class ParticleShape : std::uint8_t { Cone, Sphere, Point };
std::span<const std::string_view> EnumNames(ParticleShape);

struct ParticleBurst {
    float time = 0;  // seconds after Play
    std::int32_t count = 10;
};

// In files: {"time": 0.1, "count": 20}.
template <>
struct FieldCodec<ParticleBurst> {
    static void Load(ParticleBurst& m, const Json& v, FieldReader& r, const std::string& p);
    static void Copy(ParticleBurst& d, const ParticleBurst& s, const CloneMap&) { d = s; }
    static Json Dump(const ParticleBurst& m) { return Json{{"time", m.time}, {"count", m.count}}; }
    static bool IsSet(const ParticleBurst&) { return true; }
};

class ParticleSystem : public Component {
    SNOWBOUND_COMPONENT(ParticleSystem, Component)
public:
    struct Particle {
        Vector3 position;
        Vector3 velocity;
        Color startColor;
        float startSize;
        float age;
        float lifetime;
    };

    ParticleSystem();
    ~ParticleSystem() override;

    // Starts emitting from the beginning of the cycle; withChildren: every system below as well.
    void Play(bool withChildren = true);
    // Stops emitting; live particles finish their lives.
    void Stop(bool withChildren = true);
    // Removes every live particle.
    void Clear(bool withChildren = true);
    // For messages by name and animation events.
    void PlayAll() { Play(true); }
    void StopAll() { Stop(true); }
    void ClearAll() { Clear(true); }
    bool IsPlaying() const { return _playing; }
    bool IsAlive() const { return _playing || !_particles.empty(); }
    int ParticleCount() const { return static_cast<int>(_particles.size()); }
    std::span<const Particle> Particles() const { return _particles; }
    // Emits `count` particles now.
    void Emit(int count);

    float SimulationSpeed() const { return _simulationSpeed; }
    void SetSimulationSpeed(float s) { _simulationSpeed = s; }
    float EmissionRate() const { return _rateOverTime; }
    void SetEmissionRate(float r) { _rateOverTime = r; }

    // Engine side: one step of `dt` seconds of game time (before the simulation speed).
    void Simulate(float dt);
    Bounds GetBounds() const;
    // Colour and size of a particle now, with the over-lifetime curves applied.
    Color ColorOf(const Particle& p) const;
    float SizeOf(const Particle& p) const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void EmitOne();
    float Draw01();
    float DrawRange(float a, float b) { return a + (b - a) * Draw01(); }

    // Designer fields.
    float _duration = 1;
    bool _looping = false;
    bool _playOnAwake = true;
    float _startLifetimeMin = 0.6f, _startLifetimeMax = 1.0f;
    float _startSpeedMin = 2, _startSpeedMax = 4;
    float _startSizeMin = 0.15f, _startSizeMax = 0.3f;
    Color _startColorMin{1, 1, 1, 1}, _startColorMax{1, 1, 1, 1};
    float _gravityModifier = 0.5f;
    float _rateOverTime = 0;
    std::vector<ParticleBurst> _bursts;
    ParticleShape _shape = ParticleShape::Cone;
    float _shapeAngle = 25;    // cone half-angle, degrees, around the object's +z
    float _shapeRadius = 0.1f;
    bool _worldSpace = true;
    Color _endColor{1, 1, 1, 0};  // colour multiplier at the end of a life (1 at the start)
    float _endSize = 0.3f;        // size multiplier at the end of a life
    float _simulationSpeed = 1;
    int _maxParticles = 500;
    bool _additive = false;

    // State.
    std::vector<Particle> _particles;
    bool _playing = false;
    float _time = 0;
    float _emitAccumulator = 0;
    std::uint32_t _burstsDone = 0;  // bit per burst within the cycle
    std::uint64_t _rng = 0x9E3779B97F4A7C15ull;
    Matrix4 _emitterToWorld{1.0f};
    int _listIndex = -1;
    friend class RenderLists;

public:
    bool Additive() const { return _additive; }
    bool WorldSpace() const { return _worldSpace; }
    const Matrix4& EmitterToWorld() const { return _emitterToWorld; }
};

}  // namespace engine

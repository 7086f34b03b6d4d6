/*
 * Emits, ages and moves particles on the CPU and gives their current colour, size and bounds. Play
 * and Stop only switch emission on or off; Simulate advances the clock, fires bursts and steady
 * emission through EmitOne, then steps the live particles, so those already out live on after a
 * stop. The emitter matrix cached by OnEnable and Simulate is shared by emission, gravity and
 * bounds. Particles are held in world or emitter space depending on _worldSpace, and each place
 * that reads a position has to respect that.
 */
#include "engine/particles.h"

#include "engine/shared/json_asset.h"
#include "engine/render/render_lists.h"
#include "engine/runtime.h"

namespace engine {

namespace {
constexpr std::string_view kShapeNames[] = {"Cone", "Sphere", "Point"};
std::uint64_t g_seedCounter = 1;

// Every particle system on the root's object and below it, parents first.
template <class F>
void ForEachInHierarchy(Transform& t, F& f) {
    for (Component* comp : t.Object().Components())
        if (auto* ps = Cast<ParticleSystem>(comp)) f(*ps);
    for (Transform* c : t.Children()) ForEachInHierarchy(*c, f);
}
template <class F>
void ForSelfAndChildren(ParticleSystem& root, F f) {
    ForEachInHierarchy(root.GetTransform(), f);
}
}  // namespace

std::span<const std::string_view> EnumNames(ParticleShape) { return kShapeNames; }

void FieldCodec<ParticleBurst>::Load(ParticleBurst& m, const Json& v, FieldReader& r,
                                     const std::string& p) {
    if (!v.is_object()) {
        r.Fail(p, "expected {\"time\": seconds, \"count\": n}");
        return;
    }
    // A key left out keeps the value the burst already had; an unknown key is reported and the
    // loop goes on.
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (it.key() == "time") detail::LoadFloat(m.time, *it, r, p + "/time");
        else if (it.key() == "count") detail::LoadInt(m.count, *it, r, p + "/count");
        else r.Fail(json_asset::Child(p, it.key()), "unknown key (expected time, count)");
    }
}

SNOWBOUND_REGISTER(ParticleSystem) {
    SNOWBOUND_FIELD(_duration);
    SNOWBOUND_FIELD(_looping);
    SNOWBOUND_FIELD(_playOnAwake);
    SNOWBOUND_FIELD(_startLifetimeMin);
    SNOWBOUND_FIELD(_startLifetimeMax);
    SNOWBOUND_FIELD(_startSpeedMin);
    SNOWBOUND_FIELD(_startSpeedMax);
    SNOWBOUND_FIELD(_startSizeMin);
    SNOWBOUND_FIELD(_startSizeMax);
    SNOWBOUND_FIELD(_startColorMin);
    SNOWBOUND_FIELD(_startColorMax);
    SNOWBOUND_FIELD(_gravityModifier);
    SNOWBOUND_FIELD(_rateOverTime);
    SNOWBOUND_FIELD(_bursts);
    SNOWBOUND_FIELD(_shape);
    SNOWBOUND_FIELD(_shapeAngle);
    SNOWBOUND_FIELD(_shapeRadius);
    SNOWBOUND_FIELD(_worldSpace);
    SNOWBOUND_FIELD(_endColor);
    SNOWBOUND_FIELD(_endSize);
    SNOWBOUND_FIELD(_simulationSpeed);
    SNOWBOUND_FIELD(_maxParticles, Range{0, 100000});
    SNOWBOUND_FIELD(_additive);
    t.Method("Play", static_cast<void (ParticleSystem::*)()>(&ParticleSystem::PlayAll));
    t.Method("Stop", static_cast<void (ParticleSystem::*)()>(&ParticleSystem::StopAll));
    t.Method("Clear", static_cast<void (ParticleSystem::*)()>(&ParticleSystem::ClearAll));
}

ParticleSystem::ParticleSystem() {
    // The multiplier is odd, so no two counter values give the same pattern until the 64-bit
    // counter wraps, and systems draw differing streams.
    _rng ^= (g_seedCounter++) * 0xBF58476D1CE4E5B9ull;
}

ParticleSystem::~ParticleSystem() { RenderLists::Particles().Remove(_listIndex); }

void ParticleSystem::Awake() {
    // Room for the cap is taken up front, so emission up to it need not reallocate; a negative cap
    // counts as 0.
    _particles.reserve(static_cast<std::size_t>(std::max(0, _maxParticles)));
}

void ParticleSystem::OnEnable() {
    RenderLists::Particles().Add(this, _listIndex);
    // Emit and GetBounds read this matrix and may be called before the first Simulate.
    _emitterToWorld = GetTransform().LocalToWorld();
    if (_playOnAwake) Play(false);
}

void ParticleSystem::OnDisable() {
    RenderLists::Particles().Remove(_listIndex);
}

void ParticleSystem::Play(bool withChildren) {
    auto start = [](ParticleSystem& ps) {
        // Playing an already playing system leaves its clock, fired bursts and emission remainder
        // alone; only a start from stopped resets them. Live particles stay either way.
        if (!ps._playing) {
            ps._time = 0;
            ps._burstsDone = 0;
            ps._emitAccumulator = 0;
        }
        ps._playing = true;
    };
    if (withChildren) ForSelfAndChildren(*this, start);
    else start(*this);
}

void ParticleSystem::Stop(bool withChildren) {
    // Only emission ends: Simulate still ages and moves the particles left until they expire.
    auto stop = [](ParticleSystem& ps) { ps._playing = false; };
    if (withChildren) ForSelfAndChildren(*this, stop);
    else stop(*this);
}

void ParticleSystem::Clear(bool withChildren) {
    auto clear = [](ParticleSystem& ps) { ps._particles.clear(); };
    if (withChildren) ForSelfAndChildren(*this, clear);
    else clear(*this);
}

float ParticleSystem::Draw01() {
    // xorshift64*: particles keep their own stream so visuals never shift the game's draws.
    _rng ^= _rng >> 12;
    _rng ^= _rng << 25;
    _rng ^= _rng >> 27;
    std::uint64_t x = _rng * 0x2545F4914F6CDD1Dull;
    // The top 24 bits over 2^24 give a value from 0 up to but not including 1, and a float holds
    // 24 bits exactly.
    return static_cast<float>(x >> 40) / static_cast<float>(1u << 24);
}

void ParticleSystem::Emit(int count) {
    for (int i = 0; i < count; ++i) EmitOne();
}

void ParticleSystem::EmitOne() {
    // At the cap the new particle is dropped, not queued. Simulate emits before it removes expired
    // particles, so those about to expire still take up room.
    if (static_cast<int>(_particles.size()) >= _maxParticles) return;
    Vector3 dir(0, 0, 1), pos(0);
    switch (_shape) {
        case ParticleShape::Cone: {
            float theta = DrawRange(0, _shapeAngle) * math::Deg2Rad;
            float phi = DrawRange(0, 2 * math::Pi);
            dir = {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
            // The square root spreads starts evenly over the disc: a draw of 0.25 gives half the
            // radius, which encloses a quarter of the area. Sharing phi with the direction makes
            // particles lean outward from where they start.
            float r = _shapeRadius * std::sqrt(Draw01());
            pos = {r * std::cos(phi), r * std::sin(phi), 0};
            break;
        }
        case ParticleShape::Sphere: {
            // Uniform z with uniform phi is uniform over the sphere's surface; picking two angles
            // evenly would crowd the poles.
            float z = DrawRange(-1, 1), phi = DrawRange(0, 2 * math::Pi);
            float s = std::sqrt(std::max(0.0f, 1 - z * z));
            dir = {s * std::cos(phi), s * std::sin(phi), z};
            // Volume grows with the cube of the radius, so the cube root fills the ball evenly: a
            // draw of 0.125 gives half the radius.
            pos = dir * (_shapeRadius * std::cbrt(Draw01()));
            break;
        }
        case ParticleShape::Point:
            break;
    }
    Particle p;
    float speed = DrawRange(_startSpeedMin, _startSpeedMax);
    if (_worldSpace) {
        p.position = Vector3(_emitterToWorld * Vector4(pos, 1));
        // With w = 0 the emitter's translation is left out, and normalizing removes its scale, so
        // speed is in world units.
        p.velocity = math::Normalize(Vector3(_emitterToWorld * Vector4(dir, 0))) * speed;
    } else {
        p.position = pos;
        p.velocity = dir * speed;
    }
    // One draw serves all four channels, so the colour lies on the straight blend between the two
    // ends instead of mixing channels independently.
    float t = Draw01();
    p.startColor = {math::LerpUnclamped(_startColorMin.r, _startColorMax.r, t),
                    math::LerpUnclamped(_startColorMin.g, _startColorMax.g, t),
                    math::LerpUnclamped(_startColorMin.b, _startColorMax.b, t),
                    math::LerpUnclamped(_startColorMin.a, _startColorMax.a, t)};
    p.startSize = DrawRange(_startSizeMin, _startSizeMax);
    p.age = 0;
    // The floor keeps the age / lifetime division in ColorOf and SizeOf away from zero.
    p.lifetime = std::max(1e-3f, DrawRange(_startLifetimeMin, _startLifetimeMax));
    _particles.push_back(p);
}

void ParticleSystem::Simulate(float dt) {
    dt *= _simulationSpeed;
    // Refreshed before the early return, so bounds follow a moving emitter even while time stands
    // still.
    _emitterToWorld = GetTransform().LocalToWorld();
    if (dt <= 0) return;
    if (_playing) {
        _time += dt;
        // _burstsDone keeps one bit per burst, and the shift is defined only below 32, so entries
        // past the first 32 do not fire. A long step fires each burst it has passed.
        for (std::size_t i = 0; i < _bursts.size() && i < 32; ++i) {
            if ((_burstsDone & (1u << i)) || _bursts[i].time > _time) continue;
            _burstsDone |= 1u << i;
            Emit(_bursts[i].count);
        }
        // The fraction carries over, so the rate holds at any frame time: 10 per second over 0.25
        // s adds 2.5, which emits two and keeps 0.5 for the next step.
        _emitAccumulator += _rateOverTime * dt;
        while (_emitAccumulator >= 1) {
            _emitAccumulator -= 1;
            EmitOne();
        }
        if (_time >= _duration) {
            if (_looping) {
                // Subtracting keeps the overshoot, so loops don't drift: with a duration of 5, a
                // time of 5.25 goes on from 0.25. Bursts due by then fire on the next step.
                _time -= _duration;
                _burstsDone = 0;
            } else {
                _playing = false;
            }
        }
    }
    Vector3 gravity(0, -9.81f, 0);
    if (Runtime* r = Runtime::CurrentOrNull()) gravity = r->Project().gravity;
    gravity *= _gravityModifier;
    // Local particles are integrated in emitter space, so gravity is turned into it to keep
    // pulling along the world's direction; w = 0 ignores translation.
    if (!_worldSpace) gravity = Vector3(glm::inverse(_emitterToWorld) * Vector4(gravity, 0));
    // A particle past its lifetime takes the last one's place, which is then stepped in turn.
    const float step = dt;
    const Vector3 pull = gravity * dt;
    Particle* p = _particles.data();
    Particle* end = p + _particles.size();
    while (p != end) {
        p->age += step;
        // Removal this way costs one copy but changes the order of the particles, so nothing may
        // rely on their index from one step to the next.
        if (p->age >= p->lifetime) {
            *p = *--end;
            continue;
        }
        // Velocity is updated first and the new value moves the particle; swapping the two lines
        // would change the paths.
        p->velocity += pull;
        p->position += p->velocity * step;
        ++p;
    }
    _particles.resize(static_cast<std::size_t>(end - _particles.data()));
}

Color ParticleSystem::ColorOf(const Particle& p) const {
    // The end colour is a multiplier on the start colour: with a start alpha of 0.8 and an end
    // alpha of 0, halfway through life gives 0.8 * 0.5 = 0.4.
    float t = math::Clamp01(p.age / p.lifetime);
    return {p.startColor.r * math::LerpUnclamped(1, _endColor.r, t),
            p.startColor.g * math::LerpUnclamped(1, _endColor.g, t),
            p.startColor.b * math::LerpUnclamped(1, _endColor.b, t),
            p.startColor.a * math::LerpUnclamped(1, _endColor.a, t)};
}

float ParticleSystem::SizeOf(const Particle& p) const {
    float t = math::Clamp01(p.age / p.lifetime);
    // _endSize is a factor too: start size 2 and end factor 0.5 give 2 * 0.75 = 1.5 at half life.
    return p.startSize * math::LerpUnclamped(1, _endSize, t);
}

Bounds ParticleSystem::GetBounds() const {
    // With no particles the box is a point at the emitter; otherwise the huge starting limits
    // would come out as an inverted box.
    if (_particles.empty()) return Bounds(Vector3(_emitterToWorld[3]), Vector3(0));
    Vector3 mn(1e30f), mx(-1e30f);
    float size = 0;
    for (const Particle& p : _particles) {
        Vector3 w = _worldSpace ? p.position : Vector3(_emitterToWorld * Vector4(p.position, 1));
        mn = glm::min(mn, w);
        mx = glm::max(mx, w);
        size = std::max(size, p.startSize);
    }
    return Bounds::FromMinMax(mn - Vector3(size), mx + Vector3(size));
}

}  // namespace engine

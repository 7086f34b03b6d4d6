/*
 * Draws numbers, points and rotations from one shared generator. The static Random functions other
 * than EntropySeed all go through Shared(), so each draw moves the same sequence on, and a seed
 * repeats a run only if the draws come in the same order.
 */
#include "engine/random.h"

#include <random>

namespace engine {
RandomStream& Random::Shared() {
    static RandomStream shared(0);
    return shared;
}

std::uint64_t Random::EntropySeed() {
    std::random_device entropy;
    return (static_cast<std::uint64_t>(entropy()) << 32) ^ entropy();
}

int RandomStream::Range(int minInclusive, int maxExclusive) {
    // An empty range draws nothing, so the sequence does not move.
    if (maxExclusive <= minInclusive) return minInclusive;
    std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) -
                                                    static_cast<std::int64_t>(minInclusive));
    // Range(3, 7) has span 4: a draw of 10 leaves 2 and gives 5.
    return minInclusive + static_cast<int>(_generator() % span);
}

float RandomStream::Range(float minInclusive, float maxInclusive) {
    return minInclusive + (maxInclusive - minInclusive) * Value();
}

// 24 random bits as a float in [0, 1], both ends possible.
float RandomStream::Value() {
    std::uint64_t bits = _generator() >> 40;  // 24 bits
    return static_cast<float>(bits) / static_cast<float>((1u << 24) - 1);
}

void Random::Seed(std::uint64_t seed) { Shared().Seed(seed); }
int Random::Range(int minInclusive, int maxExclusive) { return Shared().Range(minInclusive, maxExclusive); }
float Random::Range(float minInclusive, float maxInclusive) { return Shared().Range(minInclusive, maxInclusive); }
float Random::Value() { return Shared().Value(); }

Vector3 Random::OnUnitSphere() {
    // Height and angle drawn evenly cover the sphere's surface evenly.
    float z = Range(-1.0f, 1.0f);
    float a = Range(0.0f, 2.0f * math::Pi);
    float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return {r * std::cos(a), r * std::sin(a), z};
}

// The cube root spreads points evenly by volume: 0.125 gives radius 0.5, which holds an eighth of
// the ball.
Vector3 Random::InsideUnitSphere() { return OnUnitSphere() * std::cbrt(Value()); }

Vector2 Random::InsideUnitCircle() {
    float a = Range(0.0f, 2.0f * math::Pi);
    // The square root does the same by area: 0.25 gives radius 0.5, a quarter of the disc.
    float r = std::sqrt(Value());
    return {r * std::cos(a), r * std::sin(a)};
}

Quaternion Random::Rotation() {
    Vector3 axis = OnUnitSphere();
    return math::AngleAxis(Range(0.0f, 360.0f), axis);
}

}  // namespace engine

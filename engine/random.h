// The one shared random generator. Every draw of the game comes from here, so a seed given on the
// command line replays a launch exactly. A RandomStream is a generator of its own with the same
// draws, for what must not share the sequence (a track seeded by the date).
#pragma once

#include <cstdint>
#include <random>

#include "engine/math.h"

namespace engine {

class RandomStream {
public:
    explicit RandomStream(std::uint64_t seed = 0) : _generator(seed) {}
    void Seed(std::uint64_t seed) { _generator.seed(seed); }
    // Integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
    int Range(int minInclusive, int maxExclusive);
    // Float in [minInclusive, maxInclusive], both ends possible.
    float Range(float minInclusive, float maxInclusive);
    // Float in [0, 1], both ends possible.
    float Value();

private:
    // xoshiro-style generators differ between standard libraries; mt19937_64 is specified
    // exactly, so a seed replays identically everywhere.
    std::mt19937_64 _generator;
};

class Random {
public:
    static void Seed(std::uint64_t seed);
    // A seed from the system's entropy source, different at every call.
    static std::uint64_t EntropySeed();
    // Integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
    static int Range(int minInclusive, int maxExclusive);
    // Float in [minInclusive, maxInclusive], both ends possible.
    static float Range(float minInclusive, float maxInclusive);
    // Float in [0, 1], both ends possible.
    static float Value();
    static Vector3 InsideUnitSphere();
    static Vector3 OnUnitSphere();
    static Vector2 InsideUnitCircle();
    static Quaternion Rotation();
    // The shared generator itself, for code that draws from either it or a stream of its own.
    static RandomStream& Shared();
};

}  // namespace engine

// The one shared random generator. Every draw of the game comes from here, so a seed given on the
// command line replays a launch exactly.
#pragma once

#include <cstdint>

#include "engine/math.h"

namespace engine {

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
};

}  // namespace engine

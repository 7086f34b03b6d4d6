// A half-line: where it starts and the unit direction it points in. Camera rays and physics
// ray casts share it.
#pragma once

#include "engine/math.h"

namespace engine {

struct Ray {
    Vector3 origin{0, 0, 0};
    Vector3 direction{0, 0, 1};
    Ray() = default;
    Ray(const Vector3& o, const Vector3& d) : origin(o), direction(math::Normalize(d)) {}
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

}  // namespace engine

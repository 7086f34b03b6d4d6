// An axis-aligned box in world units: centre and half-sizes. Renderers and colliders report their
// world bounds as one.
#pragma once

#include "engine/math.h"

namespace engine {

struct Bounds {
    Vector3 center{0, 0, 0};
    Vector3 extents{0, 0, 0};  // half the size on each axis

    Bounds() = default;
    Bounds(const Vector3& c, const Vector3& size) : center(c), extents(size * 0.5f) {}
    static Bounds FromMinMax(const Vector3& mn, const Vector3& mx) {
        Bounds b;
        b.center = (mn + mx) * 0.5f;
        b.extents = (mx - mn) * 0.5f;
        return b;
    }

    Vector3 Size() const { return extents * 2.0f; }
    Vector3 Min() const { return center - extents; }
    Vector3 Max() const { return center + extents; }
    bool Contains(const Vector3& p) const {
        Vector3 d = glm::abs(p - center);
        return d.x <= extents.x && d.y <= extents.y && d.z <= extents.z;
    }
    bool Intersects(const Bounds& o) const {
        Vector3 d = glm::abs(o.center - center);
        Vector3 e = extents + o.extents;
        return d.x <= e.x && d.y <= e.y && d.z <= e.z;
    }
    void Encapsulate(const Vector3& p) {
        Vector3 mn = glm::min(Min(), p), mx = glm::max(Max(), p);
        *this = FromMinMax(mn, mx);
    }
    void Encapsulate(const Bounds& b) {
        Vector3 mn = glm::min(Min(), b.Min()), mx = glm::max(Max(), b.Max());
        *this = FromMinMax(mn, mx);
    }
    // The world box around this local box carried through `m` (rotation, scale and translation).
    Bounds Transformed(const Matrix4& m) const {
        Bounds out;
        out.center = Vector3(m * Vector4(center, 1.0f));
        glm::mat3 a(m);
        for (int i = 0; i < 3; ++i)
            out.extents[i] = std::fabs(a[0][i]) * extents.x + std::fabs(a[1][i]) * extents.y +
                             std::fabs(a[2][i]) * extents.z;
        return out;
    }
    friend bool operator==(const Bounds&, const Bounds&) = default;
};

}  // namespace engine

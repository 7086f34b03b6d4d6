#include "engine/math.h"

namespace engine {

Color Color::Lerp(const Color& a, const Color& b, float t) {
    t = math::Clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

namespace math {

float InverseLerp(float a, float b, float v) {
    // Equal ends would divide by zero. A reversed range works: a = 10, b = 0, v = 2.5 gives 0.75.
    if (a == b) return 0.0f;
    return Clamp01((v - a) / (b - a));
}

float MoveTowards(float current, float target, float maxDelta) {
    // Snapping to the target prevents overshoot: from 8 towards 10 with a step of 3 gives 10, not
    // 11.
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + Sign(target - current) * maxDelta;
}

Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDelta) {
    Vector3 d = target - current;
    float len = glm::length(d);
    // The zero test matters for a negative maxDelta, which would otherwise let a zero length reach
    // the division.
    if (len <= maxDelta || len == 0.0f) return target;
    return current + d / len * maxDelta;
}

Vector3 Normalize(const Vector3& v) {
    float len = glm::length(v);
    // Returns an exact zero vector for tiny input; AngleAxis and LookRotation compare against it
    // to detect a missing direction.
    return len > 1e-5f ? v / len : Vector3(0, 0, 0);
}

Vector3 ProjectOnPlane(const Vector3& v, const Vector3& n) {
    float sq = glm::dot(n, n);
    if (sq < 1e-12f) return v;
    // Dividing by the squared length means n need not be a unit vector.
    return v - n * (glm::dot(v, n) / sq);
}

float Angle(const Vector3& from, const Vector3& to) {
    float denom = std::sqrt(glm::dot(from, from) * glm::dot(to, to));
    if (denom < 1e-15f) return 0.0f;
    // Rounding can push the cosine slightly past 1, where acos gives NaN.
    float c = Clamp(glm::dot(from, to) / denom, -1.0f, 1.0f);
    return std::acos(c) * Rad2Deg;
}

float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis) {
    float unsignedAngle = Angle(from, to);
    // The sign tells on which side of axis the turn goes: x to y is +90 about z and -90 about -z.
    float s = glm::dot(axis, glm::cross(from, to));
    return s < 0 ? -unsignedAngle : unsignedAngle;
}

Quaternion Identity() { return Quaternion(1, 0, 0, 0); }

Quaternion AngleAxis(float degrees, const Vector3& axis) {
    Vector3 n = Normalize(axis);
    if (n == Vector3(0, 0, 0)) return Identity();
    return glm::angleAxis(degrees * Deg2Rad, n);
}

namespace {
// AngleAxis about the coordinate axis `axis` (0 x, 1 y, 2 z) with glm::angleAxis's own operations,
// so the same bits, without normalising the axis. A zero angle's sine is itself and its cosine 1
// (most animated joints turn about one axis, and animation asks this every frame).
Quaternion AboutAxis(float degrees, int axis) {
    const float half = degrees * Deg2Rad * 0.5f;
    const float s = half == 0 ? half : std::sin(half);
    const float c = half == 0 ? 1.0f : std::cos(half);
    Quaternion q(c, 0.0f * s, 0.0f * s, 0.0f * s);
    q[axis] = s;
    return q;
}
}  // namespace

Quaternion Euler(float x, float y, float z) {
    // z first, then x, then y: q = qy * qx * qz.
    return AboutAxis(y, 1) * AboutAxis(x, 0) * AboutAxis(z, 2);
}

static float Wrap360(float deg) {
    // fmod keeps the sign, so -90 becomes 270 after the addition. A tiny negative can round up to
    // exactly 360, which the last test brings back to 0.
    float r = std::fmod(deg, 360.0f);
    if (r < 0) r += 360.0f;
    if (r >= 360.0f) r -= 360.0f;
    return r;
}

Vector3 EulerAngles(const Quaternion& qIn) {
    // Inverse of Euler(): R = Ry * Rx * Rz. With m = mat3(R) (column-major, m[col][row]):
    // m[2][1] = -sin(x); m[2][0] = cos(x) sin(y); m[2][2] = cos(x) cos(y);
    // m[0][1] = cos(x) sin(z); m[1][1] = cos(x) cos(z).
    Quaternion q = glm::normalize(qIn);
    glm::mat3 m = glm::mat3_cast(q);
    float sx = Clamp(-m[2][1], -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    // Near 90 degrees of pitch cos(x) vanishes, and both arguments of each atan2 go to zero with
    // it.
    if (std::fabs(sx) < 0.99999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: put everything into y.
        z = 0;
        // With z at 0 the first column is (cos y, 0, -sin y), which gives y directly.
        y = std::atan2(-m[0][2], m[0][0]);
    }
    return {Wrap360(x * Rad2Deg), Wrap360(y * Rad2Deg), Wrap360(z * Rad2Deg)};
}

Quaternion LookRotation(const Vector3& forward, const Vector3& up) {
    Vector3 f = Normalize(forward);
    if (f == Vector3(0, 0, 0)) return Identity();
    Vector3 r = glm::cross(up, f);
    if (glm::length(r) < 1e-6f) {
        // Forward parallel to up: pick any perpendicular right.
        r = glm::cross(Vector3(0, 0, 1), f);
        // The first substitute fails when forward lies along z itself, so x is tried next.
        if (glm::length(r) < 1e-6f) r = glm::cross(Vector3(1, 0, 0), f);
    }
    r = glm::normalize(r);
    // up need not be perpendicular to forward; it is rebuilt here so the three columns are
    // orthonormal.
    Vector3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);
    return glm::normalize(glm::quat_cast(m));
}

Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t) {
    t = Clamp01(t);
    // q and -q are the same rotation; flipping one makes the blend take the shorter way round.
    Quaternion bb = glm::dot(a, b) < 0 ? -b : b;
    return glm::normalize(glm::slerp(a, bb, t));
}

Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t) {
    t = Clamp01(t);
    Quaternion bb = glm::dot(a, b) < 0 ? -b : b;
    Quaternion r(a.w + (bb.w - a.w) * t, a.x + (bb.x - a.x) * t, a.y + (bb.y - a.y) * t,
                 a.z + (bb.z - a.z) * t);
    return glm::normalize(r);
}

float Angle(const Quaternion& a, const Quaternion& b) {
    // The absolute value treats q and -q as equal. The dot is the cosine of half the angle, hence
    // the factor 2 below: 0.7071 gives 90 degrees.
    float d = std::fabs(glm::dot(glm::normalize(a), glm::normalize(b)));
    d = std::min(d, 1.0f);
    return d > 1.0f - 1e-6f ? 0.0f : 2.0f * std::acos(d) * Rad2Deg;
}

Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees) {
    float angle = Angle(from, to);
    // Angle returns exactly 0 for nearly equal rotations, so this also guards the division below.
    if (angle == 0.0f) return to;
    // 90 degrees apart with a limit of 30 gives t = 1/3.
    return Slerp(from, to, std::min(1.0f, maxDegrees / angle));
}

Quaternion Inverse(const Quaternion& q) { return glm::inverse(q); }

Matrix4 TRS(const Vector3& p, const Quaternion& r, const Vector3& s) {
    Matrix4 m = glm::mat4_cast(r);
    // Scaling the columns equals multiplying by a scale matrix on the right: points are scaled,
    // then rotated, then moved.
    m[0] *= s.x;
    m[1] *= s.y;
    m[2] *= s.z;
    m[3] = Vector4(p, 1.0f);
    return m;
}

}  // namespace math
}  // namespace engine

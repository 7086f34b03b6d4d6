// Vectors, rotations and the named helpers the game uses. glm does the arithmetic; these
// wrappers fix the conventions: y is up, +z is forward, +x is right, angles are degrees, and a
// positive angle about the up axis turns +z toward +x.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

namespace engine {

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Quaternion = glm::quat;
using Matrix4 = glm::mat4;

// RGBA, 0..1.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    friend bool operator==(const Color&, const Color&) = default;
    static Color Lerp(const Color& a, const Color& b, float t);
};

// A set of the 32 layers, one bit each.
struct LayerMask {
    std::uint32_t value = 0;
    constexpr bool Contains(int layer) const {
        return layer >= 0 && layer < 32 && (value & (1u << layer)) != 0;
    }
    friend bool operator==(const LayerMask&, const LayerMask&) = default;
    static LayerMask Everything() { return {0xffffffffu}; }
};

namespace math {

inline constexpr float Pi = 3.14159265358979323846f;
inline constexpr float Deg2Rad = Pi / 180.0f;
inline constexpr float Rad2Deg = 180.0f / Pi;
inline constexpr float Epsilon = 1e-6f;

inline Vector3 Up() { return {0, 1, 0}; }
inline Vector3 Forward() { return {0, 0, 1}; }
inline Vector3 Right() { return {1, 0, 0}; }

inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
// Linear interpolation with t clamped to [0, 1].
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
inline Vector3 Lerp(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * Clamp01(t); }
inline Vector3 LerpUnclamped(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * t; }
// Where v lies between a and b, clamped to [0, 1]; 0 when a == b.
float InverseLerp(float a, float b, float v);
float MoveTowards(float current, float target, float maxDelta);
Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDelta);
inline float Sign(float v) { return v >= 0 ? 1.0f : -1.0f; }
inline int RoundToInt(float v) { return static_cast<int>(std::lround(v)); }
inline bool Approximately(float a, float b) {
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 1e-6f * 8);
}

// Unit vector, or zero when the length is 1e-5 or less.
Vector3 Normalize(const Vector3& v);
inline float Magnitude(const Vector3& v) { return glm::length(v); }
inline float Distance(const Vector3& a, const Vector3& b) { return glm::length(a - b); }
inline float Dot(const Vector3& a, const Vector3& b) { return glm::dot(a, b); }
inline Vector3 Cross(const Vector3& a, const Vector3& b) { return glm::cross(a, b); }
Vector3 ProjectOnPlane(const Vector3& v, const Vector3& planeNormal);
// Unsigned angle in degrees, 0..180.
float Angle(const Vector3& from, const Vector3& to);
// Signed angle in degrees, -180..180, positive when the turn from -> to is positive about axis.
float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis);

// Rotations.
Quaternion Identity();
Quaternion AngleAxis(float degrees, const Vector3& axis);
// Euler angles in degrees, applied z first, then x, then y.
Quaternion Euler(float x, float y, float z);
inline Quaternion Euler(const Vector3& e) { return Euler(e.x, e.y, e.z); }
// The Euler angles (degrees, each in [0, 360)) that Euler() turns back into q.
Vector3 EulerAngles(const Quaternion& q);
// Rotation whose forward (+z) is `forward` and whose up is as close to `up` as possible.
Quaternion LookRotation(const Vector3& forward, const Vector3& up = Vector3(0, 1, 0));
// Spherical interpolation, t clamped to [0, 1], shortest path.
Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);
// Normalised linear interpolation, t clamped to [0, 1], shortest path.
Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t);
// Angle in degrees between two rotations.
float Angle(const Quaternion& a, const Quaternion& b);
Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees);
Quaternion Inverse(const Quaternion& q);

Matrix4 TRS(const Vector3& position, const Quaternion& rotation, const Vector3& scale);

}  // namespace math
}  // namespace engine

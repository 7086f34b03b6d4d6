/*
 * Turns a camera's settings and its object's transform into view and projection matrices, point
 * and ray conversions, and frustum planes for culling. Enabled cameras sit in one shared list,
 * which the renderer reads each frame to decide what to draw. Nothing is cached: every result is
 * worked out again from the current fields and screen size. The half height and centre shift feed
 * both the projection matrix and the point conversions, so a change to either must keep the two in
 * agreement.
 */
#include "engine/camera.h"

#include <algorithm>

#include "engine/render/render_lists.h"
#include "engine/runtime.h"

namespace engine {

namespace {
constexpr std::string_view kClearNames[] = {"SolidColor", "Gradient", "Depth", "Nothing"};
}

std::span<const std::string_view> EnumNames(CameraClearFlags) { return kClearNames; }

SNOWBOUND_REGISTER(Camera) {
    // Each outside its span makes a projection of zeros or infinities.
    SNOWBOUND_FIELD(_fieldOfView, Range{1, 179});
    SNOWBOUND_FIELD(_orthographic);
    SNOWBOUND_FIELD(_orthographicSize, Range{0.001, 1e5});
    SNOWBOUND_FIELD(_nearClipPlane, Range{0.001, 1e4});
    SNOWBOUND_FIELD(_farClipPlane, Range{0.01, 1e6});
    // The two spans overlap, so they alone would allow near to equal or pass far, and equal planes
    // divide by zero in the projection.
    t.Ordered("_nearClipPlane", "_farClipPlane", Order::Strictly);
    SNOWBOUND_FIELD(_clearFlags);
    SNOWBOUND_FIELD(_backgroundColor);
    SNOWBOUND_FIELD(_skyTopColor);
    SNOWBOUND_FIELD(_skyHorizonColor);
    SNOWBOUND_FIELD(_cullingMask);
    SNOWBOUND_FIELD(_depth);
    SNOWBOUND_FIELD(_designAspect);
    SNOWBOUND_FIELD(_extraHeightAbove, Range{0, 1});
}

// The first match in list order wins; null when no enabled camera has the tag.
Camera* Camera::Main() {
    for (Camera* c : RenderLists::Cameras())
        if (c->CompareTag("MainCamera") && c->IsActiveAndEnabled()) return c;
    return nullptr;
}

std::span<Camera* const> Camera::AllCameras() { return RenderLists::Cameras(); }

void Camera::OnEnable() {
    auto& list = RenderLists::Cameras();
    // A second entry would make the renderer draw this camera twice in a frame.
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

// Leaves no dangling pointer in the shared list; harmless if the camera was already removed.
Camera::~Camera() { Camera::OnDisable(); }

void Camera::OnDisable() {
    auto& list = RenderLists::Cameras();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

int Camera::PixelWidth() const {
    Runtime* r = Runtime::CurrentOrNull();
    // At least 1, so Aspect and ScreenToViewportPoint never divide by zero.
    return r ? std::max(1, r->ScreenWidth()) : 1280;
}

int Camera::PixelHeight() const {
    Runtime* r = Runtime::CurrentOrNull();
    return r ? std::max(1, r->ScreenHeight()) : 720;
}

float Camera::Aspect() const {
    return static_cast<float>(PixelWidth()) / static_cast<float>(PixelHeight());
}

float Camera::DesignAspect() const {
    if (_designAspect > 0) return _designAspect;
    Runtime* r = Runtime::CurrentOrNull();
    return r ? r->Project().designAspect : 16.0f / 9.0f;
}

namespace {
// Orthographic: world units. Perspective: the tangent of half the angle, which is the half height
// at distance 1 (60 degrees gives about 0.577).
float DesignedHalfHeight(bool orthographic, float size, float fieldOfView) {
    return orthographic ? size : std::tan(fieldOfView * 0.5f * math::Deg2Rad);
}
}  // namespace

float Camera::HalfHeight() const {
    float half = DesignedHalfHeight(_orthographic, _orthographicSize, _fieldOfView);
    // Narrower than designed: the design's width stays in view, the height grows.
    const float aspect = Aspect(), design = DesignAspect();
    // Size 5 designed for 16:9 on a square screen: 5 * 1.778 = 8.89 half height, and the half
    // width stays 8.89.
    if (aspect < design) half *= design / aspect;
    return half;
}

// How far the view's centre moves up, in HalfHeight's units. With half height grown from 5 to
// 8.89, a share of 1 shifts by 3.89: the lower edge stays at -5 and the top reaches 12.78. A share
// of 0 keeps the top edge instead.
float Camera::CenterShift() const {
    if (_extraHeightAbove == 0.5f) return 0;
    const float extra = HalfHeight() - DesignedHalfHeight(_orthographic, _orthographicSize, _fieldOfView);
    return (2 * _extraHeightAbove - 1) * extra;
}

float Camera::EffectiveFieldOfView() const {
    if (_orthographic) return _fieldOfView;
    return 2.0f * std::atan(HalfHeight()) * math::Rad2Deg;
}

float Camera::EffectiveOrthographicSize() const { return _orthographic ? HalfHeight() : _orthographicSize; }

Matrix4 Camera::WorldToCameraMatrix() const {
    const Transform& t = GetTransform();
    Matrix4 r = glm::mat4_cast(math::Inverse(t.Rotation()));
    // Points are moved first, then turned; the transform's scale is left out. In the result +z is
    // ahead.
    return glm::translate(r, -t.Position());
}

Matrix4 Camera::ViewMatrix() const {
    // The glm projections look along -z, so z is flipped here. This also reverses the winding of
    // faces on screen.
    return glm::scale(Matrix4(1.0f), Vector3(1, 1, -1)) * WorldToCameraMatrix();
}

Matrix4 Camera::ProjectionMatrix() const {
    float aspect = Aspect();
    float half = HalfHeight();
    const float shift = CenterShift();
    if (_orthographic)
        return glm::ortho(-half * aspect, half * aspect, shift - half, shift + half, _nearClipPlane, _farClipPlane);
    if (shift == 0) return glm::perspective(2.0f * std::atan(half), aspect, _nearClipPlane, _farClipPlane);
    const float n = _nearClipPlane;
    // The half height and shift are measured at distance 1, while frustum takes its edges on the
    // near plane, hence the factor n.
    return glm::frustum(-half * aspect * n, half * aspect * n, (shift - half) * n, (shift + half) * n, n,
                        _farClipPlane);
}

// The returned z is the distance ahead along the camera's axis, not a depth buffer value; it is
// negative behind the camera, where perspective x and y come out mirrored.
Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
    Vector3 c = Vector3(WorldToCameraMatrix() * Vector4(world, 1.0f));
    float halfH = HalfHeight();
    float halfW = halfH * Aspect();
    float w = 1.0f;
    if (!_orthographic) {
        w = c.z;
        // Keeps the sign while holding the divisor away from zero for points level with the eye.
        if (std::fabs(w) < 1e-7f) w = w < 0 ? -1e-7f : 1e-7f;
    }
    const float shift = CenterShift();
    float nx = c.x / (halfW * w), ny = shift == 0 ? c.y / (halfH * w) : (c.y / w - shift) / halfH;
    return {nx * 0.5f + 0.5f, ny * 0.5f + 0.5f, c.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
    return ViewportToScreenPoint(WorldToViewportPoint(world));
}

// The inverse of WorldToViewportPoint, with z as the distance ahead. In perspective, z = 0 gives
// the camera's position whatever x and y are.
Vector3 Camera::ViewportToWorldPoint(const Vector3& v) const {
    float halfH = HalfHeight();
    float halfW = halfH * Aspect();
    float nx = v.x * 2 - 1, d = v.z;
    const float up = (v.y * 2 - 1) * halfH + CenterShift();
    Vector3 c = _orthographic ? Vector3(nx * halfW, up, d) : Vector3(nx * halfW * d, up * d, d);
    const Transform& t = GetTransform();
    return t.Position() + t.Rotation() * c;
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& s) const {
    return ViewportToWorldPoint(ScreenToViewportPoint(s));
}

Vector3 Camera::ScreenToViewportPoint(const Vector3& s) const {
    return {s.x / static_cast<float>(PixelWidth()), s.y / static_cast<float>(PixelHeight()), s.z};
}

Vector3 Camera::ViewportToScreenPoint(const Vector3& v) const {
    return {v.x * static_cast<float>(PixelWidth()), v.y * static_cast<float>(PixelHeight()), v.z};
}

// The ray starts on the near plane, so v.z is ignored. Perspective rays run from the eye through
// that point; orthographic ones are all parallel.
Ray Camera::ViewportPointToRay(const Vector3& v) const {
    Vector3 onNear = ViewportToWorldPoint({v.x, v.y, _nearClipPlane});
    if (_orthographic) return Ray(onNear, GetTransform().Forward());
    Vector3 dir = onNear - GetTransform().Position();
    return Ray(onNear, dir);
}

Ray Camera::ScreenPointToRay(const Vector3& s) const {
    return ViewportPointToRay(ScreenToViewportPoint(s));
}

void Camera::CalculateFrustumPlanes(std::array<Plane, 6>& planes) const {
    Matrix4 m = ViewProjectionMatrix();
    // glm stores columns, so a row is picked across all four.
    auto row = [&](int i) { return Vector4(m[0][i], m[1][i], m[2][i], m[3][i]); };
    Vector4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    // A point is inside when -w <= x, y, z <= w in clip space; each sum or difference of rows is
    // one such limit, with its normal pointing inward.
    const Vector4 eq[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (int i = 0; i < 6; ++i) {
        Vector3 n(eq[i]);
        float len = glm::length(n);
        if (len < 1e-12f) len = 1;
        planes[static_cast<std::size_t>(i)] = {n / len, eq[i].w / len};
    }
}

// r is the box's reach along the plane's normal. With reach 1, a centre 1.5 behind a plane is
// rejected and one 0.8 behind is kept. A box outside the frustum but not wholly behind any single
// plane still passes, so true means only that it may be visible.
bool Camera::TestPlanesAABB(std::span<const Plane, 6> planes, const Bounds& b) {
    for (const Plane& p : planes) {
        float r = b.extents.x * std::fabs(p.normal.x) + b.extents.y * std::fabs(p.normal.y) +
                  b.extents.z * std::fabs(p.normal.z);
        if (p.GetDistanceToPoint(b.center) + r < 0) return false;
    }
    return true;
}

}  // namespace engine

/*
 * Each frame projects the tracked object to screen pixels and shows the arrow image only when that
 * point falls outside the screen. The point is then clamped so the arrow fits inside the edge, and
 * the arrow is turned by the direction from the screen centre to the clamped point, snapped to 45
 * degrees.
 */
#include "shell/level_hotspot.h"

#include <cfenv>
#include <cmath>

namespace game {

using engine::Vector3;

void LevelHotSpot::Awake() {
    _mainCamera = engine::Camera::Main();
    _hotspotImage = GetComponent<engine::ui::Image>();
}

void LevelHotSpot::Update() {
    if (_hotspotEnabled) UpdateHotspot();
}

void LevelHotSpot::EnableHotspot(engine::Transform* hotspotTransform) {
    _hotspotEnabled = true;
    _hotspotTransform = hotspotTransform;
}

void LevelHotSpot::DisableHotspot() { _hotspotEnabled = false; }

float LevelHotSpot::ScreenWidth() const { return static_cast<float>(_mainCamera->PixelWidth()); }
float LevelHotSpot::ScreenHeight() const { return static_cast<float>(_mainCamera->PixelHeight()); }

void LevelHotSpot::UpdateHotspot() {
    // This must come first: the screen size helpers use the camera unchecked.
    if (!_mainCamera || !_hotspotTransform || !_hotspotImage) return;
    Vector3 p = _mainCamera->WorldToScreenPoint(_hotspotTransform->Position());
    if (ShouldDisplayHotspot(p)) {
        _hotspotImage->SetEnabled(true);
        Vector3 q = UpdateHotspotPosition(p);
        GetTransform().SetPosition(q);
        UpdateHotspotRotation(q);
    } else {
        _hotspotImage->SetEnabled(false);
    }
}

bool LevelHotSpot::ShouldDisplayHotspot(const Vector3& p) const {
    // Points exactly on the border count as on screen.
    return p.x < 0 || p.x > ScreenWidth() || p.y < 0 || p.y > ScreenHeight();
}

// Keeps the arrow's centre half its size from each edge: with a width of 1920 and an arrow 100
// wide, x 2500 becomes 1870 and x -300 becomes 50.
Vector3 LevelHotSpot::UpdateHotspotPosition(const Vector3& p) const {
    float W = ScreenWidth(), H = ScreenHeight();
    engine::Vector2 size{0, 0};
    if (engine::ui::RectTransform* rect = _hotspotImage->Rect()) size = rect->PixelSize();
    float w = size.x, h = size.y;
    // The upper bound is tested first: on a screen narrower than the arrow it wins.
    float x = p.x > W - w * 0.5f ? W - w * 0.5f : (p.x < w * 0.5f ? w * 0.5f : p.x);
    float y = p.y > H - h * 0.5f ? H - h * 0.5f : (p.y < h * 0.5f ? h * 0.5f : p.y);
    return {x, y, p.z};
}

void LevelHotSpot::UpdateHotspotRotation(const Vector3& q) {
    Vector3 d = engine::math::Normalize(q - Vector3(ScreenWidth() * 0.5f, ScreenHeight() * 0.5f, 0));
    Vector3 s = SnapTo(d, 45.0f);
    const Vector3 up{0, 1, 0};
    float a = engine::math::Angle(s, up);
    // Angle has no sign, so the cross product tells the sides apart: a direction to the right
    // gives 90, one to the left -90.
    if (engine::math::Cross(s, up).z < 0) a = -a;
    GetTransform().SetRotation(engine::math::Euler(0, 180, a));
}

Vector3 LevelHotSpot::SnapTo(const Vector3& u, float snapAngle) {
    const Vector3 up{0, 1, 0};
    float length = glm::length(u);
    float theta = engine::math::Angle(u, up);
    // Near straight up or down the cross product below shrinks towards zero and gives no usable
    // axis, so both ends are answered directly.
    if (theta < snapAngle * 0.5f) return up * length;
    if (theta > 180.0f - snapAngle * 0.5f) return Vector3(0, -1, 0) * length;
    // Nearest integer, an exact half going to the even neighbour.
    int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    float t = std::nearbyint(theta / snapAngle);
    // The rounding mode is shared by the whole thread, so the caller's is put back.
    std::fesetround(saved);
    // At 100 degrees with a 45 degree snap, t is 2 and delta -10, which turns u back to 90.
    float delta = t * snapAngle - theta;
    return engine::math::AngleAxis(delta, engine::math::Cross(up, u)) * u;
}

SNOWBOUND_REGISTER(LevelHotSpot) {
    SNOWBOUND_FIELD(_hotspotTransform);
    SNOWBOUND_FIELD(_hotspotEnabled);
}

}  // namespace game

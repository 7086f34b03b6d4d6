// Cameras: perspective or orthographic views looking along their object's +z, with +x to the
// right of the screen and +y up. Screen points are pixels from the bottom-left corner of the
// screen (the third value is the depth in world units in front of the camera); viewport points run
// from 0 to 1.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "engine/bounds.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/ray.h"
#include "engine/registry.h"

namespace engine {

// Points p with Dot(normal, p) + distance >= 0 are on the inner side.
struct Plane {
    Vector3 normal{0, 1, 0};
    float distance = 0;
    float GetDistanceToPoint(const Vector3& p) const { return math::Dot(normal, p) + distance; }
};

enum class CameraClearFlags : std::uint8_t { SolidColor, Gradient, Depth, Nothing };
std::span<const std::string_view> EnumNames(CameraClearFlags);

class Camera : public Component {
    SNOWBOUND_COMPONENT(Camera, Component)
public:
    // The first enabled camera on an active object tagged "MainCamera", or nullptr.
    static Camera* Main();
    // Every enabled camera on an active object, in the order they were enabled.
    static std::span<Camera* const> AllCameras();

    // The designed view: the vertical field of view (degrees) or half-height of an orthographic
    // view, as the design's window shape (DesignAspect) shows them. In a window narrower than the
    // design the camera keeps the design's horizontal extent instead (the player sees more above
    // and below, never less at the sides); in a wider one the vertical extent stays. The share of
    // that extra height shown above the design's view is `_extraHeightAbove` (0.5: evenly; 1: all
    // of it, the lower edge stays where it is designed): the projection shifts, the camera does not
    // turn, so the view's width at every depth stays the design's.
    float FieldOfView() const { return _fieldOfView; }  // vertical, degrees
    void SetFieldOfView(float degrees) { _fieldOfView = degrees; }
    float ExtraHeightAbove() const { return _extraHeightAbove; }
    void SetExtraHeightAbove(float share) { _extraHeightAbove = share; }
    bool Orthographic() const { return _orthographic; }
    void SetOrthographic(bool ortho) { _orthographic = ortho; }
    float OrthographicSize() const { return _orthographicSize; }  // half the view's height
    void SetOrthographicSize(float size) { _orthographicSize = size; }
    float NearClipPlane() const { return _nearClipPlane; }
    float FarClipPlane() const { return _farClipPlane; }
    void SetClipPlanes(float nearPlane, float farPlane) {
        _nearClipPlane = nearPlane;
        _farClipPlane = farPlane;
    }
    CameraClearFlags ClearFlags() const { return _clearFlags; }
    void SetClearFlags(CameraClearFlags f) { _clearFlags = f; }
    const Color& BackgroundColor() const { return _backgroundColor; }
    void SetBackgroundColor(const Color& c) { _backgroundColor = c; }
    // Gradient sky: horizon colour at the bottom of the screen, top colour at the top.
    const Color& SkyTopColor() const { return _skyTopColor; }
    const Color& SkyHorizonColor() const { return _skyHorizonColor; }
    void SetSkyColors(const Color& top, const Color& horizon) {
        _skyTopColor = top;
        _skyHorizonColor = horizon;
    }
    LayerMask CullingMask() const { return _cullingMask; }
    void SetCullingMask(LayerMask m) { _cullingMask = m; }
    // Cameras draw in increasing depth.
    float Depth() const { return _depth; }

    // The screen this camera draws to, in pixels (the runtime's screen size).
    int PixelWidth() const;
    int PixelHeight() const;
    float Aspect() const;
    // Width over height the view is designed for: `_designAspect`, or when 0 the project's
    // ("display"/"designAspect" in project.json, 16:9 by default).
    float DesignAspect() const;
    // The vertical field of view (degrees) and orthographic half-height used in this window.
    float EffectiveFieldOfView() const;
    float EffectiveOrthographicSize() const;

    // World to camera space with the camera's axes (x right, y up, z forward).
    Matrix4 WorldToCameraMatrix() const;
    // World to GL eye space: as above with z negated, since GL looks down -z.
    Matrix4 ViewMatrix() const;
    // GL eye space to clip space.
    Matrix4 ProjectionMatrix() const;
    Matrix4 ViewProjectionMatrix() const { return ProjectionMatrix() * ViewMatrix(); }

    Ray ScreenPointToRay(const Vector3& screenPoint) const;
    Ray ViewportPointToRay(const Vector3& viewportPoint) const;
    // x, y in pixels from the bottom-left corner; z the depth in world units in front of the
    // camera (negative behind it).
    Vector3 WorldToScreenPoint(const Vector3& world) const;
    Vector3 WorldToViewportPoint(const Vector3& world) const;
    // z is the depth in front of the camera where the point is taken.
    Vector3 ScreenToWorldPoint(const Vector3& screenPoint) const;
    Vector3 ViewportToWorldPoint(const Vector3& viewportPoint) const;
    Vector3 ScreenToViewportPoint(const Vector3& screenPoint) const;
    Vector3 ViewportToScreenPoint(const Vector3& viewportPoint) const;

    // Left, right, bottom, top, near, far; normals point into the view volume.
    void CalculateFrustumPlanes(std::array<Plane, 6>& planes) const;
    // False only when the box is wholly outside one of the planes.
    static bool TestPlanesAABB(std::span<const Plane, 6> planes, const Bounds& bounds);

    ~Camera() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    float _fieldOfView = 60;
    bool _orthographic = false;
    float _orthographicSize = 5;
    float _nearClipPlane = 0.3f;
    float _farClipPlane = 1000;
    CameraClearFlags _clearFlags = CameraClearFlags::Gradient;
    Color _backgroundColor{0.19f, 0.30f, 0.47f, 1};
    Color _skyTopColor{0.36f, 0.56f, 0.86f, 1};
    Color _skyHorizonColor{0.86f, 0.91f, 0.97f, 1};
    LayerMask _cullingMask = LayerMask::Everything();
    float _depth = 0;
    float _designAspect = 0;  // 0: the project's
    float _extraHeightAbove = 0.5f;

    // Half the view's height at unit depth (perspective) or in world units (orthographic).
    float HalfHeight() const;
    // How far the view's centre sits above the camera's axis, in the same units: 0 unless a
    // window narrower than designed shows its extra height unevenly.
    float CenterShift() const;
};

}  // namespace engine

/*
 * Fetches the camera's six frustum planes once, then tests the renderers' bounds against them one
 * by one, stopping at the first hit.
 */
#include "core/camera_extension.h"

#include <array>

namespace game {

bool CameraExtension::IsVisible(const engine::Camera& camera, std::span<engine::Renderer* const> renderers) {
    if (renderers.empty()) return false;
    std::array<engine::Plane, 6> planes;
    camera.CalculateFrustumPlanes(planes);
    for (engine::Renderer* r : renderers)
        if (r && engine::Camera::TestPlanesAABB(planes, r->GetBounds())) return true;
    return false;
}

}  // namespace game

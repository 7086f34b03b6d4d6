// Whether any of a set of renderers lies in a camera's view volume (a geometric test, independent
// of whether the renderers are drawn).
#pragma once

#include <span>

#include "engine/camera.h"
#include "engine/render.h"

namespace game {

class CameraExtension {
public:
    // True when the world box of at least one renderer is wholly or partly inside the view
    // volume; false for an empty list. Null entries are skipped.
    static bool IsVisible(const engine::Camera& camera, std::span<engine::Renderer* const> renderers);
};

}  // namespace game

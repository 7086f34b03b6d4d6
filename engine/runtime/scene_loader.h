// Scene and template files: JSON, one entry per scene object (name, tag, layer, active,
// transform, components, children, or "template" for a copy of a template). A file that cannot
// be used fails as a whole with "file: /json/pointer: what is wrong".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/runtime.h"

namespace engine {

class SceneLoader {
public:
    // Builds a scene file's objects, not yet in play; returns the roots in file order.
    static std::vector<SceneObject*> BuildScene(Scene& scene, std::string_view label,
                                                std::string_view text);
    // A template by name ("fight/snowball" is templates/fight/snowball.json), loaded once.
    static SceneObject& LoadTemplate(std::string_view name);
    // Loads every scene and template under the assets folder; returns every problem found.
    static std::vector<std::string> CheckAll();
};

}  // namespace engine

// Private to the render backend: model files and the asset loaders.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/render.h"

namespace engine {

// assets/models/NAME.json: {"parts": [{"name", "mesh", "position", "rotation" (Euler degrees),
// "scale", "size", "color", "material", "children": [...]}]}. "scale" is the part's transform
// scale, which its children inherit; "size" scales only the part's own mesh (baked into a mesh
// shared by every copy of the model), so parts can be sized freely without shrinking what hangs
// below them.
struct ModelPart {
    std::string name;
    Mesh* mesh = nullptr;
    std::shared_ptr<Mesh> sized;  // the mesh baked at `size`, when a size is given
    Material* material = nullptr;
    Vector3 position{0, 0, 0};
    Quaternion rotation{1, 0, 0, 0};
    Vector3 scale{1, 1, 1};
    Color color{};
    std::vector<ModelPart> children;
};

class Model : public Asset {
public:
    static constexpr std::string_view AssetKind = "model";
    std::vector<ModelPart> parts;
};

// Registers the mesh, material and model loaders and the "model" scene-file key (once).
void RegisterRenderAssets();
// The built-in lit material used by renderers that name none.
Material& DefaultMaterial();
// Reads a colour: [r, g, b], [r, g, b, a] or "#rrggbb" / "#rrggbbaa"; false when malformed.
bool ParseColor(const nlohmann::json& v, Color& out);

}  // namespace engine

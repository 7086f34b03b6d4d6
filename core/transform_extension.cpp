#include "core/transform_extension.h"

namespace game {

void TransformExtension::ReplicateTransformHierarchy(engine::Transform& dest, const engine::Transform& src) {
    // Rotation before position, parents before children: each child is set after its parent moved.
    dest.SetRotation(src.Rotation());
    dest.SetPosition(src.Position());
    for (engine::Transform* child : src.Children())
        if (engine::Transform* found = FindChild(dest, *child)) ReplicateTransformHierarchy(*found, *child);
}

engine::Transform* TransformExtension::FindChild(const engine::Transform& dest, const engine::Transform& srcChild) {
    const std::string& name = srcChild.Object().Name();
    for (engine::Transform* child : dest.Children())
        if (child->Object().Name() == name) return child;
    return nullptr;
}

}  // namespace game

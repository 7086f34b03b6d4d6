// Copying the pose of one transform hierarchy onto another by child names (animated model to its
// ragdoll).
#pragma once

#include "engine/scene_object.h"

namespace game {

class TransformExtension {
public:
    // dest and its descendants take the world rotation, then position, of their namesakes under
    // src (first child of that name, child order); unmatched subtrees are left alone. No scale.
    static void ReplicateTransformHierarchy(engine::Transform& dest, const engine::Transform& src);

private:
    static engine::Transform* FindChild(const engine::Transform& dest, const engine::Transform& srcChild);
};

}  // namespace game

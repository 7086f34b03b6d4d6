// Private to the render backend: static batching. Opaque mesh renderers that have stood still
// (same world matrix, drawn mesh, material, colour and layer) for kStillFrames frames are merged,
// per layer, material and 24-m ground cell (of the topmost ancestor), into one world-space mesh
// drawn in one call. Every
// frame each member is checked again: one that changed breaks its batch (the rest are merged
// again without it, and it is never batched again), one no longer drawn (disabled, destroyed)
// breaks it too. Visibility and its callbacks stay per renderer (the visibility pass never sees
// batches); only the drawing is shared. The follow table has a fixed size and a batch keeps its
// mesh's memory when it is built again: nothing is allocated after the first builds, half a
// second after a scene starts, unless a batch grows. A batch is built in the free place whose
// memory fits it most tightly, and a place grows to exactly what it holds, so that over a long
// session the places do not each grow in turn to the largest batch ever built.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/bounds.h"
#include "engine/render.h"

namespace engine {

class StaticBatches {
public:
    static constexpr std::uint32_t kStillFrames = 30;
    static constexpr float kCellSize = 24.0f;

    struct Batch {
        std::unique_ptr<Mesh> mesh;
        const Material* material = nullptr;
        int layer = 0;
        std::int32_t cellX = 0, cellZ = 0;
        Bounds bounds;
        bool valid = false;
        std::vector<const MeshRenderer*> members;
    };

    StaticBatches();
    // Once a frame, before drawing: follows every mesh renderer, breaks batches whose members
    // changed or went, and builds batches of what has stood still long enough.
    // `eye` and `ahead` are the first camera's: a batch lays its members out in the order the
    // instanced runs would be drawn from there (nearest mesh first), so surfaces that touch end
    // up as they did.
    void Update(const Vector3& eye, const Vector3& ahead);
    // Whether this renderer is drawn by a valid batch this frame.
    bool Batched(const MeshRenderer* renderer) const;
    const std::vector<Batch>& Batches() const { return _batches; }
    // How many batches were built so far (a rebuild counts again).
    int Builds() const { return _builds; }

private:
    struct Slot {
        const MeshRenderer* renderer = nullptr;  // nullptr: free
        const Mesh* mesh = nullptr;
        std::uint64_t version = 0;  // the mesh's: edited in place, it counts as changed
        const Material* material = nullptr;
        Matrix4 world{1.0f};
        Color color;
        int layer = 0;
        std::uint32_t still = 0;
        std::uint64_t seen = 0;
        std::int32_t batch = -1;
        bool moved = false;  // changed while batched: drawn on its own from now on
    };

    Slot* Find(const MeshRenderer* renderer);
    const Slot* Find(const MeshRenderer* renderer) const;
    Slot* Insert(const MeshRenderer* renderer);
    void Break(std::int32_t batch);
    bool Candidate(const Slot& s) const;
    void Build(int layer, const Material* material, std::int32_t cellX, std::int32_t cellZ);
    std::size_t PlaceFor(std::size_t vertices, std::size_t indices);
    // Drops the slots of renderers not drawn for a while (gone with their scene).
    void Compact();

    std::vector<Slot> _slots;  // open addressing, linear probing, fixed capacity
    std::vector<Slot> _spare;  // the same size, for Compact
    std::vector<Batch> _batches;
    std::vector<std::size_t> _pending;
    std::vector<std::size_t> _members;                       // scratch of Build
    std::vector<std::pair<const Mesh*, float>> _meshDepths;  // scratch of Build
    Vector3 _eye{0}, _ahead{0, 0, 1};
    std::uint64_t _frame = 0;
    std::size_t _used = 0;
    bool _brokeThisFrame = false;
    int _builds = 0;
};

}  // namespace engine

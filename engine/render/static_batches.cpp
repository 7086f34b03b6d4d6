#include "engine/render/static_batches.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "engine/render/render_assets.h"
#include "engine/render/render_lists.h"
#include "engine/scene_object.h"

namespace engine {

namespace {

constexpr std::size_t kCapacity = 1 << 14;     // slots; a power of two
// Tracking stops at 12288 of 16384 slots, so probe runs stay short and a search for an unknown
// renderer soon meets a free slot.
constexpr std::size_t kMostTracked = kCapacity * 3 / 4;
constexpr int kMostVerticesPerMember = 4096;   // bigger meshes are drawn on their own
constexpr std::uint64_t kForgetFrames = 1024;  // a renderer not drawn this long loses its slot

std::size_t HashOf(const void* p) {
    auto v = reinterpret_cast<std::uintptr_t>(p);
    v ^= v >> 17;
    v *= 0xed5ad4bbu;
    v ^= v >> 11;
    return static_cast<std::size_t>(v) & (kCapacity - 1);
}

const Material* MaterialOf(const MeshRenderer& mr) {
    return mr.SharedMaterial() ? mr.SharedMaterial() : &DefaultMaterial();
}

// floor rather than a plain cast: -1 falls in cell -1 and 1 in cell 0, where truncation would put
// both in cell 0.
std::int32_t CellOf(float v) { return static_cast<std::int32_t>(std::floor(v / StaticBatches::kCellSize)); }

// Where a renderer's topmost ancestor stands: all the parts of one model share a cell, so the
// parts that touch (a snowcap on its cone) are laid out in one batch, in drawing order.
Vector3 AnchorOf(const MeshRenderer& mr) {
    const Transform* t = &mr.GetTransform();
    while (t->Parent()) t = t->Parent();
    return t->Position();
}

}  // namespace

StaticBatches::StaticBatches() : _slots(kCapacity), _spare(kCapacity) {
    _batches.reserve(256);
    _pending.reserve(1024);
    _members.reserve(1024);
    _meshDepths.reserve(256);
}

StaticBatches::Slot* StaticBatches::Find(const MeshRenderer* renderer) {
    return const_cast<Slot*>(static_cast<const StaticBatches*>(this)->Find(renderer));
}

const StaticBatches::Slot* StaticBatches::Find(const MeshRenderer* renderer) const {
    for (std::size_t i = HashOf(renderer), n = 0; n < kCapacity; i = (i + 1) & (kCapacity - 1), ++n) {
        if (_slots[i].renderer == renderer) return &_slots[i];
        // A free slot can end the search because slots are never freed one by one; Compact drops
        // them by inserting the rest anew. Clearing a single slot would hide entries that were
        // probed past it.
        if (!_slots[i].renderer) return nullptr;
    }
    return nullptr;
}

StaticBatches::Slot* StaticBatches::Insert(const MeshRenderer* renderer) {
    // Does not look for an existing entry: the caller must know the renderer is absent, and must
    // count _used itself.
    for (std::size_t i = HashOf(renderer), n = 0; n < kCapacity; i = (i + 1) & (kCapacity - 1), ++n)
        if (!_slots[i].renderer) {
            _slots[i] = Slot{};
            _slots[i].renderer = renderer;
            return &_slots[i];
        }
    return nullptr;
}

bool StaticBatches::Batched(const MeshRenderer* renderer) const {
    const Slot* s = Find(renderer);
    return s && s->batch >= 0 && _batches[static_cast<std::size_t>(s->batch)].valid;
}

// The members keep their slots and their still counts, so those that did not change can be merged
// again in the same frame.
void StaticBatches::Break(std::int32_t index) {
    Batch& b = _batches[static_cast<std::size_t>(index)];
    if (!b.valid) return;
    b.valid = false;
    _brokeThisFrame = true;
    for (const MeshRenderer* m : b.members)
        if (Slot* s = Find(m); s && s->batch == index) s->batch = -1;
    b.members.clear();  // the mesh keeps its memory for the next build in this place
}

bool StaticBatches::Candidate(const Slot& s) const {
    // The seen test comes before anything is read through the slot's pointers, since a slot from
    // an earlier frame may name a destroyed renderer. Comparing with GetMesh keeps out a deformed
    // copy, and the batch test ends a slot's candidacy once Build has taken it.
    return s.renderer && s.seen == _frame && !s.moved && s.batch < 0 && s.still >= kStillFrames &&
           !s.material->Transparent() && s.color.a >= 0.999f && s.mesh == s.renderer->GetMesh() &&
           s.mesh->VertexCount() <= kMostVerticesPerMember && s.mesh->blendShapes.size() <= 1;
}

void StaticBatches::Compact() {
    std::swap(_slots, _spare);
    for (Slot& s : _slots) s = Slot{};
    _used = 0;
    for (const Slot& old : _spare) {
        // At frame 2048 a slot last seen at 1023 goes and one seen at 1024 stays.
        if (!old.renderer || old.seen + kForgetFrames < _frame) continue;
        if (Slot* s = Insert(old.renderer)) {
            *s = old;
            ++_used;
        }
    }
}

void StaticBatches::Update(const Vector3& eye, const Vector3& ahead) {
    _eye = eye, _ahead = ahead;
    ++_frame;
    if (_frame % kForgetFrames == 0) Compact();
    _pending.clear();
    auto& renderers = RenderLists::Renderers();
    for (std::size_t i = 0; i < renderers.Size(); ++i) {
        auto* mr = Cast<MeshRenderer>(renderers[i]);
        if (!mr || !mr->GetMesh()) continue;
        Slot* s = Find(mr);
        if (!s) {
            if (_used >= kMostTracked || !(s = Insert(mr))) continue;
            ++_used;
        }
        const Mesh* drawn = mr->DrawnMesh();
        const Material* material = MaterialOf(*mr);
        const Matrix4& world = mr->GetTransform().LocalToWorld();
        const Color& color = mr->GetColor();
        const int layer = mr->Object().Layer();
        // The matrix is compared bit for bit, so the slightest move counts. A new slot has seen 0
        // and cannot match, so its count starts at 0: a renderer first seen in frame 1 and
        // unchanged since reaches 30 in frame 31.
        const bool same = s->seen != 0 && s->mesh == drawn && s->version == drawn->Version() &&
                          s->material == material && s->layer == layer &&
                          std::memcmp(&s->world, &world, sizeof world) == 0 && s->color.r == color.r &&
                          s->color.g == color.g && s->color.b == color.b && s->color.a == color.a;
        if (same) {
            ++s->still;
        } else {
            if (s->batch >= 0) {
                s->moved = true;
                Break(s->batch);
            }
            s->mesh = drawn, s->version = drawn->Version(), s->material = material, s->world = world, s->color = color, s->layer = layer;
            s->still = 0;
        }
        s->seen = _frame;
        if (Candidate(*s)) _pending.push_back(static_cast<std::size_t>(s - _slots.data()));
    }
    // A member no longer drawn (disabled, deactivated, destroyed) takes its batch with it.
    for (std::size_t b = 0; b < _batches.size(); ++b) {
        if (!_batches[b].valid) continue;
        if (_batches[b].material->Transparent()) {  // drawn opaque, it would be wrong now
            Break(static_cast<std::int32_t>(b));
            continue;
        }
        for (const MeshRenderer* m : _batches[b].members) {
            const Slot* s = Find(m);
            if (!s || s->seen != _frame) {
                // Break empties the member list being walked, so the loop has to stop right after
                // it.
                Break(static_cast<std::int32_t>(b));
                break;
            }
        }
    }
    // New candidates: their group's batch is built again with them (a member of a batch broken
    // just now is one again, unless it was what changed).
    if (_pending.empty() && !_brokeThisFrame) return;
    if (_brokeThisFrame) {
        // The first pass tested some slots before a later break released them, so the whole table
        // is tested again.
        _pending.clear();
        for (std::size_t i = 0; i < _slots.size(); ++i)
            if (Candidate(_slots[i])) _pending.push_back(i);
    }
    _brokeThisFrame = false;
    for (std::size_t i : _pending) {
        const Slot& s = _slots[i];
        if (s.batch >= 0) continue;  // built with an earlier group this frame
        const Vector3 c = AnchorOf(*s.renderer);
        const std::int32_t cx = CellOf(c.x), cz = CellOf(c.z);
        for (std::size_t b = 0; b < _batches.size(); ++b) {
            const Batch& old = _batches[b];
            // The group's old batch goes first, which makes its members candidates again when
            // Build collects them, and the group ends up as one batch.
            if (old.valid && old.layer == s.layer && old.material == s.material && old.cellX == cx && old.cellZ == cz)
                Break(static_cast<std::int32_t>(b));
        }
        Build(s.layer, s.material, cx, cz);
    }
    // Build has already dealt with the breaks made in this loop; left set, the flag would force a
    // full scan next frame.
    _brokeThisFrame = false;
}

// The place for a batch of `vertices` and `indices`: of the places free, the one whose mesh
// memory fits it most tightly, else the largest (to grow the least), else a new one. First fit
// would let every place grow in turn to the largest batch ever built, and the memory with it.
std::size_t StaticBatches::PlaceFor(std::size_t vertices, std::size_t indices) {
    std::size_t best = _batches.size(), largest = _batches.size();
    auto bytes = [](const Mesh& m) {
        return m.positions.capacity() * sizeof(Vector3) + m.indices.capacity() * sizeof(std::uint32_t);
    };
    for (std::size_t i = 0; i < _batches.size(); ++i) {
        const Batch& b = _batches[i];
        if (b.valid || !b.mesh) continue;
        const Mesh& m = *b.mesh;
        if (largest == _batches.size() || bytes(m) > bytes(*_batches[largest].mesh)) largest = i;
        if (m.positions.capacity() >= vertices && m.indices.capacity() >= indices &&
            (best == _batches.size() || bytes(m) < bytes(*_batches[best].mesh)))
            best = i;
    }
    if (best < _batches.size()) return best;
    if (largest < _batches.size()) return largest;
    _batches.emplace_back();
    _batches.back().mesh = std::make_unique<Mesh>();
    return _batches.size() - 1;
}

void StaticBatches::Build(int layer, const Material* material, std::int32_t cellX, std::int32_t cellZ) {
    _members.clear();
    _meshDepths.clear();
    std::size_t vertices = 0, indices = 0;
    for (std::size_t i = 0; i < _slots.size(); ++i) {
        const Slot& s = _slots[i];
        if (!Candidate(s)) continue;
        if (s.layer != layer || s.material != material) continue;
        const Vector3 c = AnchorOf(*s.renderer);
        if (CellOf(c.x) != cellX || CellOf(c.z) != cellZ) continue;
        _members.push_back(i);
        vertices += s.mesh->positions.size();
        indices += s.mesh->indices.size();
        bool known = false;
        for (auto& [mesh, depth] : _meshDepths) known = known || mesh == s.mesh;
        if (!known) _meshDepths.push_back({s.mesh, std::numeric_limits<float>::max()});
    }
    const std::size_t index = PlaceFor(vertices, indices);
    Batch& b = _batches[index];
    Mesh& out = *b.mesh;
    out.positions.clear();
    out.normals.clear();
    out.colors.clear();
    out.indices.clear();
    // Exactly what it takes when it grows: no slack left by doubling.
    out.positions.reserve(vertices);
    out.normals.reserve(vertices);
    out.colors.reserve(vertices);
    out.indices.reserve(indices);
    b.material = material;
    b.layer = layer;
    b.cellX = cellX, b.cellZ = cellZ;
    // The instanced runs go nearest first, each run's depth its nearest instance's.
    for (const Slot& s : _slots) {
        if (!s.renderer || s.seen != _frame) continue;
        for (auto& [mesh, depth] : _meshDepths)
            if (mesh == s.mesh) depth = std::min(depth, math::Dot(s.renderer->GetBounds().center - _eye, _ahead));
    }
    auto depthOf = [&](const Mesh* m) {
        for (const auto& [mesh, depth] : _meshDepths)
            if (mesh == m) return depth;
        return 0.0f;
    };
    std::sort(_members.begin(), _members.end(), [&](std::size_t a, std::size_t b) {
        const Mesh *ma = _slots[a].mesh, *mb = _slots[b].mesh;
        if (ma == mb) return a < b;
        const float da = depthOf(ma), db = depthOf(mb);
        if (da != db) return da < db;
        return ma < mb;
    });
    for (std::size_t i : _members) {
        Slot& s = _slots[i];
        // As the lit shader does it: positions and normals through the world matrix (normals
        // normalised after, not through the inverse transpose), colours times the tint.
        const Mesh& m = *s.mesh;
        const Matrix4& w = s.world;
        const glm::mat3 n3(w);
        const auto base = static_cast<std::uint32_t>(out.positions.size());
        for (std::size_t v = 0; v < m.positions.size(); ++v) {
            out.positions.push_back(Vector3(w * Vector4(m.positions[v], 1)));
            const Vector3 n = n3 * (v < m.normals.size() ? m.normals[v] : Vector3(0, 1, 0));
            const float len = glm::length(n);
            out.normals.push_back(len > 1e-12f ? n / len : n);
            const Color vc = v < m.colors.size() ? m.colors[v] : Color{};
            out.colors.push_back({vc.r * s.color.r, vc.g * s.color.g, vc.b * s.color.b, vc.a * s.color.a});
        }
        // The same world positions in the same order: the culling sees what the instanced draw
        // saw, mirrored parts included.
        for (std::uint32_t idx : m.indices) out.indices.push_back(base + idx);
        b.members.push_back(s.renderer);
        s.batch = static_cast<std::int32_t>(index);
    }
    out.MarkChanged();
    b.bounds = out.LocalBounds();
    b.valid = !b.members.empty();
    ++_builds;
}

}  // namespace engine

// The physics world's queries: rays, sphere casts and overlaps.
#include "engine/physics/world_parts.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/frame_counters.h"
#include "engine/log.h"
#include "engine/project.h"

namespace engine::physics_detail {

// ---- queries ---------------------------------------------------------------------------------

namespace {

// Turns a Bullet hit into the collider that was struck. For a compound, Bullet puts the child
// index in m_triangleIndex, and RebuildBody adds children in the order of the record's parts, so
// the index picks the right part. A hit without shape info gives -1.
Collider* HitCollider(const btCollisionWorld::LocalRayResult& r) {
    const Record* rec = RecordOf(r.m_collisionObject);
    if (!rec) return nullptr;
    int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    return rec->PartFor(index);
}

// A body's record names its own rigidBody. Other records use attachedBody, which Home sets for a
// trigger zone under a body and leaves null for a static collider.
RigidBody* BodyOfCollider(const Collider* c, const Record* rec) {
    if (!rec) return nullptr;
    (void)c;
    return rec->kind == Record::Kind::Body ? rec->rigidBody : rec->attachedBody;
}

struct RayFilter : btCollisionWorld::RayResultCallback {
    std::uint32_t mask;
    bool triggers;
    RayFilter(std::uint32_t m, bool t) : mask(m), triggers(t) {}
    // The coarse test, made for each object before its shapes. A body's layerBits joins its own
    // layer with those of its parts: a body on layer 0 with a part on layer 3 has 1 | 8 = 9, so
    // mask 8 lets it through and Accept then turns down a hit on a layer 0 part. Parked records,
    // with added false, are skipped.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const Record* r = RecordOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        if (!r || !r->added) return false;
        if (r->kind == Record::Kind::Trigger && !triggers) return false;
        std::uint32_t bits = r->kind == Record::Kind::Body ? r->layerBits : 1u << (r->layer & 31);
        return (bits & mask) != 0;
    }
    bool Accept(const Collider* c) const {
        return c && (mask & (1u << (c->Object().Layer() & 31))) && (triggers || !c->IsTrigger());
    }
};

void FillHit(RaycastHit& h, const btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace,
             Collider* c, const btVector3& from, const btVector3& to, float length) {
    // Bullet may give the normal in the object's own space; the object's rotation then brings it
    // to world space.
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    btVector3 dir = to - from;
    if (n.dot(dir) > 0) n = -n;  // triangles are hit from either side; face the ray
    if (n.length2() > 0) n.normalize();
    // The fraction runs from 0 at the origin to 1 at the far end, so 0.25 on a ray of length 20
    // gives a distance of 5.
    h.point = FromBt(from.lerp(to, r.m_hitFraction));
    h.normal = FromBt(n);
    h.distance = r.m_hitFraction * length;
    h.collider = c;
    h.rigidBody = BodyOfCollider(c, RecordOf(r.m_collisionObject));
    h.object = &c->Object();
}

}  // namespace

// Finds the nearest accepted hit. Sync comes first so that changes made since the last step are
// seen. On a miss, hit is left as it was, and hit may be null when the caller needs just the yes
// or no.
bool World::Raycast(const Ray& ray, RaycastHit* hit, float maxDistance, LayerMask mask, bool triggers) {
    Sync();
    Vector3 dir = math::Normalize(ray.direction);
    // The cap keeps the end point finite when the caller passes infinity. The test below is
    // written as !(length > 0) so that NaN is refused along with zero and negative lengths.
    float length = std::min(maxDistance, 1e6f);
    if (dir == Vector3(0, 0, 0) || !(length > 0)) return false;
    btVector3 from = ToBt(ray.origin), to = ToBt(ray.origin + dir * length);
    struct Closest : RayFilter {
        using RayFilter::RayFilter;
        RaycastHit best;
        btVector3 from, to;
        float length = 0;
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
            Collider* c = HitCollider(r);
            // Returning the unchanged fraction for a refused hit keeps the ray at its present
            // length, so a collider behind the refused one can still be found.
            if (!Accept(c) || r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
            m_closestHitFraction = r.m_hitFraction;
            // hasHit looks at m_collisionObject, so it must be set for the hit to count.
            m_collisionObject = r.m_collisionObject;
            FillHit(best, r, normalInWorldSpace, c, from, to, length);
            return m_closestHitFraction;
        }
    } cb(mask.value, triggers);
    cb.from = from;
    cb.to = to;
    cb.length = length;
    _world->rayTest(from, to, cb);
    if (!cb.hasHit()) return false;
    if (hit) *hit = cb.best;
    return true;
}

// Fills hits with the nearest colliders in order of distance and returns how many were written.
// When there are more colliders than room, the farthest ones drop out.
int World::RaycastAll(const Ray& ray, std::span<RaycastHit> hits, float maxDistance, LayerMask mask,
                      bool triggers) {
    Sync();
    Vector3 dir = math::Normalize(ray.direction);
    float length = std::min(maxDistance, 1e6f);
    if (hits.empty() || dir == Vector3(0, 0, 0) || !(length > 0)) return 0;
    btVector3 from = ToBt(ray.origin), to = ToBt(ray.origin + dir * length);
    struct All : RayFilter {
        using RayFilter::RayFilter;
        std::span<RaycastHit> out;
        int count = 0;
        btVector3 from, to;
        float length = 0;
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
            Collider* c = HitCollider(r);
            // Returning 1 here and below leaves the ray at full length; a smaller value would cut
            // off hits that lie farther along.
            if (!Accept(c)) return 1;
            const int cap = static_cast<int>(out.size());
            float d = r.m_hitFraction * length;
            // One hit per collider: its nearest.
            for (int k = 0; k < count; ++k) {
                if (out[static_cast<std::size_t>(k)].collider != c) continue;
                if (d >= out[static_cast<std::size_t>(k)].distance) return 1;
                // The new hit is nearer than the one stored for this collider, so the old entry is
                // taken out and the gap closed before the new one is sorted in.
                for (int m = k; m + 1 < count; ++m) out[static_cast<std::size_t>(m)] = out[static_cast<std::size_t>(m + 1)];
                --count;
                break;
            }
            if (count == cap && d >= out[static_cast<std::size_t>(cap - 1)].distance) return 1;
            // An insertion into a sorted list; when full, the last slot is given up. With room for
            // 2 holding 4 and 9, a hit at 6 starts at slot 1, stays there since 4 is not greater,
            // and replaces 9.
            int pos = count < cap ? count : cap - 1;
            while (pos > 0 && out[static_cast<std::size_t>(pos - 1)].distance > d) {
                out[static_cast<std::size_t>(pos)] = out[static_cast<std::size_t>(pos - 1)];
                --pos;
            }
            FillHit(out[static_cast<std::size_t>(pos)], r, normalInWorldSpace, c, from, to, length);
            if (count < cap) ++count;
            m_collisionObject = r.m_collisionObject;
            return 1;
        }
    } cb(mask.value, triggers);
    cb.out = hits;
    cb.from = from;
    cb.to = to;
    cb.length = length;
    _world->rayTest(from, to, cb);
    return cb.count;
}

// Tests a box against each record: first by bounding box, then by shape through Narrow. With
// stopAtFirst the answer is just 0 or 1 and results is not written.
int World::OverlapBox(const Vector3& center, const Vector3& halfExtents, const Quaternion& rotation,
                      std::span<Collider*> results, LayerMask mask, bool triggers, bool stopAtFirst) {
    Sync();
    Vector3 he = AbsVec(halfExtents);
    if (!(he.x > 0 && he.y > 0 && he.z > 0)) return 0;
    btBoxShape box(ToBt(he));
    // The margin is cut for thin boxes: a smallest half extent of 0.05 gives 0.01, while 1 keeps
    // 0.04.
    box.setMargin(std::min(btScalar(0.04), std::min(he.x, std::min(he.y, he.z)) * btScalar(0.2)));
    btCollisionObject probe;
    probe.setCollisionShape(&box);
    probe.setWorldTransform(ToBt(center, rotation));
    btVector3 mn, mx;
    box.getAabb(probe.getWorldTransform(), mn, mx);
    _scratchColliders.clear();
    bool done = false;
    auto visit = [&](Record* rec) {
        if (done || !rec->added) return;
        if (rec->kind == Record::Kind::Trigger && !triggers) return;
        btCollisionObject* o = rec->Object();
        const btBroadphaseProxy* proxy = o->getBroadphaseHandle();
        if (!proxy || !TestAabbAgainstAabb2(mn, mx, proxy->m_aabbMin, proxy->m_aabbMax)) return;
        Narrow(&probe, o, [&](int index) {
            Collider* c = rec->PartFor(index);
            if (!c || !(mask.value & (1u << (c->Object().Layer() & 31)))) return;
            if (c->IsTrigger() && !triggers) return;
            if (std::find(_scratchColliders.begin(), _scratchColliders.end(), c) == _scratchColliders.end())
                _scratchColliders.push_back(c);
            if (stopAtFirst) done = true;
        });
    };
    for (Record* r : _bodies) visit(r);
    for (Record* r : _statics) visit(r);
    for (Record* r : _triggers) visit(r);
    if (stopAtFirst) return _scratchColliders.empty() ? 0 : 1;
    // Sorting by serial before the cut makes both the order and the choice of colliders
    // independent of the order of the world's lists.
    std::sort(_scratchColliders.begin(), _scratchColliders.end(),
              [](const Collider* a, const Collider* b) { return a->_serial < b->_serial; });
    std::size_t n = std::min(results.size(), _scratchColliders.size());
    for (std::size_t i = 0; i < n; ++i) results[i] = _scratchColliders[i];
    return static_cast<int>(n);
}

// Reads the pose Bullet holds now, without a Sync. A collider that has not joined, is parked or
// has no shape gives empty Bounds.
Bounds World::BoundsOf(const Collider& c) const {
    const Record* home = c._state->home;
    if (!home || !home->added || !c._state->shape) return Bounds();
    btVector3 mn, mx;
    if (home->kind != Record::Kind::Body || home->direct) {
        const btCollisionObject* o = home->Object();
        c._state->shape->getAabb(o->getWorldTransform(), mn, mx);
    } else {
        int index = -1;
        for (std::size_t i = 0; i < home->parts.size(); ++i)
            if (home->parts[i] == &c) index = static_cast<int>(i);
        // The parts list can be ahead of the compound until RebuildBody has run, so the index is
        // checked against the children that really exist.
        if (index < 0 || index >= home->compound->getNumChildShapes()) return Bounds();
        btTransform t = home->body->getWorldTransform() * home->compound->getChildTransform(index);
        c._state->shape->getAabb(t, mn, mx);
    }
    return Bounds::FromMinMax(FromBt(mn), FromBt(mx));
}

}  // namespace engine::physics_detail

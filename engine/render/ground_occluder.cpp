// Opaque ground as an occluder: the render backend asks it, per camera, whether a renderer's world
// bounds lie wholly out of sight under it.
#include <algorithm>
#include <array>
#include <vector>

#include "engine/render.h"

namespace engine {

namespace {
std::vector<GroundOccluder*>& Occluders() {
    static std::vector<GroundOccluder*> list;
    return list;
}
bool g_listChanged = true;  // a ground was switched on or off since the last PrepareFrame
}  // namespace

SNOWBOUND_REGISTER(GroundOccluder) {
    SNOWBOUND_FIELD(_center);
    SNOWBOUND_FIELD(_size);
}

GroundOccluder::~GroundOccluder() { GroundOccluder::OnDisable(); }

void GroundOccluder::OnEnable() {
    auto& list = Occluders();
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
    _worldToLocal = glm::inverse(GetTransform().LocalToWorld());
    _preparedStamp = GetTransform().ChangeStamp();
    g_listChanged = true;
}

void GroundOccluder::OnDisable() {
    auto& list = Occluders();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    g_listChanged = true;
}

bool GroundOccluder::PrepareFrame() {
    bool changed = g_listChanged;
    g_listChanged = false;
    for (GroundOccluder* g : Occluders()) {
        const std::uint64_t stamp = g->GetTransform().ChangeStamp();
        if (stamp != g->_preparedStamp) {
            g->_worldToLocal = glm::inverse(g->GetTransform().LocalToWorld());
            g->_preparedStamp = stamp;
            changed = true;
        }
        if (g->_center != g->_preparedCenter || g->_size != g->_preparedSize) {
            g->_preparedCenter = g->_center;
            g->_preparedSize = g->_size;
            changed = true;
        }
    }
    return changed;
}

bool GroundOccluder::HidesFromCamera(const Bounds& bounds, const Vector3& eye, const Vector3& forward,
                                     float nearClip) {
    for (const GroundOccluder* g : Occluders())
        if (g->Hides(bounds, eye, forward, nearClip)) return true;
    return false;
}

// The sight lines from the eye to the box's points meet the surface in the convex hull of where the
// lines to its corners meet it. When each corner lies under the surface and its line meets the
// surface inside the rectangle and beyond the near plane, the whole hull does (the rectangle is
// convex and depth is linear along the surface), so every sight line to the box passes through drawn
// ground first.
bool GroundOccluder::Hides(const Bounds& bounds, const Vector3& eye, const Vector3& forward, float nearClip) const {
    const float surface = _center.y;
    // Most renderers stand on the ground: the box's highest point in local height settles them
    // (asked first, as it is the cheapest).
    const Vector3 heightRow(_worldToLocal[0][1], _worldToLocal[1][1], _worldToLocal[2][1]);
    const float centerHeight = math::Dot(heightRow, bounds.center) + _worldToLocal[3][1];
    const float halfHeight = math::Dot(glm::abs(heightRow), bounds.extents);
    if (!(centerHeight + halfHeight < surface)) return false;
    const Vector3 eyeLocal(_worldToLocal * Vector4(eye, 1.0f));
    const float heightAbove = eyeLocal.y - surface;
    if (!(heightAbove > 0)) return false;
    const float halfX = 0.5f * std::abs(_size.x), halfZ = 0.5f * std::abs(_size.y);
    const Vector3 mn = bounds.Min(), mx = bounds.Max();
    for (int i = 0; i < 8; ++i) {
        const Vector3 corner((i & 1) ? mx.x : mn.x, (i & 2) ? mx.y : mn.y, (i & 4) ? mx.z : mn.z);
        const Vector3 local(_worldToLocal * Vector4(corner, 1.0f));
        const float below = surface - local.y;
        if (!(below > 0)) return false;
        const float t = heightAbove / (heightAbove + below);  // eye (0) to corner (1)
        const Vector3 hit = eyeLocal + (local - eyeLocal) * t;
        if (std::abs(hit.x - _center.x) > halfX || std::abs(hit.z - _center.z) > halfZ) return false;
        if (t * math::Dot(corner - eye, forward) < nearClip) return false;
    }
    return true;
}

}  // namespace engine

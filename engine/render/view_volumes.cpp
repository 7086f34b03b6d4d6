/*
 * Snapshots the planes, culling mask and position of each active camera, then tells whether a box
 * on a given layer is seen by at least one of them. Sees reads the snapshot alone, so a camera
 * moved after Capture counts from the next Capture on. The epoch rises when the views or the
 * ground occluder change, while the pass count rises with every capture.
 */
#include "engine/render/view_volumes.h"

#include <array>
#include <vector>

#include "engine/camera.h"
#include "engine/render.h"
#include "engine/render/render_lists.h"

namespace engine {

namespace {

struct CameraPlanes {
    std::array<Plane, 6> planes;
    LayerMask mask;
    Vector3 eye, forward;
    float nearClip;  // < 0: orthographic, no ground test
    std::array<Vector3, 6> absNormals;  // per plane, for the boxes' reach along its normal
    // Exact float comparison: the slightest camera movement makes the views differ. absNormals is
    // left out because it follows from the planes.
    friend bool operator==(const CameraPlanes& x, const CameraPlanes& y) {
        for (std::size_t i = 0; i < x.planes.size(); ++i)
            if (x.planes[i].normal != y.planes[i].normal || x.planes[i].distance != y.planes[i].distance)
                return false;
        return x.mask == y.mask && x.eye == y.eye && x.forward == y.forward && x.nearClip == y.nearClip;
    }
};

struct State {
    State() {
        planes.reserve(16);
        lastPlanes.reserve(16);
    }
    std::vector<CameraPlanes> planes;
    std::vector<CameraPlanes> lastPlanes;  // the views the epoch stands for
    std::uint64_t epoch = 1;
    std::uint64_t passes = 0;
};

State& Views() {
    static State state;
    return state;
}

// Camera::TestPlanesAABB, with the planes' absolute normals taken once a capture.
bool InsidePlanes(const CameraPlanes& cp, const Bounds& b) {
    for (std::size_t i = 0; i < cp.planes.size(); ++i) {
        const Vector3& a = cp.absNormals[i];
        // With extents (1, 2, 3) and normal (0.6, 0, -0.8) the reach is 0.6 + 0 + 2.4 = 3: a
        // centre 2.5 behind the plane still passes, one 3.5 behind fails.
        float r = b.extents.x * a.x + b.extents.y * a.y + b.extents.z * a.z;
        if (cp.planes[i].GetDistanceToPoint(b.center) + r < 0) return false;
    }
    return true;
}

}  // namespace

void ViewVolumes::Capture() {
    State& s = Views();
    s.planes.clear();
    for (Camera* c : RenderLists::Cameras()) {
        if (!c->IsActiveAndEnabled()) continue;
        CameraPlanes cp;
        cp.mask = c->CullingMask();
        cp.eye = c->GetTransform().Position();
        cp.forward = c->GetTransform().Forward();
        cp.nearClip = c->Orthographic() ? -1.0f : c->NearClipPlane();
        c->CalculateFrustumPlanes(cp.planes);
        for (std::size_t i = 0; i < cp.planes.size(); ++i) cp.absNormals[i] = glm::abs(cp.planes[i].normal);
        s.planes.push_back(cp);
    }
    // Called ahead of the test, not inside it, so that it runs on every capture whatever the
    // planes did.
    const bool groundChanged = GroundOccluder::PrepareFrame();
    if (groundChanged || s.planes != s.lastPlanes) {
        ++s.epoch;
        s.lastPlanes = s.planes;
    }
    ++s.passes;
}

std::uint64_t ViewVolumes::Epoch() { return Views().epoch; }
std::uint64_t ViewVolumes::Passes() { return Views().passes; }

bool ViewVolumes::Sees(int layer, const Bounds& b) {
    // The cheap mask test comes first and the ground test last; with no active camera nothing is
    // seen.
    for (const CameraPlanes& cp : Views().planes)
        if (cp.mask.Contains(layer) && InsidePlanes(cp, b) &&
            !(cp.nearClip >= 0 && GroundOccluder::HidesFromCamera(b, cp.eye, cp.forward, cp.nearClip)))
            return true;
    return false;
}

}  // namespace engine

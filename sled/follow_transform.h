// Makes its object follow another one every physics step: by default it copies the followed
// height and depth (plus an offset) and keeps its own sideways position, so the rider crosses
// the view; otherwise it eases position and rotation toward the followed object.
//
// On an orthographic camera, `_keepLowerEdge` frames any window shape on the track: a window
// taller than the camera's design shows its extra height ahead of the followed object, not
// behind it. The camera rises along its own up axis by the extra half height, so the view's lower
// edge stays where the design puts it (further down, the camera's near plane cuts through the
// slope and the sky shows under the track) and its width, the screen edges the rider dies at,
// stays as designed. Moving along the up axis changes no depth, so the world bends as before.
#pragma once

#include "engine/component.h"
#include "engine/math.h"

namespace engine {
class Camera;
class Material;
}

namespace game {

class FollowTransform : public engine::Component {
    SNOWBOUND_COMPONENT(FollowTransform, engine::Component)
protected:
    void Awake() override;
    void FixedUpdate() override;

public:
    // How far the camera stands above its designed framing in the current window (zero without
    // `_keepLowerEdge`, in a window as wide as designed or wider, and on a perspective camera).
    // Only the sideways-locked mode applies it.
    engine::Vector3 FramingShift() const;

private:
    void FollowObject();

    engine::Transform* _objectToFollow = nullptr;
    engine::Vector3 _offset{0, 0, 0};
    float _step = 10;
    float _originalX = 0;
    bool _ignoreX = true;
    bool _keepLowerEdge = false;
    engine::Camera* _camera = nullptr;  // the own camera, for `_keepLowerEdge`
};

// Bends the world through the shared material's "_CurvatureX" and "_CurvatureY": the designer's
// values first, then a cycle of a 10-second wait, 200 physics steps that bring the vertical bend
// back to zero, and 200 steps that add a new random sideways and downward bend.
class CurveControl : public engine::Component {
    SNOWBOUND_COMPONENT(CurveControl, engine::Component)
public:
    float CurveX() const { return _oldCurveX; }
    float CurveY() const { return _oldCurveY; }
    float NewCurveX() const { return _newCurveX; }
    float NewCurveY() const { return _newCurveY; }

protected:
    void Start() override;
    void Update() override;

private:
    engine::Routine WaitToChangeCurve();
    engine::Routine ResetMaterial();
    engine::Routine UpdateMaterial();

    engine::Material* _curveMaterials = nullptr;
    std::int32_t _counter = 0;
    bool _changeCurve = false;
    float _curveX = 0;
    float _curveY = 0;
    float _oldCurveX = 0;
    float _oldCurveY = 0;
    float _newCurveX = 0;
    float _newCurveY = 0;
    float _ratioX = 0;
    float _ratioY = 0;
};

}  // namespace game

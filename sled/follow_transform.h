// Makes its object follow another one every physics step: by default it copies the followed
// height and depth (plus an offset) and keeps its own sideways position, so the rider crosses
// the view; otherwise it eases position and rotation toward the followed object.
#pragma once

#include "engine/component.h"
#include "engine/math.h"

namespace engine {
class Material;
}

namespace game {

class FollowTransform : public engine::Component {
    SNOWBOUND_COMPONENT(FollowTransform, engine::Component)
protected:
    void Awake() override;
    void FixedUpdate() override;

private:
    void FollowObject();

    engine::Transform* _objectToFollow = nullptr;
    engine::Vector3 _offset{0, 0, 0};
    float _step = 10;
    float _originalX = 0;
    bool _ignoreX = true;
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

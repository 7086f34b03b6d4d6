/*
 * Moves an object after another one, and slowly changes the bend set on a material.
 * FollowTransform works on each physics step: it either takes the target's y and z at a fixed x,
 * or eases position and rotation towards the target. CurveControl chains routines: wait ten
 * seconds and draw new curvatures, take the old vertical one down to zero, work in the new ones,
 * then raise `_changeCurve` so that Update starts the next round. These stages share their fields,
 * so only one round may run at a time.
 */
#include "sled/follow_transform.h"

#include <charconv>
#include <string_view>

#include "engine/camera.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/render.h"
#include "engine/time.h"

namespace game {

// ---- follow ---------------------------------------------------------------------------------

void FollowTransform::Awake() {
    // Taken before the shift below, as FollowObject adds the shift itself; otherwise it would
    // count twice in x.
    if (_ignoreX) _originalX = GetTransform().Position().x;
    if (_keepLowerEdge) _camera = GetComponent<engine::Camera>();
    // The scene places the camera at its designed framing: from the first frame on, the
    // window's shape adds its shift.
    if (_ignoreX && _camera) GetTransform().SetPosition(GetTransform().Position() + FramingShift());
}

void FollowTransform::FixedUpdate() { FollowObject(); }

engine::Vector3 FollowTransform::FramingShift() const {
    if (!_camera || !_camera->Orthographic()) return engine::Vector3(0, 0, 0);
    const float extra = _camera->EffectiveOrthographicSize() - _camera->OrthographicSize();
    if (!(extra > 0)) return engine::Vector3(0, 0, 0);
    // Makes up for what the view gained below: with a designed half-height of 5 and 7 in force,
    // moving up 2 leaves the lower edge where it was designed.
    return GetTransform().Up() * extra;
}

void FollowTransform::FollowObject() {
    if (!_objectToFollow) return;
    engine::Transform& own = GetTransform();
    if (_ignoreX) {
        // The window may have changed shape since the last step.
        const engine::Vector3 shift = FramingShift();
        const engine::Vector3 target = _objectToFollow->Position() + _offset + shift;
        // Only y and z come from the target; the x of `_offset` is unused and the rotation is left
        // alone.
        own.SetPosition(engine::Vector3(_originalX + shift.x, target.y, target.z));
        return;
    }
    // The share of the remaining gap closed per step: 0.02 s with a `_step` of 5 closes a tenth.
    // `_offset` plays no part here.
    const float f = engine::Time::FixedDeltaTime() * _step;
    own.SetPositionAndRotation(engine::math::Lerp(own.Position(), _objectToFollow->Position(), f),
                               engine::math::Lerp(own.Rotation(), _objectToFollow->Rotation(), f));
}

SNOWBOUND_REGISTER(FollowTransform) {
    SNOWBOUND_FIELD(_objectToFollow);
    SNOWBOUND_FIELD(_offset, engine::Range{-1e4, 1e4});
    SNOWBOUND_FIELD(_step, engine::Range{0, 1000});
    SNOWBOUND_FIELD(_ignoreX);
    SNOWBOUND_FIELD(_keepLowerEdge);
}

// ---- curvature ------------------------------------------------------------------------------

namespace {
constexpr std::int32_t PhaseSteps = 200;
constexpr float MaxCurveChange = 0.0002f;

// "Ratio X " and the value in the shortest form that reads back as the same float, without a
// heap string.
void LogRatio(std::string_view label, float value) {
    char line[64];
    label.copy(line, label.size());
    const auto end = std::to_chars(line + label.size(), line + sizeof line, value).ptr;
    engine::Log::Debug(std::string_view(line, static_cast<std::size_t>(end - line)));
}
}  // namespace

void CurveControl::Start() {
    _curveMaterials->SetFloat("_CurvatureX", _curveX);
    _curveMaterials->SetFloat("_CurvatureY", _curveY);
    _oldCurveX = _curveX;
    _oldCurveY = _curveY;
    StartRoutine(WaitToChangeCurve());
}

void CurveControl::Update() {
    if (!_changeCurve) return;
    // The routine waits before doing anything else, so clearing the flag after starting it cannot
    // wipe out a new request.
    StartRoutine(WaitToChangeCurve());
    _changeCurve = false;
}

engine::Routine CurveControl::WaitToChangeCurve() {
    co_await engine::WaitSeconds{10};
    _newCurveX = engine::Random::Range(-MaxCurveChange, MaxCurveChange);
    _newCurveY = engine::Random::Range(-MaxCurveChange, MaxCurveChange);
    _counter = 0;
    _ratioX = _oldCurveX / PhaseSteps;
    _ratioY = _oldCurveY / PhaseSteps;
    StartRoutine(ResetMaterial());
    engine::Log::Debug("Change Curve");
    LogRatio("Ratio X ", _ratioX);
    LogRatio("Ratio Y ", _ratioY);
}

engine::Routine CurveControl::ResetMaterial() {
    while (_counter < PhaseSteps) {
        _curveMaterials->SetFloat("_CurvatureX", _oldCurveX);
        // The ratio is 1/200 of the starting value, so 200 steps bring it to about zero: 0.0002
        // falls by 0.000001 a step.
        if (_oldCurveY != 0) _oldCurveY -= _ratioY;
        _curveMaterials->SetFloat("_CurvatureY", _oldCurveY);
        ++_counter;
        co_await engine::NextPhysicsStep{};
    }
    _ratioX = _newCurveX / PhaseSteps;
    _ratioY = _newCurveY / PhaseSteps;
    _counter = 0;
    StartRoutine(UpdateMaterial());
}

engine::Routine CurveControl::UpdateMaterial() {
    while (_counter < PhaseSteps) {
        if (_newCurveX != 0) _oldCurveX += _ratioX;
        _curveMaterials->SetFloat("_CurvatureX", _oldCurveX);
        // Either sign makes y fall: draws of 0.0001 and -0.0001 both end 0.0001 lower.
        if (_newCurveY > 0) _oldCurveY -= _ratioY;
        else if (_newCurveY < 0) _oldCurveY += _ratioY;
        _curveMaterials->SetFloat("_CurvatureY", _oldCurveY);
        ++_counter;
        co_await engine::NextPhysicsStep{};
    }
    _changeCurve = true;
}

SNOWBOUND_REGISTER(CurveControl) {
    SNOWBOUND_FIELD(_curveMaterials, engine::Required);
    // The bend grows with the square of the distance: a hundredth folds the far slope away.
    SNOWBOUND_FIELD(_curveX, engine::Range{-0.01, 0.01});
    SNOWBOUND_FIELD(_curveY, engine::Range{-0.01, 0.01});
}

}  // namespace game

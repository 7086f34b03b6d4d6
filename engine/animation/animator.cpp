// The Animator: parameters, state playback, transitions, blending, clip application, state
// behaviours and animation events.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/animation.h"
#include "engine/animation/animation_data.h"
#include "engine/log.h"
#include "engine/scene_memory.h"
#include "engine/shared/animated_ui.h"

namespace engine {

using namespace animation_detail;

namespace {

// Being a function-local static, the list exists from its first use. OnEnable adds to it, while
// OnDisable and the destructor remove from it. Live() hands out a span straight into this vector,
// so any of those calls can invalidate a span still in use; walk a copy when callbacks may run.
std::vector<Animator*>& LiveAnimators() {
    static std::vector<Animator*> list;
    return list;
}

// The result is above zero whatever the clip's length, so callers divide by it without a check. A
// clip of length 0 counts as one second too, just like a missing clip.
float StateLength(const StateDef& s) {
    float len = s.clip ? s.clip->Length() : 0;
    return len > 0 ? len : 1.0f;  // an empty state counts as one second, so exit times work on it
}

Quaternion EulerToQuat(const float e[4]) { return math::Euler(e[0], e[1], e[2]); }

// Rotations travel through the four-float value arrays as x, y, z, w, but the Quaternion
// constructor takes w first. The two helpers must keep this order in step, and SampleState fills
// the same layout by hand.
void StoreQuat(const Quaternion& q, std::array<float, 4>& out) { out = {q.x, q.y, q.z, q.w}; }
Quaternion LoadQuat(const std::array<float, 4>& v) { return Quaternion(v[3], v[0], v[1], v[2]); }

bool IsRotation(Property p) { return p == Property::LocalEulerAngles; }
bool IsDiscrete(Property p) { return p == Property::Active; }

// The UI channel a UI property drives (only called for the UI properties).
animated_ui::Channel UiChannel(Property p) {
    switch (p) {
        case Property::Alpha: return animated_ui::Channel::Alpha;
        case Property::FillAmount: return animated_ui::Channel::FillAmount;
        case Property::AnchoredPosition: return animated_ui::Channel::AnchoredPosition;
        case Property::SizeDelta: return animated_ui::Channel::SizeDelta;
        default: return animated_ui::Channel::Color;
    }
}

// The uncached lookup, used while binding, before a Binding exists. An empty path names the
// animator's own transform.
Transform* Resolve(Transform& root, const std::string& path) { return path.empty() ? &root : root.Find(path); }

// The transform a binding names, looked up again only after the hierarchy changed somewhere.
Transform* Resolve(Transform& root, Binding& b) {
    if (b.path.empty()) return &root;
    const std::uint64_t version = Transform::HierarchyVersion();
    // A failed lookup is remembered as well: the null stays in `found` until the hierarchy version
    // moves on, so a missing child costs one search per hierarchy change and not one per update.
    if (b.foundAt != version) {
        b.found = root.Find(b.path);
        b.foundAt = version;
    }
    return b.found;
}

// The live value of a binding, false when its object or component is missing.
bool ReadLive(Transform& root, Binding& b, std::array<float, 4>& out) {
    Transform* t = Resolve(root, b);
    if (!t) return false;
    SceneObject& o = t->Object();
    switch (b.property) {
        case Property::LocalPosition: {
            Vector3 v = t->LocalPosition();
            out = {v.x, v.y, v.z, 0};
            return true;
        }
        // The property is named for Euler angles, but its live value is the quaternion. Everything
        // past sampling blends quaternions, which avoids jumps where angles wrap from 360 to 0.
        case Property::LocalEulerAngles: StoreQuat(t->LocalRotation(), out); return true;
        case Property::LocalScale: {
            Vector3 v = t->LocalScale();
            out = {v.x, v.y, v.z, 0};
            return true;
        }
        case Property::Active: out = {o.ActiveSelf() ? 1.0f : 0.0f, 0, 0, 0}; return true;
        case Property::Color:
        case Property::Alpha:
        case Property::FillAmount:
        case Property::AnchoredPosition:
        case Property::SizeDelta: return animated_ui::Read(o, UiChannel(b.property), out);
    }
    return false;
}

void WriteLive(Transform& root, Binding& b, const std::array<float, 4>& v) {
    // The object may have been deleted since binding; its values are then dropped and the other
    // bindings still get theirs.
    Transform* t = Resolve(root, b);
    if (!t) return;
    SceneObject& o = t->Object();
    switch (b.property) {
        case Property::LocalPosition: {
            Vector3 p(v[0], v[1], v[2]);
            // Setters are called only on a real difference, here and in the cases below, so a pose
            // that holds still does not touch its transforms at each update.
            if (t->LocalPosition() != p) t->SetLocalPosition(p);
            break;
        }
        case Property::LocalEulerAngles: {
            // Normalised before the comparison, so the live rotation is compared with exactly what
            // would be stored.
            Quaternion q = glm::normalize(LoadQuat(v));
            if (t->LocalRotation() != q) t->SetLocalRotation(q);
            break;
        }
        case Property::LocalScale: {
            Vector3 s(v[0], v[1], v[2]);
            if (t->LocalScale() != s) t->SetLocalScale(s);
            break;
        }
        case Property::Active: {
            // An active curve is sampled as a number, so it needs a threshold: 0.5 and up is on,
            // 0.49 is off.
            bool active = v[0] >= 0.5f;
            if (o.ActiveSelf() != active) o.SetActive(active);
            break;
        }
        case Property::Color:
        case Property::Alpha:
        case Property::FillAmount:
        case Property::AnchoredPosition:
        case Property::SizeDelta: animated_ui::Write(o, UiChannel(b.property), v); break;
    }
}

std::array<float, 4> Blend(Property p, const std::array<float, 4>& a, const std::array<float, 4>& b, float w) {
    if (w <= 0) return a;
    if (w >= 1) return b;
    if (IsDiscrete(p)) return b;  // a discrete property takes the destination's value at once
    if (IsRotation(p)) {
        std::array<float, 4> out;
        StoreQuat(glm::slerp(LoadQuat(a), LoadQuat(b), w), out);
        return out;
    }
    std::array<float, 4> out;
    for (std::size_t i = 0; i < 4; ++i) out[i] = a[i] + (b[i] - a[i]) * w;
    return out;
}

}  // namespace

std::span<const std::string_view> EnumNames(AnimatorUpdateMode) {
    static constexpr std::array<std::string_view, 2> names = {"Normal", "UnscaledTime"};
    return names;
}

SNOWBOUND_REGISTER(Animator) {
    SNOWBOUND_FIELD(_controller);
    SNOWBOUND_FIELD(_updateMode);
    SNOWBOUND_FIELD(_speed);
    SNOWBOUND_FIELD(_keepStateOnDisable);
}

Animator::Animator() = default;
Animator::~Animator() {
    // An animator destroyed while still listed would leave a dangling pointer for the next walk.
    // When OnDisable has already removed it, this erases nothing.
    auto& live = LiveAnimators();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

std::span<Animator* const> Animator::Live() { return LiveAnimators(); }

// Builds the running state on demand and rebuilds it when the controller's data is no longer what
// it was built for. A rebuild resets parameters, states and bindings and invalidates earlier
// references to the old state. Without a controller the result is an empty runtime whose
// `controller` is null, so callers must test that before using it.
AnimatorRuntime& Animator::Runtime() const {
    if (!_runtime || _runtime->controller != (_controller ? &_controller->Data() : nullptr)) {
        ScopedSceneMemory sceneMemory;
        auto rt = std::make_unique<AnimatorRuntime>();
        rt->controller = _controller ? &_controller->Data() : nullptr;
        // Values are pushed in the controller's order, so an index from FindParameter, a condition
        // or a speed parameter fits both the definitions and this vector.
        if (rt->controller)
            for (const ParameterDef& p : rt->controller->parameters) rt->parameters.push_back(p.defaultValue);
        rt->notices.reserve(16);
        _runtime = std::move(rt);
    }
    return *_runtime;
}

void Animator::SetController(AnimatorController* controller) {
    // Resetting the runtime now would destroy the notices and behaviours that DispatchNotices is
    // walking. The request is kept for the end of Advance, and the last one made during the
    // callbacks wins.
    if (_dispatching) {
        _pendingController = controller;
        _hasPendingController = true;
        return;
    }
    _controller = controller;
    // Dropped even if the same controller is set again, so that call restarts the animator with
    // default parameters. The next Runtime() call builds the new state, and the next Advance binds
    // it.
    _runtime.reset();
}

void Animator::Awake() { Runtime(); }

void Animator::OnEnable() {
    auto& live = LiveAnimators();
    // The check keeps an animator from being listed twice, which would advance it twice per
    // update.
    if (std::find(live.begin(), live.end(), this) == live.end()) live.push_back(this);
}

void Animator::OnDisable() {
    auto& live = LiveAnimators();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    // Clearing `started` makes the next update enter each layer's default state, or a pending
    // Play, afresh. Parameter values and bindings are kept.
    if (!_keepStateOnDisable && _runtime) _runtime->started = false;
}

// ---- parameters ------------------------------------------------------------------------------

namespace {

// The shared lookup of the typed setters and getters. An unknown name or another type logs a
// warning that names the calling operation and returns null; setters then do nothing and getters
// return false or 0. The pointer reaches into `rt.parameters`, so it is for immediate use only.
float* FindParam(AnimatorRuntime& rt, std::string_view name, AnimatorParameterType type, const char* op,
                 const Animator& a) {
    int index = rt.controller ? rt.controller->FindParameter(name) : -1;
    if (index < 0) {
        Log::Warning(std::string(op) + ": " + a.Object().Path() + " has no animation parameter \"" + std::string(name) + "\"");
        return nullptr;
    }
    AnimatorParameterType actual = rt.controller->parameters[static_cast<std::size_t>(index)].type;
    if (actual != type) {
        Log::Warning(std::string(op) + ": the animation parameter \"" + std::string(name) + "\" of " + a.Object().Path() +
                     " is of another type");
        return nullptr;
    }
    return &rt.parameters[static_cast<std::size_t>(index)];
}

}  // namespace

void Animator::SetBool(std::string_view name, bool value) {
    if (float* p = FindParam(Runtime(), name, AnimatorParameterType::Bool, "SetBool", *this)) *p = value ? 1.0f : 0.0f;
}
void Animator::SetFloat(std::string_view name, float value) {
    if (float* p = FindParam(Runtime(), name, AnimatorParameterType::Float, "SetFloat", *this)) *p = value;
}
void Animator::SetInteger(std::string_view name, int value) {
    // Integers share the float storage, so they are exact only up to 16777216 in size; beyond that
    // neighbouring values can merge.
    if (float* p = FindParam(Runtime(), name, AnimatorParameterType::Int, "SetInteger", *this)) *p = static_cast<float>(value);
}
void Animator::SetTrigger(std::string_view name) {
    // The trigger stays set across updates until a transition that lists it as a condition is
    // taken, or until ResetTrigger clears it.
    if (float* p = FindParam(Runtime(), name, AnimatorParameterType::Trigger, "SetTrigger", *this)) *p = 1;
}
void Animator::ResetTrigger(std::string_view name) {
    if (float* p = FindParam(Runtime(), name, AnimatorParameterType::Trigger, "ResetTrigger", *this)) *p = 0;
}
bool Animator::GetBool(std::string_view name) const {
    const float* p = FindParam(Runtime(), name, AnimatorParameterType::Bool, "GetBool", *this);
    return p && *p != 0;
}
float Animator::GetFloat(std::string_view name) const {
    const float* p = FindParam(Runtime(), name, AnimatorParameterType::Float, "GetFloat", *this);
    return p ? *p : 0;
}
int Animator::GetInteger(std::string_view name) const {
    const float* p = FindParam(Runtime(), name, AnimatorParameterType::Int, "GetInteger", *this);
    return p ? static_cast<int>(*p) : 0;
}
bool Animator::GetTrigger(std::string_view name) const {
    const float* p = FindParam(Runtime(), name, AnimatorParameterType::Trigger, "GetTrigger", *this);
    return p && *p != 0;
}
bool Animator::HasParameter(std::string_view name) const {
    const AnimatorRuntime& rt = Runtime();
    return rt.controller && rt.controller->FindParameter(name) >= 0;
}

// ---- states ----------------------------------------------------------------------------------

int Animator::LayerCount() const {
    const AnimatorRuntime& rt = Runtime();
    return rt.controller ? static_cast<int>(rt.controller->layers.size()) : 0;
}

// A negative layer asks whether any layer has the state. Unlike Play, a miss logs nothing, so this
// can be used to probe first.
bool Animator::HasState(int layer, std::string_view stateName) const {
    const AnimatorRuntime& rt = Runtime();
    if (!rt.controller) return false;
    if (layer < 0) {
        for (const LayerDef& l : rt.controller->layers)
            if (l.FindState(stateName) >= 0) return true;
        return false;
    }
    return layer < LayerCount() && rt.controller->layers[static_cast<std::size_t>(layer)].FindState(stateName) >= 0;
}

// Only records the request; StepLayers carries it out at the next update. A negative layer picks
// the first layer that has the state. `normalizedTime` is a fraction of the state's length: 0.5 in
// a two-second clip starts at one second. A second Play on the same layer before the update
// replaces the first.
void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
    AnimatorRuntime& rt = Runtime();
    if (rt.controller)
        for (std::size_t i = 0; i < rt.controller->layers.size(); ++i) {
            if (layer >= 0 && static_cast<std::size_t>(layer) != i) continue;
            int s = rt.controller->layers[i].FindState(stateName);
            if (s < 0) continue;
            // Play may come before the first Advance, when Bind has not sized the layers yet. Bind
            // later resizes to the same count, so a request stored here survives it.
            if (rt.layers.size() < rt.controller->layers.size()) rt.layers.resize(rt.controller->layers.size());
            rt.layers[i].pendingPlay = s;
            rt.layers[i].pendingTime = normalizedTime;
            return;
        }
    Log::Warning("Play: " + Object().Path() + " has no animation state \"" + std::string(stateName) + "\"" +
                 (layer >= 0 ? " on layer " + std::to_string(layer) : ""));
}

namespace {

// Describes one play of a state. With no controller, no state or a layer out of range, only
// `layer` is filled in and the rest keeps its defaults.
AnimatorStateInfo Info(const AnimatorRuntime& rt, const Animator& a, int layer, const StatePlay& play) {
    AnimatorStateInfo info;
    info.layer = layer;
    if (!rt.controller || play.state < 0 || layer < 0 || layer >= static_cast<int>(rt.controller->layers.size()))
        return info;
    const StateDef& s = rt.controller->layers[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(play.state)];
    info.name = s.name;
    info.length = StateLength(s);
    // Play time is not wrapped, so the whole part counts finished cycles: five seconds into a
    // two-second loop gives 2.5.
    info.normalizedTime = play.time / info.length;
    float param = s.speedParameter >= 0 ? rt.parameters[static_cast<std::size_t>(s.speedParameter)] : 1.0f;
    info.speed = s.speed * param * a.Speed();
    info.loop = s.loop;
    return info;
}

}  // namespace

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    const AnimatorRuntime& rt = Runtime();
    // The runtime has no layers until the first update or Play, so a query before that gets a
    // default info.
    if (layer < 0 || layer >= static_cast<int>(rt.layers.size())) return {};
    return Info(rt, *this, layer, rt.layers[static_cast<std::size_t>(layer)].current);
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
    const AnimatorRuntime& rt = Runtime();
    if (layer < 0 || layer >= static_cast<int>(rt.layers.size())) return {};
    return Info(rt, *this, layer, rt.layers[static_cast<std::size_t>(layer)].next);
}

bool Animator::IsInTransition(int layer) const {
    const AnimatorRuntime& rt = Runtime();
    return layer >= 0 && layer < static_cast<int>(rt.layers.size()) && rt.layers[static_cast<std::size_t>(layer)].next.state >= 0;
}

const std::vector<std::string>& Animator::AnimationProblems() const { return Runtime().problems; }

// ---- the update ------------------------------------------------------------------------------

namespace {

// The three factors multiply: state speed 2, parameter 0.5 and animator speed 1 play at normal
// rate. A state without a speed parameter uses 1 for it. A negative product runs the state's time
// backwards.
float EffectiveSpeed(const AnimatorRuntime& rt, const StateDef& s, float animatorSpeed) {
    float param = s.speedParameter >= 0 ? rt.parameters[static_cast<std::size_t>(s.speedParameter)] : 1.0f;
    return s.speed * param * animatorSpeed;
}

// Long on purpose: one walk per layer binding its states' curves and events to the objects they
// name, once per animator.
void Bind(Animator& a, AnimatorRuntime& rt) {
    // Needs a runtime with a controller; Advance returns early without one. The flag belongs to
    // the runtime, so a controller swap leads to a new bind.
    rt.bound = true;
    const ControllerData& c = *rt.controller;
    // A resize, not an assign: it keeps the `pendingPlay` and `pendingTime` that a Play before the
    // first update has stored.
    rt.layers.resize(c.layers.size());
    Transform& root = a.GetTransform();
    for (std::size_t li = 0; li < c.layers.size(); ++li) {
        const LayerDef& layer = c.layers[li];
        LayerRuntime& lr = rt.layers[li];
        lr.curveBindings.assign(layer.states.size(), {});
        lr.lastRotation.assign(layer.states.size(), {});
        lr.behaviours.resize(layer.states.size());
        lr.stillState.assign(layer.states.size(), 0);
        for (std::size_t si = 0; si < layer.states.size(); ++si) {
            const StateDef& s = layer.states[si];
            // Done before the clip check below, so a state without a clip still gets its
            // behaviours.
            for (const std::string& b : s.behaviours) lr.behaviours[si].push_back(StateMachineBehaviour::Create(b));
            if (!s.clip) continue;
            const ClipData& clip = s.clip->Data();
            // Such a state writes the same transform values at each update, so SampleAndWrite may
            // skip it. Events rule it out, and so do UI and active properties, because
            // StillValuesStand looks only at transform stamps. A clip without curves passes as
            // well, having nothing to write.
            lr.stillState[si] = clip.events.empty() && std::all_of(clip.curves.begin(), clip.curves.end(), [](const Curve& c) {
                return c.keys.size() == 1 && (c.property == Property::LocalPosition ||
                                              c.property == Property::LocalEulerAngles || c.property == Property::LocalScale);
            });
            // NaN angles cannot match ordinary sampled ones in SampleState's comparison, so a
            // curve's first sample is turned into a quaternion whatever its angles are.
            const float nan = std::numeric_limits<float>::quiet_NaN();
            lr.lastRotation[si].assign(clip.curves.size(), {nan, nan, nan, 0, 0, 0, 1});
            for (const Curve& curve : clip.curves) {
                // Stays -1 when the curve cannot be bound. It is still pushed below, because
                // `curveBindings` must line up with the clip's curves by index; SampleState skips
                // the negative entries.
                int index = -1;
                Transform* t = Resolve(root, curve.path);
                std::string problem;
                if (!t) problem = "no object \"" + curve.path + "\" under " + a.Object().Path();
                else {
                    SceneObject& o = t->Object();
                    bool ok = true;
                    // Only the UI properties need a component. Position, rotation, scale and
                    // active exist on each object that the path can find.
                    switch (curve.property) {
                        case Property::Color:
                        case Property::Alpha:
                        case Property::FillAmount:
                        case Property::AnchoredPosition:
                        case Property::SizeDelta: ok = animated_ui::Has(o, UiChannel(curve.property)); break;
                        default: break;
                    }
                    if (!ok)
                        problem = std::string("\"") + PropertyName(curve.property) + "\" needs a UI " +
                                  (curve.property == Property::FillAmount ? "Image"
                                   : curve.property == Property::AnchoredPosition || curve.property == Property::SizeDelta
                                       ? "RectTransform"
                                       : "Image or Text") +
                                  " on " + o.Path();
                }
                if (!problem.empty()) {
                    std::string line = clip.file + ": " + curve.pointer + ": " + problem;
                    // Several states may play the same clip and meet the same problem; the
                    // identical line is logged and kept once.
                    if (std::find(rt.problems.begin(), rt.problems.end(), line) == rt.problems.end()) {
                        Log::Error(line);
                        rt.problems.push_back(line);
                    }
                } else {
                    // One binding serves each path and property pair across all states and layers.
                    // Two states that both move "Arm" share a slot, and that is what lets blends
                    // and layers mix their values by index.
                    for (std::size_t b = 0; b < rt.bindings.size(); ++b)
                        if (rt.bindings[b].path == curve.path && rt.bindings[b].property == curve.property)
                            index = static_cast<int>(b);
                    if (index < 0) {
                        index = static_cast<int>(rt.bindings.size());
                        rt.bindings.push_back({curve.path, curve.property});
                    }
                }
                lr.curveBindings[si].push_back(index);
            }
        }
    }
    // Sized once the last binding is known. The per-binding arrays are indexed side by side from
    // here on, so a new one must be sized here too.
    std::size_t n = rt.bindings.size();
    rt.values.assign(n, {});
    rt.stateA.assign(n, {});
    rt.stateB.assign(n, {});
    rt.written.assign(n, 0);
    rt.writtenA.assign(n, 0);
    rt.writtenB.assign(n, 0);
    rt.stillStamps.assign(n, 0);
    for (LayerRuntime& lr : rt.layers) lr.snapshot.assign(n, {});
}

// Queues the events that this step passed. The window excludes its start and includes its end, so
// an event exactly on the border of two steps fires once. A fresh state includes its start as
// well. Nothing is called from here; DispatchNotices sends the events later.
void CollectEvents(AnimatorRuntime& rt, int layer, const StatePlay& play, const StateDef& s) {
    if (!s.clip) return;
    const ClipData& clip = s.clip->Data();
    // A step that runs backwards fires no events.
    if (clip.events.empty() || play.time < play.previous) return;
    float len = clip.length;
    auto consider = [&](float at, const ClipEvent& e) {
        bool after = play.fresh ? at >= play.previous : at > play.previous;
        if (after && at <= play.time) rt.notices.push_back({Notice::Event, layer, play.state, &e});
    };
    if (!s.loop || len <= 0) {
        for (const ClipEvent& e : clip.events) consider(e.time, e);
        return;
    }
    // Loops: every cycle the step passed through, at most a few (a huge step does not flood).
    long first = static_cast<long>(std::floor(play.previous / len));
    long last = static_cast<long>(std::floor(play.time / len));
    // At most four cycles are looked at. With a one-second loop, a step from 0.5 to 10.5 would
    // cover cycles 0 to 10 but keeps 7 to 10, so an event at 0.2 fires four times.
    first = std::max(first, last - 3);
    for (long k = first; k <= last; ++k)
        for (const ClipEvent& e : clip.events) consider(static_cast<float>(k) * len + e.time, e);
}

// Time runs on past the clip's end without wrapping, which lets exit times count cycles;
// SampleState folds it into the clip. Events must be collected before `fresh` is cleared, or those
// at the start time would be lost.
void AdvancePlay(AnimatorRuntime& rt, int layer, StatePlay& play, float dt, float animatorSpeed) {
    const StateDef& s = rt.controller->layers[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(play.state)];
    play.previous = play.time;
    play.time += dt * EffectiveSpeed(rt, s, animatorSpeed);
    CollectEvents(rt, layer, play, s);
    play.fresh = false;
}

// All conditions must hold, so an empty list always passes. Bools and triggers are compared as 0
// or 1, and equality is exact.
bool ConditionsHold(const AnimatorRuntime& rt, const TransitionDef& t) {
    for (const Condition& c : t.conditions) {
        float v = rt.parameters[static_cast<std::size_t>(c.parameter)];
        bool ok = false;
        switch (c.mode) {
            case ConditionMode::If: ok = v != 0; break;
            case ConditionMode::IfNot: ok = v == 0; break;
            case ConditionMode::Greater: ok = v > c.value; break;
            case ConditionMode::Less: ok = v < c.value; break;
            case ConditionMode::Equals: ok = v == c.value; break;
            case ConditionMode::NotEqual: ok = v != c.value; break;
        }
        if (!ok) return false;
    }
    return true;
}

bool ExitTimeReached(const TransitionDef& t, const StatePlay& play, float length) {
    if (!t.hasExitTime) return true;
    float now = play.time / length, before = play.previous / length;
    // From 1 up, the exit time counts whole plays: 2.5 on a two-second state is reached after five
    // seconds and stays reached.
    if (t.exitTime >= 1) return now >= t.exitTime;
    // Below 1: the point in each cycle; passed this update, or already past it in this cycle.
    float phase = now - std::floor(now);
    // The second test catches a step that jumps over the point and into the next cycle. With exit
    // time 0.9 and a step from 0.85 to 1.05, the phase is only 0.05, but the floors go from -1 to
    // 0, so the exit counts.
    return phase >= t.exitTime || std::floor(now - t.exitTime) > std::floor(before - t.exitTime);
}

// Starts a state in the given slot, either the current play or the blend's destination. Exit
// notices are left to the caller, which must queue them first to keep exits ahead of entries. The
// time is a fraction of the state's length.
void Enter(AnimatorRuntime& rt, int layer, StatePlay& play, int state, float normalizedTime) {
    const StateDef& s = rt.controller->layers[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(state)];
    play.state = state;
    play.time = normalizedTime * StateLength(s);
    play.previous = play.time;
    play.fresh = true;
    rt.notices.push_back({Notice::Enter, layer, state, nullptr});
}

// Samples one state into `out` and flags the bindings it wrote. Entries without a flag keep values
// from an earlier call, so readers must check `written` first.
void SampleState(AnimatorRuntime& rt, const LayerRuntime& lr, const LayerDef& layer, const StatePlay& play,
                 std::vector<std::array<float, 4>>& out, std::vector<std::uint8_t>& written) {
    std::fill(written.begin(), written.end(), 0);
    const StateDef& s = layer.states[static_cast<std::size_t>(play.state)];
    if (!s.clip) return;
    const ClipData& clip = s.clip->Data();
    float len = clip.length;
    // A loop folds the time into one cycle, also below zero: in a one-second clip 2.5 becomes 0.5
    // and -0.25 becomes 0.75. Without a loop the first or last pose holds.
    float t = play.time;
    if (len <= 0) t = 0;
    else if (s.loop) t = t - std::floor(t / len) * len;
    else t = math::Clamp(t, 0.0f, len);
    const std::vector<int>& map = lr.curveBindings[static_cast<std::size_t>(play.state)];
    for (std::size_t i = 0; i < clip.curves.size(); ++i) {
        int b = map[i];
        if (b < 0) continue;
        float v[4] = {0, 0, 0, 0};
        clip.curves[i].Sample(t, v);
        auto& dst = out[static_cast<std::size_t>(b)];
        if (IsRotation(clip.curves[i].property)) {
            std::array<float, 7>& last = lr.lastRotation[static_cast<std::size_t>(play.state)][i];
            // A bitwise comparison of the three angles with the last ones converted; on a match
            // the stored quaternion is used again.
            if (std::memcmp(last.data(), v, 3 * sizeof(float)) != 0) {
                const Quaternion q = EulerToQuat(v);
                last = {v[0], v[1], v[2], q.x, q.y, q.z, q.w};
            }
            dst = {last[3], last[4], last[5], last[6]};
        } else {
            dst = {v[0], v[1], v[2], v[3]};
        }
        written[static_cast<std::size_t>(b)] = 1;
    }
    (void)rt;
}

}  // namespace

// One update: states move first, then the pose is sampled and written, and callbacks run last, so
// they see this update's pose. The notices live for one call. After the deferred controller swap
// `rt` refers to a destroyed runtime, so nothing may use it below that point.
void Animator::Advance(float dt) {
    if (!_controller) return;
    AnimatorRuntime& rt = Runtime();
    if (!rt.bound) {
        // Set-up of a new copy's animator: its lists live in scene memory.
        ScopedSceneMemory sceneMemory;
        Bind(*this, rt);
    }
    rt.notices.clear();
    StepLayers(rt, dt);
    SampleAndWrite(rt);
    DispatchNotices(rt);
    // A flag of its own is needed, because a null controller is a valid request.
    if (_hasPendingController) {
        _hasPendingController = false;
        SetController(_pendingController);
    }
}

// Each layer: the default state on the first update, a pending Play, then its playing states
// and blend advance.
void Animator::StepLayers(AnimatorRuntime& rt, float dt) {
    const ControllerData& c = *rt.controller;
    // Read once before the loop and set after it, so that each layer sees the same answer during
    // the first update.
    bool starting = !rt.started;
    for (std::size_t li = 0; li < c.layers.size(); ++li) {
        const LayerDef& layer = c.layers[li];
        LayerRuntime& lr = rt.layers[li];
        int L = static_cast<int>(li);
        if (starting) {
            lr.next.state = -1;
            // A Play made before the first update replaces the default state altogether, so the
            // default's behaviours get no enter call.
            if (lr.pendingPlay < 0) Enter(rt, L, lr.current, layer.defaultState, 0);
        }
        if (lr.pendingPlay >= 0) {
            if (!starting) {
                // Both ends of a running blend have been entered, so both must get an exit before
                // the new state is entered.
                if (lr.next.state >= 0) rt.notices.push_back({Notice::Exit, L, lr.next.state, nullptr});
                rt.notices.push_back({Notice::Exit, L, lr.current.state, nullptr});
            }
            lr.next.state = -1;
            Enter(rt, L, lr.current, lr.pendingPlay, lr.pendingTime);
            lr.pendingPlay = -1;
        }
        // Advance the playing states and the blend.
        AdvanceLayer(rt, L, dt);
    }
    rt.started = true;
}

// Samples every layer, blends the layers by weight and writes the values to their objects.
void Animator::SampleAndWrite(AnimatorRuntime& rt) {
    const ControllerData& c = *rt.controller;
    Transform& root = GetTransform();
    if (c.layers.size() == 1 && rt.layers[0].next.state < 0) {
        // One layer playing one state, the usual case: its samples are the values.
        const int state = rt.layers[0].current.state;
        // The values written last time still stand, so sampling and writing are skipped.
        // `rt.written` keeps its flags from that write, and StillValuesStand relies on them.
        if (state == rt.stillWritten && StillValuesStand(rt)) return;
        SampleState(rt, rt.layers[0], c.layers[0], rt.layers[0].current, rt.values, rt.written);
        for (std::size_t b = 0; b < rt.bindings.size(); ++b)
            if (rt.written[b]) WriteLive(root, rt.bindings[b], rt.values[b]);
        rt.stillWritten = -1;
        if (rt.layers[0].stillState[static_cast<std::size_t>(state)]) {
            // A loop of its own, after the last write: writing a parent could still alter the
            // stamp of a child recorded earlier, and the next check would then fail.
            for (std::size_t b = 0; b < rt.bindings.size(); ++b) {
                Transform* t = rt.written[b] ? Resolve(root, rt.bindings[b]) : nullptr;
                rt.stillStamps[b] = t ? t->ChangeStamp() : 0;
            }
            rt.stillWritten = state;
            rt.stillHierarchy = Transform::HierarchyVersion();
        }
        return;
    }
    // Blends and several layers write mixed values, so any earlier record of a still state is
    // void.
    rt.stillWritten = -1;
    std::fill(rt.written.begin(), rt.written.end(), 0);
    for (std::size_t li = 0; li < c.layers.size(); ++li) {
        const LayerDef& layer = c.layers[li];
        LayerRuntime& lr = rt.layers[li];
        SampleState(rt, lr, layer, lr.current, rt.stateA, rt.writtenA);
        if (lr.next.state >= 0) {
            SampleState(rt, lr, layer, lr.next, rt.stateB, rt.writtenB);
            // The blend's progress from 0 to 1; 0.1 seconds into a 0.4-second blend gives 0.25.
            float w = lr.blendDuration > 0 ? math::Clamp01(lr.blendTime / lr.blendDuration) : 1.0f;
            for (std::size_t b = 0; b < rt.bindings.size(); ++b) {
                if (!rt.writtenA[b] && !rt.writtenB[b]) continue;
                // A binding that only the destination animates fades in from the snapshot. One
                // that only the source animates keeps the source's value for the whole blend. The
                // result goes back into `stateA`, so the layer step below need not know whether a
                // blend ran.
                const auto& from = rt.writtenA[b] ? rt.stateA[b] : lr.snapshot[b];
                const auto& to = rt.writtenB[b] ? rt.stateB[b] : rt.stateA[b];
                rt.stateA[b] = rt.writtenB[b] ? Blend(rt.bindings[b].property, from, to, w) : from;
                rt.writtenA[b] = 1;
            }
        }
        // The first layer is the base and counts in full, whatever weight its definition gives.
        float weight = li == 0 ? 1.0f : layer.weight;
        for (std::size_t b = 0; b < rt.bindings.size(); ++b) {
            if (!rt.writtenA[b]) continue;
            if (weight >= 1 || (!rt.written[b] && !ReadLive(root, rt.bindings[b], rt.values[b])))
                rt.values[b] = rt.stateA[b];
            else rt.values[b] = Blend(rt.bindings[b].property, rt.values[b], rt.stateA[b], weight);
            rt.written[b] = 1;
        }
    }
    // Written once after all layers are mixed, so objects never receive a half-mixed value.
    for (std::size_t b = 0; b < rt.bindings.size(); ++b)
        if (rt.written[b]) WriteLive(root, rt.bindings[b], rt.values[b]);
}

// A still state's values, written at the last update, are where they were written: no path names
// another transform, and nothing moved those transforms or what is above them since.
bool Animator::StillValuesStand(AnimatorRuntime& rt) {
    // Any change to the hierarchy may make a path name another transform, so the record cannot be
    // relied on after one.
    if (rt.stillHierarchy != Transform::HierarchyVersion()) return false;
    Transform& root = GetTransform();
    for (std::size_t b = 0; b < rt.bindings.size(); ++b) {
        if (!rt.written[b]) continue;
        Transform* t = Resolve(root, rt.bindings[b]);
        if (t && t->ChangeStamp() != rt.stillStamps[b]) return false;
    }
    return true;
}

void Animator::DispatchNotices(AnimatorRuntime& rt) {
    // State exits and entries, then animation events. Callbacks may set parameters or Play (both
    // take effect at the next update) or swap the controller (deferred until the end here).
    _dispatching = true;
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < rt.notices.size(); ++i) {
            Notice n = rt.notices[i];
            // Pass 0 takes exits and entries in the order they were queued, pass 1 the events. An
            // object thus hears of a state change before the events of the same update.
            if ((n.kind == Notice::Event) != (pass == 1)) continue;
            if (n.kind == Notice::Event) {
                const ClipEvent& e = *n.event;
                if (e.kind == MessageArg::Kind::Number) Object().SendMessage(e.function, MessageArg(e.number));
                else if (e.kind == MessageArg::Kind::Text) Object().SendMessage(e.function, MessageArg(std::string_view(e.text)));
                else Object().SendMessage(e.function);
                continue;
            }
            LayerRuntime& lr = rt.layers[static_cast<std::size_t>(n.layer)];
            // A notice holds only a state index, so its play is looked up here. During a blend the
            // destination is tried first, which matters when a state blends into itself.
            StatePlay& play = lr.next.state == n.state ? lr.next : lr.current;
            AnimatorStateInfo info = Info(rt, *this, n.layer, play);
            // The state has left both slots, as after a finished blend, and its play time is gone.
            // The info then has the right name and length but a normalized time of 0.
            if (play.state != n.state) {
                StatePlay gone;
                gone.state = n.state;
                info = Info(rt, *this, n.layer, gone);
            }
            for (auto& behaviour : lr.behaviours[static_cast<std::size_t>(n.state)]) {
                if (!behaviour) continue;
                if (n.kind == Notice::Enter) behaviour->OnStateEnter(*this, info);
                else behaviour->OnStateExit(*this, info);
            }
        }
    _dispatching = false;
}

// Moves one layer on by `dt`. While a blend runs, both states advance and the blend may finish;
// otherwise the current state advances and at most one transition starts.
void Animator::AdvanceLayer(AnimatorRuntime& rt, int L, float dt) {
    const LayerDef& layer = rt.controller->layers[static_cast<std::size_t>(L)];
    LayerRuntime& lr = rt.layers[static_cast<std::size_t>(L)];
    animation_detail::StatePlay& cur = lr.current;
    AdvancePlay(rt, L, cur, dt, _speed);
    if (lr.next.state >= 0) {
        AdvancePlay(rt, L, lr.next, dt, _speed);
        // The blend follows the animator's speed but not the states' own speeds. The absolute
        // value lets it finish during reverse playback as well; at speed 0 it holds.
        lr.blendTime += dt * std::fabs(_speed);
        if (lr.blendTime >= lr.blendDuration) {
            rt.notices.push_back({Notice::Exit, L, cur.state, nullptr});
            // The whole play is copied, so the destination goes on from the time it reached during
            // the blend.
            cur = lr.next;
            lr.next.state = -1;
        }
        return;  // no transition starts while blending
    }
    const StateDef& s = layer.states[static_cast<std::size_t>(cur.state)];
    float length = StateLength(s);
    auto tryTransition = [&](int index) {
        const TransitionDef& t = layer.transitions[static_cast<std::size_t>(index)];
        // An any-state transition whose conditions stay true would otherwise restart its own state
        // again and again. The check after it shows that exit times count only for transitions
        // with a source state.
        if (t.from < 0 && t.to == cur.state && !t.canTransitionToSelf) return false;
        if (t.from >= 0 && !ExitTimeReached(t, cur, length)) return false;
        if (!ConditionsHold(rt, t)) return false;
        // Triggers are used up only once the transition is certain; a failed attempt leaves them
        // set. Parameters are shared by all layers and layers step in order, so later layers no
        // longer see a trigger used here.
        for (const Condition& c : t.conditions)
            if (rt.controller->parameters[static_cast<std::size_t>(c.parameter)].type == AnimatorParameterType::Trigger)
                rt.parameters[static_cast<std::size_t>(c.parameter)] = 0;
        // The blend starts from what is on screen now.
        Transform& root = GetTransform();
        // Runs before this update's pose is written. Each binding is captured, because the
        // destination may animate properties that the source does not.
        for (std::size_t b = 0; b < rt.bindings.size(); ++b) ReadLive(root, rt.bindings[b], lr.snapshot[b]);
        // A cut exits and enters at once. The new state is sampled at its offset in this update
        // and first advances in the next, where `fresh` lets events at its start fire.
        if (t.duration <= 0) {
            rt.notices.push_back({Notice::Exit, L, cur.state, nullptr});
            Enter(rt, L, cur, t.to, t.offset);
        } else {
            // The source keeps playing, so its exit notice waits until the blend ends, while the
            // destination's entry is queued now.
            Enter(rt, L, lr.next, t.to, t.offset);
            lr.blendTime = 0;
            lr.blendDuration = t.duration;
        }
        return true;
    };
    // Any-state transitions go before the state's own, each list in order, and the first that can
    // be taken wins.
    for (int index : layer.anyTransitions)
        if (tryTransition(index)) return;
    for (int index : s.transitions)
        if (tryTransition(index)) return;
}

// Before the first update or Play the layer list is empty, while parameters already show their
// values. "next" appears only during a blend, and each parameter is written in its declared type
// although all are stored as floats.
nlohmann::json Animator::DumpState() const {
    const AnimatorRuntime& rt = Runtime();
    nlohmann::json j = {{"path", Object().Path()}, {"controller", _controller ? _controller->AssetName() : ""}};
    nlohmann::json layers = nlohmann::json::array();
    for (int l = 0; l < static_cast<int>(rt.layers.size()); ++l) {
        AnimatorStateInfo cur = GetCurrentAnimatorStateInfo(l);
        nlohmann::json e = {{"state", std::string(cur.name)}, {"normalizedTime", cur.normalizedTime}};
        if (IsInTransition(l)) e["next"] = std::string(GetNextAnimatorStateInfo(l).name);
        layers.push_back(std::move(e));
    }
    j["layers"] = std::move(layers);
    nlohmann::json params = nlohmann::json::object();
    if (rt.controller)
        for (std::size_t i = 0; i < rt.controller->parameters.size(); ++i) {
            const ParameterDef& p = rt.controller->parameters[i];
            float v = rt.parameters[i];
            if (p.type == AnimatorParameterType::Bool || p.type == AnimatorParameterType::Trigger) params[p.name] = v != 0;
            else if (p.type == AnimatorParameterType::Int) params[p.name] = static_cast<int>(v);
            else params[p.name] = v;
        }
    j["parameters"] = std::move(params);
    return j;
}

}  // namespace engine

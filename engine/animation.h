// Animation state machines: controllers with parameters, layers, states and transitions; clips of
// keyframed curves on child objects; animation events; state behaviours.
//
// Assets (loaded by name on first use, errors as "file: /json/pointer: message"):
//   controller "santa"      -> assets/animations/santa.json
//   animation  "santa_idle" -> assets/animations/clips/santa_idle.json
//
// A controller file:
//   {
//     "parameters": {"Speed": {"type": "float", "default": 1}, "FireSnowBall": "trigger"},
//     "defaultState": "Idle",                      // single-layer form; or "layers": [{...}]
//     "states": {
//       "Idle":  {"clip": "santa_idle", "loop": true, "behaviours": ["OnIdle"]},
//       "Throw": {"clip": {...inline clip...}, "speed": 1.5, "speedParameter": "Speed"}
//     },
//     "transitions": [
//       {"from": "Idle", "to": "Throw", "conditions": [{"parameter": "FireSnowBall"}], "duration": 0.1},
//       {"from": "Throw", "to": "Idle", "exitTime": 1, "duration": 0.2},
//       {"from": "any", "to": "Idle", "conditions": [{"parameter": "Reset"}]}
//     ]
//   }
// A layer object has "name", "weight" (0..1, later layers blend over earlier ones), "defaultState"
// (default: the first state by name), "states" and "transitions". A state has "clip" (a clip name,
// an inline clip or absent), "speed" (1), "speedParameter" (a float or int parameter multiplying
// the speed), "loop" (false) and "behaviours" (names of registered StateMachineBehaviour types).
// A transition has "from" (a state or "any"), "to", "conditions" (all must hold; "mode" is one of
// "if", "ifNot", "greater", "less", "equals", "notEqual"; "if" is the default and the only mode of
// a trigger), "exitTime" (normalised time of the source state, absent = none), "duration" (blend
// seconds, 0), "offset" (normalised start time in the destination, 0) and, for "any" transitions,
// "canTransitionToSelf" (false). Transitions are tried in file order, "any" ones first; a firing
// transition consumes the triggers its conditions test. A state with exit time below 1 may leave in
// any cycle once that point of the cycle is passed; 1 or more means that much time in the state.
// No transition starts while a blend is running; Play interrupts one.
//
// A clip file:
//   {
//     "length": 1.0,                                // default: the last key or event time
//     "curves": [
//       {"path": "Panel", "property": "anchoredPosition", "interpolation": "smooth",
//        "keys": [[0, [0, -400]], [0.5, [0, 0]]]},
//       {"path": "", "property": "active", "keys": [[0, true]]}
//     ],
//     "events": [{"time": 1.0, "function": "OnFinishFading"}, {"time": 0.2, "function": "SetScene", "number": 2}]
//   }
// Paths are relative to the animator's object ("" is the object itself, "Arm/Hand" a grandchild).
// Properties: "localPosition" (3), "localEulerAngles" (3, degrees), "localScale" (3), "active"
// (bool, stepped), "color" (4, a UI graphic's colour), "alpha" (a UI graphic's alpha),
// "fillAmount" (a UI image), "anchoredPosition" and "sizeDelta" (2, a UI rect). Keys are
// [time, value] or {"time": t, "value": v}; "interpolation" is "linear" (default), "constant" or
// "smooth". Events call the named method by message on the animator's own object with an optional
// "number" or "text" argument, once each time the playing state passes the event's time.
//
// A path with no object, or a UI property on an object without that UI component, is reported
// when the animator first binds its hierarchy (an error line "file: /json/pointer: message", the
// curve is skipped); AnimationProblems() lists them for asset checks.
//
// Only the properties that the playing states animate are written; during a blend a property that
// only the destination animates starts from its value at the start of the blend.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets.h"
#include "engine/component.h"

namespace engine {

class Animator;

namespace animation_detail {
struct ClipData;
struct ControllerData;
struct AnimatorRuntime;
}  // namespace animation_detail

enum class AnimatorParameterType : std::uint8_t { Float, Int, Bool, Trigger };

// Normal: game time (scaled, frozen at time scale 0). UnscaledTime: real time, for menus and panels
// that animate while the game is frozen.
enum class AnimatorUpdateMode : std::uint8_t { Normal, UnscaledTime };
std::span<const std::string_view> EnumNames(AnimatorUpdateMode);

struct AnimatorStateInfo {
    std::string_view name;     // empty when there is no such state (no controller, no transition)
    int layer = 0;
    float normalizedTime = 0;  // cycles since the state was entered (1 = the clip played once)
    float length = 0;          // clip length in seconds (1 for a state without clip)
    float speed = 1;           // effective speed: state speed x speed parameter x animator speed
    bool loop = false;
    bool IsName(std::string_view n) const { return !name.empty() && name == n; }
};

// A keyframed clip asset.
class AnimationClip : public Asset {
public:
    static constexpr const char* AssetKind = "animation";
    AnimationClip();
    ~AnimationClip() override;
    // Builds a clip from JSON; `file` names it in errors. Throws AssetError.
    static std::unique_ptr<AnimationClip> Parse(std::string_view file, const nlohmann::json& json);
    float Length() const;
    const animation_detail::ClipData& Data() const { return *_data; }

private:
    std::unique_ptr<animation_detail::ClipData> _data;
};

// A state machine asset.
class AnimatorController : public Asset {
public:
    static constexpr const char* AssetKind = "controller";
    AnimatorController();
    ~AnimatorController() override;
    // Builds a controller from JSON (clips by name load through Assets). Throws AssetError.
    static std::unique_ptr<AnimatorController> Parse(std::string_view file, const nlohmann::json& json);
    // Parses the text and adds the controller to Assets under `name` (tests and snippets).
    static AnimatorController& AddFromText(std::string_view name, std::string_view jsonText);
    const animation_detail::ControllerData& Data() const { return *_data; }

private:
    std::unique_ptr<animation_detail::ControllerData> _data;
};

// A behaviour attached to states in a controller file ("behaviours": ["OnIdle"]). One instance per
// animator and state, made when the animator first runs. Register each type in its .cpp:
//
//     class OnIdle : public engine::StateMachineBehaviour {
//     public:
//         void OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo&) override;
//     };
//     SNOWBOUND_STATE_BEHAVIOUR(OnIdle)
//
// Entry runs when the state starts (the start of a transition into it, Play, or the default state
// at the animator's first update); exit when the machine has left it. Both run in the animation
// stage of the frame, after the clips were applied.
class StateMachineBehaviour {
public:
    virtual ~StateMachineBehaviour() = default;
    virtual void OnStateEnter(Animator& /*animator*/, const AnimatorStateInfo& /*state*/) {}
    virtual void OnStateExit(Animator& /*animator*/, const AnimatorStateInfo& /*state*/) {}

    using Factory = std::unique_ptr<StateMachineBehaviour> (*)();
    static bool Register(const char* name, Factory factory);
    static bool IsRegistered(std::string_view name);
    static std::unique_ptr<StateMachineBehaviour> Create(std::string_view name);
};

// The state machine on a scene object. Parameters can be set from creation on (before the
// animator's own creation step); states start at the animator's first update.
class Animator : public Component {
    SNOWBOUND_COMPONENT(Animator, Component)
public:
    Animator();
    ~Animator() override;

    AnimatorController* Controller() const { return _controller; }
    // Replaces the controller: parameters back to their defaults, states restart.
    void SetController(AnimatorController* controller);

    // Unknown names (or a parameter of another type) write a warning and change nothing.
    void SetBool(std::string_view name, bool value);
    void SetFloat(std::string_view name, float value);
    void SetInteger(std::string_view name, int value);
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    bool GetBool(std::string_view name) const;
    float GetFloat(std::string_view name) const;
    int GetInteger(std::string_view name) const;
    // Whether a trigger is set and not yet consumed.
    bool GetTrigger(std::string_view name) const;
    bool HasParameter(std::string_view name) const;

    // Plays `stateName` from `normalizedTime` at the next update, on `layer` or (-1) on the first
    // layer that has the state; a running blend on that layer is dropped. Unknown: a warning.
    void Play(std::string_view stateName, int layer = -1, float normalizedTime = 0);
    bool HasState(int layer, std::string_view stateName) const;
    int LayerCount() const;
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer = 0) const;
    // The destination of a running blend (empty name when none).
    AnimatorStateInfo GetNextAnimatorStateInfo(int layer = 0) const;
    bool IsInTransition(int layer = 0) const;

    // Multiplies every state's speed.
    float Speed() const { return _speed; }
    void SetSpeed(float speed) { _speed = speed; }
    AnimatorUpdateMode UpdateMode() const { return _updateMode; }
    void SetUpdateMode(AnimatorUpdateMode mode) { _updateMode = mode; }

    // Advances the machine by `deltaTime` seconds (the animation stage calls this with game or real
    // time per the update mode): Play requests, transitions, clips applied, state exits and
    // entries, then animation events.
    void Advance(float deltaTime);

    // Problems found while binding clips to this hierarchy (unknown paths, missing UI parts).
    const std::vector<std::string>& AnimationProblems() const;
    // States, blends and parameters, for --dump.
    nlohmann::json DumpState() const;

    // Every animator on an active object (the animation stage walks it).
    static std::span<Animator* const> Live();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    animation_detail::AnimatorRuntime& Runtime() const;
    void AdvanceLayer(animation_detail::AnimatorRuntime& rt, int layer, float deltaTime);
    // The steps of one update, in order.
    void StepLayers(animation_detail::AnimatorRuntime& rt, float deltaTime);
    void SampleAndWrite(animation_detail::AnimatorRuntime& rt);
    void DispatchNotices(animation_detail::AnimatorRuntime& rt);
    bool StillValuesStand(animation_detail::AnimatorRuntime& rt);

    AnimatorController* _controller = nullptr;
    AnimatorUpdateMode _updateMode = AnimatorUpdateMode::Normal;
    float _speed = 1;
    // false: re-activating the object restarts the states (parameters are kept either way).
    bool _keepStateOnDisable = false;
    mutable std::unique_ptr<animation_detail::AnimatorRuntime> _runtime;
    bool _dispatching = false;
    bool _hasPendingController = false;
    AnimatorController* _pendingController = nullptr;
};

}  // namespace engine

#define SNOWBOUND_STATE_BEHAVIOUR_CONCAT2(a, b) a##b
#define SNOWBOUND_STATE_BEHAVIOUR_CONCAT(a, b) SNOWBOUND_STATE_BEHAVIOUR_CONCAT2(a, b)
#define SNOWBOUND_STATE_BEHAVIOUR(Type)                                                          \
    namespace {                                                                                  \
    [[maybe_unused]] const bool SNOWBOUND_STATE_BEHAVIOUR_CONCAT(snowbound_behaviour_, Type) =  \
        ::engine::StateMachineBehaviour::Register(                                               \
            #Type, []() -> std::unique_ptr<::engine::StateMachineBehaviour> {                    \
                return std::unique_ptr<::engine::StateMachineBehaviour>(new Type());             \
            });                                                                                  \
    }

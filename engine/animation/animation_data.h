// Private: the parsed form of clips and controllers, and an animator's running state.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation.h"

namespace engine::ui {
class Graphic;
class Image;
class RectTransform;
}  // namespace engine::ui

namespace engine::animation_detail {

enum class Property : std::uint8_t {
    LocalPosition, LocalEulerAngles, LocalScale, Active, Color, Alpha, FillAmount, AnchoredPosition, SizeDelta
};
const char* PropertyName(Property p);

// Every property a curve may animate, by its name in clip files.
struct PropertyInfo {
    const char* name;
    Property property;
    int dimension;
};
inline constexpr std::array<PropertyInfo, 9> kProperties = {{
    {"localPosition", Property::LocalPosition, 3},
    {"localEulerAngles", Property::LocalEulerAngles, 3},
    {"localScale", Property::LocalScale, 3},
    {"active", Property::Active, 1},
    {"color", Property::Color, 4},
    {"alpha", Property::Alpha, 1},
    {"fillAmount", Property::FillAmount, 1},
    {"anchoredPosition", Property::AnchoredPosition, 2},
    {"sizeDelta", Property::SizeDelta, 2},
}};

// Listed in the enum's order, so a property's entry is found by its value (asked per sample).
constexpr bool PropertiesInEnumOrder() {
    for (std::size_t i = 0; i < kProperties.size(); ++i)
        if (static_cast<std::size_t>(kProperties[i].property) != i) return false;
    return true;
}
static_assert(PropertiesInEnumOrder());
constexpr int Dimension(Property p) { return kProperties[static_cast<std::size_t>(p)].dimension; }

enum class Interpolation : std::uint8_t { Linear, Constant, Smooth };

struct Key {
    float time = 0;
    std::array<float, 4> value{};
};

struct Curve {
    std::string path;
    Property property = Property::LocalPosition;
    Interpolation interpolation = Interpolation::Linear;
    std::vector<Key> keys;  // sorted by time, at least one
    std::string pointer;    // where it is in its file, for bind errors
    void Sample(float t, float out[4]) const;
};

struct ClipEvent {
    float time = 0;
    std::string function;
    MessageArg::Kind kind = MessageArg::Kind::None;
    float number = 0;
    std::string text;
};

struct ClipData {
    std::string file;
    float length = 0;
    std::vector<Curve> curves;
    std::vector<ClipEvent> events;  // sorted by time
};

struct ParameterDef {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Float;
    float defaultValue = 0;  // bools and triggers as 0 / 1
};

enum class ConditionMode : std::uint8_t { If, IfNot, Greater, Less, Equals, NotEqual };

struct Condition {
    int parameter = -1;
    ConditionMode mode = ConditionMode::If;
    float value = 0;
};

struct TransitionDef {
    int from = -1;  // -1: any state
    int to = -1;
    std::vector<Condition> conditions;
    bool hasExitTime = false;
    float exitTime = 0;
    float duration = 0;
    float offset = 0;
    bool canTransitionToSelf = false;
};

struct StateDef {
    std::string name;
    const AnimationClip* clip = nullptr;  // a named clip asset, or owned below
    std::unique_ptr<AnimationClip> ownClip;
    float speed = 1;
    int speedParameter = -1;
    bool loop = false;
    std::vector<std::string> behaviours;
    std::vector<int> transitions;  // indices into the layer's transitions, file order
};

struct LayerDef {
    std::string name;
    float weight = 1;
    int defaultState = 0;
    std::vector<StateDef> states;
    std::vector<TransitionDef> transitions;
    std::vector<int> anyTransitions;
    int FindState(std::string_view name) const;
};

struct ControllerData {
    std::string file;
    std::vector<ParameterDef> parameters;
    std::vector<LayerDef> layers;
    int FindParameter(std::string_view name) const;
};

// ---- running state ---------------------------------------------------------------------------

// A (path, property) pair that some clip animates. The object is found again at each use, so an
// animated child that was deleted is skipped, never touched.
struct Binding {
    std::string path;
    Property property;
    // The transform the path named at the hierarchy version `foundAt` (0: not looked up yet).
    Transform* found = nullptr;
    std::uint64_t foundAt = 0;
};

struct StatePlay {
    int state = -1;
    float time = 0;      // seconds of state time since entry (start offset included)
    float previous = 0;  // time before this update's advance
    bool fresh = true;   // entered this update: events at the start time fire too
};

struct LayerRuntime {
    StatePlay current;
    StatePlay next;           // destination of a blend (state -1: none)
    float blendTime = 0;
    float blendDuration = 0;
    std::vector<std::array<float, 4>> snapshot;  // per binding: its value when the blend began
    int pendingPlay = -1;
    float pendingTime = 0;
    // Per state: the binding index of each of its clip's curves (-1: not bound).
    std::vector<std::vector<int>> curveBindings;
    // Per state and curve: the last Euler angles sampled (x, y, z) and their quaternion (x, y,
    // z, w); a curve that holds still is not turned into a rotation again.
    mutable std::vector<std::vector<std::array<float, 7>>> lastRotation;
    std::vector<std::vector<std::unique_ptr<StateMachineBehaviour>>> behaviours;
    // Per state: its clip holds each transform property it animates at one value (see
    // Animator::SampleAndWrite).
    std::vector<std::uint8_t> stillState;
};

struct Notice {
    enum Kind : std::uint8_t { Exit, Enter, Event } kind;
    int layer;
    int state;
    const ClipEvent* event;
};

struct AnimatorRuntime {
    const ControllerData* controller = nullptr;
    std::vector<float> parameters;  // values, triggers as 0 / 1
    bool bound = false;
    bool started = false;
    std::vector<LayerRuntime> layers;
    std::vector<Binding> bindings;
    // Per binding: this update's value and whether a layer wrote it; scratch for one layer's states.
    std::vector<std::array<float, 4>> values, stateA, stateB;
    std::vector<std::uint8_t> written, writtenA, writtenB;
    std::vector<std::string> problems;
    std::vector<Notice> notices;
    // The still state whose values were written last, the hierarchy then and, per binding written,
    // its transform's stamp after the write: while they hold, writing again would change nothing.
    int stillWritten = -1;
    std::uint64_t stillHierarchy = 0;
    std::vector<std::uint64_t> stillStamps;
};

}  // namespace engine::animation_detail

// Scene objects and their transforms: the object model every component relies on.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/math.h"

namespace engine {

class Component;
class ComponentType;
class SceneObject;
class Scene;

// Position, rotation and scale relative to a parent, with the world values derived on demand.
class Transform {
public:
    SceneObject& Object() const { return *_object; }

    Transform* Parent() const { return _parent; }
    // Re-parents (nullptr: to the scene root). With worldPositionStays the world pose is kept.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int ChildCount() const { return static_cast<int>(_children.size()); }
    Transform* GetChild(int index) const { return _children[static_cast<std::size_t>(index)]; }
    std::span<Transform* const> Children() const { return _children; }
    int SiblingIndex() const;
    Transform& Root();
    // The descendant at "Child/Grandchild" (names, exact), or nullptr.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform& ancestor) const;

    const Vector3& LocalPosition() const { return _localPosition; }
    const Quaternion& LocalRotation() const { return _localRotation; }
    const Vector3& LocalScale() const { return _localScale; }
    void SetLocalPosition(const Vector3& p);
    void SetLocalRotation(const Quaternion& r);
    void SetLocalScale(const Vector3& s);
    void SetLocalPositionAndRotation(const Vector3& p, const Quaternion& r);

    Vector3 Position() const;
    Quaternion Rotation() const;
    Vector3 LossyScale() const;
    void SetPosition(const Vector3& p);
    void SetRotation(const Quaternion& r);
    void SetPositionAndRotation(const Vector3& p, const Quaternion& r);
    Vector3 EulerAngles() const { return math::EulerAngles(Rotation()); }
    Vector3 LocalEulerAngles() const { return math::EulerAngles(_localRotation); }

    Vector3 Forward() const;
    Vector3 Up() const;
    Vector3 Right() const;
    void Translate(const Vector3& worldDelta) { SetPosition(Position() + worldDelta); }
    void Rotate(const Vector3& eulerDegrees);  // in local space
    void LookAt(const Vector3& worldPoint, const Vector3& up = Vector3(0, 1, 0));

    Vector3 TransformPoint(const Vector3& local) const;
    Vector3 InverseTransformPoint(const Vector3& world) const;
    Vector3 TransformDirection(const Vector3& local) const;  // rotation only
    Vector3 InverseTransformDirection(const Vector3& world) const;
    Vector3 TransformVector(const Vector3& local) const;  // rotation and scale
    const Matrix4& LocalToWorld() const;
    Matrix4 WorldToLocal() const;

    // Increases whenever this transform's world pose may have changed (its own or a parent's
    // move). Physics compares it to know what game code moved since the last step.
    // Reading any stamp counts as reading all given so far (see MarkDirty).
    std::uint64_t ChangeStamp() const {
        s_stampsReadUpTo = s_lastStamp;
        return _changeStamp;
    }
    // Increases whenever any object gains or loses a parent or is renamed: while it stays the
    // same, Find gives what it gave (animation keeps the transforms its paths name).
    static std::uint64_t HierarchyVersion() { return s_hierarchyVersion; }

private:
    friend class SceneObject;
    friend class Scene;
    void MarkDirty();
    void RemoveChild(Transform* child);
    Matrix4 ComputeWorldToLocal() const;
    static void HierarchyChanged() { ++s_hierarchyVersion; }
    static inline std::uint64_t s_hierarchyVersion = 1;
    static inline std::uint64_t s_lastStamp = 1;       // the newest stamp given
    static inline std::uint64_t s_stampsReadUpTo = 1;  // s_lastStamp when a stamp was last read

    SceneObject* _object = nullptr;
    Transform* _parent = nullptr;
    std::vector<Transform*> _children;
    Vector3 _localPosition{0, 0, 0};
    Quaternion _localRotation{1, 0, 0, 0};
    Vector3 _localScale{1, 1, 1};
    mutable Matrix4 _world{1.0f};
    mutable Matrix4 _worldInverse{1.0f};  // WorldToLocal, while _inverseValid
    mutable bool _dirty = true;
    mutable bool _inverseValid = false;
    std::uint64_t _changeStamp = 1;
};

// Moments a component can take part in; a type only joins the lists of the moments it overrides.
enum Moment : std::uint32_t {
    MomentAwake = 1u << 0,
    MomentStart = 1u << 1,
    MomentUpdate = 1u << 2,
    MomentFixedUpdate = 1u << 3,
    MomentCollisionEnter = 1u << 4,
    MomentTriggerEnter = 1u << 5,
    MomentTriggerStay = 1u << 6,
    MomentTriggerExit = 1u << 7,
    MomentBecameInvisible = 1u << 8,
    MomentBecameVisible = 1u << 9,
    MomentDestroy = 1u << 10,
    MomentEnable = 1u << 11,
    MomentDisable = 1u << 12,
};

// One argument of a message by name or an animation event: nothing, a number or a text.
struct MessageArg {
    enum class Kind : std::uint8_t { None, Number, Text } kind = Kind::None;
    float number = 0;
    std::string_view text;
    MessageArg() = default;
    MessageArg(float n) : kind(Kind::Number), number(n) {}
    MessageArg(int n) : kind(Kind::Number), number(static_cast<float>(n)) {}
    MessageArg(std::string_view t) : kind(Kind::Text), text(t) {}
    MessageArg(const char* t) : kind(Kind::Text), text(t) {}
};

class SceneObject {
public:
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;
    ~SceneObject();

    const std::string& Name() const { return _name; }
    void SetName(std::string_view name) {
        _name = name;
        Transform::HierarchyChanged();
    }
    // Unique within a launch, never reused.
    std::int32_t InstanceId() const { return _instanceId; }
    const std::string& Tag() const { return _tag; }
    void SetTag(std::string_view tag) { _tag = tag; }
    bool CompareTag(std::string_view tag) const { return _tag == tag; }
    int Layer() const { return _layer; }
    void SetLayer(int layer) { _layer = layer; }

    bool ActiveSelf() const { return _activeSelf; }
    bool ActiveInHierarchy() const { return _activeInHierarchy; }
    void SetActive(bool active);

    Transform& GetTransform() { return _transform; }
    const Transform& GetTransform() const { return _transform; }

    // A template object lives outside the scene and never runs.
    bool IsTemplate() const { return _isTemplate; }
    bool IsDestroyed() const { return _destroyed; }
    Scene& OwnerScene() const { return *_scene; }
    // "Root/Child/This", for messages and dumps.
    std::string Path() const;

    std::span<Component* const> Components() const { return _componentView; }
    // The moments (Moment bits) any of its components takes part in.
    std::uint32_t ComponentMoments() const { return _componentMoments; }
    // Increases whenever some object's ComponentMoments() gains a bit: what was derived from
    // them may be stale.
    static std::uint64_t MomentsVersion() { return s_momentsVersion; }
    template <class T>
    T* GetComponent() const;
    template <class T>
    void GetComponents(std::vector<T*>& out) const;
    // This object first, then descendants depth-first in child order.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
    // This object first, then each parent up to the root.
    template <class T>
    T* GetComponentInParent(bool includeInactive = true) const;
    Component* GetComponent(const ComponentType& type) const;

    template <class T>
    T* AddComponent();
    Component& AddComponent(const ComponentType& type);

    // Calls f(component) for each component of this object whose type overrides the moment
    // (physics contacts, visibility reports).
    template <class F>
    void ForEachWithMoment(Moment moment, F&& f) const {
        for (std::size_t i = 0; i < _componentView.size(); ++i) {
            Component* c = _componentView[i];
            if (MomentsOf(*c) & moment) f(*c);
        }
    }

    // Calls `method` on every component here that has it (registered method, or the moments
    // "Start", "OnBecameInvisible", "OnBecameVisible"). No receiver is required.
    void SendMessage(std::string_view method, MessageArg arg = {});

private:
    friend class Scene;
    friend class Transform;
    friend class Component;
    explicit SceneObject(Scene& scene);
    static std::uint32_t MomentsOf(const Component& c);
    void RefreshActiveInHierarchy(bool parentActive);
    void CollectActivation(bool parentActive, std::vector<SceneObject*>& changed);

    Scene* _scene;
    std::string _name;
    std::string _tag = "Untagged";
    std::int32_t _instanceId = 0;
    int _layer = 0;
    bool _activeSelf = true;
    bool _activeInHierarchy = false;
    bool _isTemplate = false;
    bool _destroyed = false;
    bool _inScene = false;  // constructed and handed to the scene's lists
    bool _keepAcrossLoads = false;
    Transform _transform;
    std::vector<std::unique_ptr<Component>> _components;
    std::vector<Component*> _componentView;
    std::uint32_t _componentMoments = 0;
    static inline std::uint64_t s_momentsVersion = 1;
};

}  // namespace engine

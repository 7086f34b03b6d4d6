#include "engine/scene_object.h"

#include <algorithm>
#include <cmath>

#include "engine/component.h"
#include "engine/scene_memory.h"

namespace engine {

// A child that is still dirty with a stamp given after the last read of any stamp was marked
// since, and so was everything below it: its world matrix has not been computed since (computing
// a descendant's would have computed the child's), and no stamp below it has been read since.
// The walk stops there, so writing a chain of bodies or bones top-down marks each subtree once
// instead of once per level above it.
void Transform::MarkDirty() {
    _dirty = true;
    _inverseValid = false;
    _changeStamp = ++s_lastStamp;
    for (Transform* c : _children)
        if (!c->_dirty || c->_changeStamp <= s_stampsReadUpTo) c->MarkDirty();
}

const Matrix4& Transform::LocalToWorld() const {
    if (_dirty) {
        Matrix4 local = math::TRS(_localPosition, _localRotation, _localScale);
        // The recursion cleans the ancestors first, so a clean transform never has a dirty parent
        // and the climb stops at the first clean one.
        _world = _parent ? _parent->LocalToWorld() * local : local;
        _dirty = false;
    }
    return _world;
}

// Kept until the next move: a parent's is asked once for each child that physics writes back.
Matrix4 Transform::WorldToLocal() const {
    if (_inverseValid && !_dirty) return _worldInverse;
    _worldInverse = ComputeWorldToLocal();
    _inverseValid = true;
    return _worldInverse;
}

Matrix4 Transform::ComputeWorldToLocal() const {
    const Matrix4& world = LocalToWorld();
    const float det = glm::determinant(world);
    // Uniform scale enters the determinant cubed: 0.001 gives 1e-9 and is inverted directly, while
    // 1e-11 gives about 1e-33 and takes the walk below, as do NaN and infinity.
    if (std::isfinite(det) && std::fabs(det) > 1e-30f) return glm::inverse(world);
    // A zero scale somewhere up the chain (a designer may animate one to 0): undo each level with
    // the flattened axis mapped to 0 instead of dividing by it.
    Matrix4 inverse(1.0f);
    for (const Transform* t = this; t; t = t->_parent) {
        const Vector3 s = t->_localScale;
        const Vector3 inv(s.x != 0 ? 1 / s.x : 0, s.y != 0 ? 1 / s.y : 0, s.z != 0 ? 1 / s.z : 0);
        // Undoes translation, then rotation, then scale, the reverse of TRS. The conjugate equals
        // the inverse only for unit quaternions, which is why the rotation setters normalize.
        const Matrix4 level = glm::scale(Matrix4(1.0f), inv) * glm::mat4_cast(glm::conjugate(t->_localRotation)) *
                              glm::translate(Matrix4(1.0f), -t->_localPosition);
        // World is parent * local, so its inverse is local⁻¹ * parent⁻¹: each higher level
        // multiplies on the right.
        inverse = inverse * level;
    }
    return inverse;
}

void Transform::SetLocalPosition(const Vector3& p) {
    _localPosition = p;
    MarkDirty();
}
void Transform::SetLocalRotation(const Quaternion& r) {
    _localRotation = glm::normalize(r);
    MarkDirty();
}
void Transform::SetLocalScale(const Vector3& s) {
    _localScale = s;
    MarkDirty();
}
void Transform::SetLocalPositionAndRotation(const Vector3& p, const Quaternion& r) {
    _localPosition = p;
    _localRotation = glm::normalize(r);
    MarkDirty();
}

Vector3 Transform::Position() const { return Vector3(LocalToWorld()[3]); }

Quaternion Transform::Rotation() const {
    Quaternion r = _localRotation;
    // Composed from the quaternions, not taken from the matrix, so scale, even zero, cannot
    // disturb it.
    for (const Transform* p = _parent; p; p = p->_parent) r = p->_localRotation * r;
    return r;
}

// Multiplies scales axis by axis and ignores rotation: a child turned 90 degrees about Z under a
// parent scaled (2,1,1) reports (2,1,1), though its own Y axis is the one stretched.
Vector3 Transform::LossyScale() const {
    Vector3 s = _localScale;
    for (const Transform* p = _parent; p; p = p->_parent) s *= p->_localScale;
    return s;
}

void Transform::SetPosition(const Vector3& p) {
    _localPosition = _parent ? Vector3(_parent->WorldToLocal() * Vector4(p, 1.0f)) : p;
    MarkDirty();
}

void Transform::SetRotation(const Quaternion& r) {
    _localRotation = glm::normalize(_parent ? glm::inverse(_parent->Rotation()) * r : r);
    MarkDirty();
}

void Transform::SetPositionAndRotation(const Vector3& p, const Quaternion& r) {
    if (_parent) {
        _localPosition = Vector3(_parent->WorldToLocal() * Vector4(p, 1.0f));
        _localRotation = glm::normalize(glm::inverse(_parent->Rotation()) * r);
    } else {
        _localPosition = p;
        _localRotation = glm::normalize(r);
    }
    // One call for both values, so the subtree is walked once instead of twice.
    MarkDirty();
}

Vector3 Transform::Forward() const { return Rotation() * Vector3(0, 0, 1); }
Vector3 Transform::Up() const { return Rotation() * Vector3(0, 1, 0); }
Vector3 Transform::Right() const { return Rotation() * Vector3(1, 0, 0); }

// Multiplying on the right turns about the object's own axes; on the left it would turn about the
// parent's.
void Transform::Rotate(const Vector3& e) { SetLocalRotation(_localRotation * math::Euler(e)); }

void Transform::LookAt(const Vector3& point, const Vector3& up) {
    Vector3 d = point - Position();
    // A point at the object's own position gives no direction, so the rotation stays as it is.
    if (glm::length(d) < 1e-6f) return;
    SetRotation(math::LookRotation(d, up));
}

Vector3 Transform::TransformPoint(const Vector3& p) const { return Vector3(LocalToWorld() * Vector4(p, 1)); }
Vector3 Transform::InverseTransformPoint(const Vector3& p) const { return Vector3(WorldToLocal() * Vector4(p, 1)); }
Vector3 Transform::TransformDirection(const Vector3& d) const { return Rotation() * d; }
Vector3 Transform::InverseTransformDirection(const Vector3& d) const { return glm::inverse(Rotation()) * d; }
// With w = 0 the translation drops out, leaving rotation and scale.
Vector3 Transform::TransformVector(const Vector3& v) const { return Vector3(LocalToWorld() * Vector4(v, 0)); }

int Transform::SiblingIndex() const {
    if (!_parent) return 0;
    auto& s = _parent->_children;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

Transform& Transform::Root() {
    Transform* t = this;
    while (t->_parent) t = t->_parent;
    return *t;
}

// Takes the first child matching each name and never backtracks: with two children "Arm",
// "Arm/Hand" fails if only the second has a "Hand". An empty path gives this transform.
Transform* Transform::Find(std::string_view path) const {
    const Transform* current = this;
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view name = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : current->_children)
            if (c->_object->Name() == name) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        current = next;
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return const_cast<Transform*>(current);
}

// A transform counts as a child of itself, which lets SetParent refuse it as its own parent.
bool Transform::IsChildOf(const Transform& ancestor) const {
    for (const Transform* t = this; t; t = t->_parent)
        if (t == &ancestor) return true;
    return false;
}

// Leaves the child's _parent pointing here; the caller must replace it.
void Transform::RemoveChild(Transform* child) {
    auto it = std::find(_children.begin(), _children.end(), child);
    if (it != _children.end()) _children.erase(it);
    HierarchyChanged();
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == _parent) return;
    if (parent && parent->IsChildOf(*this)) return;  // would make a cycle
    // Read before unlinking, since the world values are worked out through the old parent.
    Vector3 worldPos = Position();
    Quaternion worldRot = Rotation();
    Vector3 worldScale = LossyScale();
    if (_parent) _parent->RemoveChild(this);
    _parent = parent;
    if (parent) {
        ScopedSceneMemory sceneMemory;  // a child list grows as the scene does
        parent->_children.push_back(this);
    }
    HierarchyChanged();
    if (worldPositionStays) {
        if (parent) {
            _localPosition = Vector3(parent->WorldToLocal() * Vector4(worldPos, 1.0f));
            _localRotation = glm::normalize(glm::inverse(parent->Rotation()) * worldRot);
            Vector3 ps = parent->LossyScale();
            // World scale 3 under a parent scaled 2 becomes 1.5; where the parent's axis is 0, the
            // world value is stored undivided.
            _localScale = Vector3(ps.x != 0 ? worldScale.x / ps.x : worldScale.x,
                                  ps.y != 0 ? worldScale.y / ps.y : worldScale.y,
                                  ps.z != 0 ? worldScale.z / ps.z : worldScale.z);
        } else {
            _localPosition = worldPos;
            _localRotation = worldRot;
            _localScale = worldScale;
        }
    }
    // Needed even when the local values were left alone, because the new parent changes the world
    // pose.
    MarkDirty();
    // A root has no parent to switch it off, so it counts as having an active one.
    _object->RefreshActiveInHierarchy(parent ? parent->_object->ActiveInHierarchy() : true);
}

}  // namespace engine

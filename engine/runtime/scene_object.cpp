/*
 * Carries out activation, component attachment and messages by name for one object, calling on its
 * scene where others must react. Activity is kept as two flags, the object's own and one combined
 * with its parents', and a change to either input recomputes the second down the whole subtree
 * before the scene hears of it. Templates and objects not yet in the scene keep the same state
 * silently.
 */
#include "engine/scene_object.h"

#include <algorithm>

#include "engine/component.h"
#include "engine/log.h"
#include "engine/runtime.h"

namespace engine {

SceneObject::SceneObject(Scene& scene) : _scene(&scene) { _transform._object = this; }

// Defined here because the header only declares Component, and unique_ptr needs the full type to
// delete it.
SceneObject::~SceneObject() = default;

std::uint32_t SceneObject::MomentsOf(const Component& c) { return c.Moments(); }

void SceneObject::SetActive(bool active) {
    if (_destroyed) return;
    _activeSelf = active;
    Transform* parent = _transform.Parent();
    RefreshActiveInHierarchy(parent ? parent->Object().ActiveInHierarchy() : true);
}

// Visits parents before children. A child whose own flag is off stays off when its parent turns
// on, so it is not listed.
void SceneObject::CollectActivation(bool parentActive, std::vector<SceneObject*>& changed) {
    bool now = _activeSelf && parentActive;
    if (now != _activeInHierarchy) {
        _activeInHierarchy = now;
        if (_inScene && !_isTemplate) changed.push_back(this);
    }
    for (Transform* child : _transform._children) child->Object().CollectActivation(_activeInHierarchy, changed);
}

void SceneObject::RefreshActiveInHierarchy(bool parentActive) {
    // Every flag of the subtree first, then the moments in hierarchy order (parents first): a
    // creation step sees its whole hierarchy switched on, so it can find its children's parts.
    std::vector<SceneObject*>& changed = _scene->BeginActivation();
    CollectActivation(parentActive, changed);
    for (std::size_t i = 0; i < changed.size(); ++i) _scene->OnActiveChanged(*changed[i]);
    _scene->EndActivation();
}

std::string SceneObject::Path() const {
    std::string path = _name;
    for (const Transform* p = _transform.Parent(); p; p = p->Parent())
        path = p->Object().Name() + "/" + path;
    return path;
}

Component* SceneObject::GetComponent(const ComponentType& type) const {
    for (Component* c : _componentView)
        if (c->Type().IsA(type)) return c;
    return nullptr;
}

Component& SceneObject::AddComponent(const ComponentType& type) {
    std::unique_ptr<Component> c = type.Create();
    Component& ref = *c;
    ref._object = this;
    ref._moments = type.Moments();
    // Compared before the merge below: with bits 5 held, adding 4 changes nothing, while adding 8
    // gives 13 and raises the version.
    if ((_componentMoments | ref._moments) != _componentMoments) ++s_momentsVersion;
    _componentMoments |= ref._moments;
    _components.push_back(std::move(c));
    _componentView.push_back(&ref);
    // Told last, once both lists and the mask include the component.
    if (_inScene && !_isTemplate) _scene->OnComponentAdded(*this, ref);
    return ref;
}

void SceneObject::SendMessage(std::string_view method, MessageArg arg) {
    if (_destroyed) return;
    // Index loop: a receiver may add components.
    for (std::size_t i = 0; i < _componentView.size(); ++i) {
        Component& c = *_componentView[i];
        // These three names are matched before registered methods, and they ignore arg.
        if (method == "Start") {
            _scene->SendStart(c);
        } else if (method == "OnBecameInvisible") {
            if (c.Moments() & MomentBecameInvisible) c.OnBecameInvisible();
        } else if (method == "OnBecameVisible") {
            if (c.Moments() & MomentBecameVisible) c.OnBecameVisible();
        } else if (const MethodInfo* m = c.Type().FindMethod(method)) {
            m->invoke(c, arg);
        }
    }
}

}  // namespace engine

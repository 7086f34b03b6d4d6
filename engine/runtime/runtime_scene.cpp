// The Scene of engine/runtime.h: object storage, the lifecycle moments, deferred deletion, and the
// schedulers for delayed calls and timed routines.
#include <algorithm>
#include <unordered_set>

#include "engine/log.h"
#include "engine/registry.h"
#include "engine/runtime.h"
#include "engine/scene_memory.h"

namespace engine {

// Starting capacities, not limits; they spare the lists regrowth during play.
Scene::Scene(Runtime& runtime) : _runtime(runtime) {
    _updates.reserve(1024);
    _fixedUpdates.reserve(256);
    _startQueue.reserve(256);
    _invokes.reserve(256);
    _dueScratch.reserve(256);
    _routines.reserve(128);
}

Scene::~Scene() {
    // Everything goes with its moments (kept objects too), so components can let go of what
    // outlives the runtime: static registries and singletons.
    std::vector<SceneObject*> roots;
    // Roots fills a separate list because DestroyNow removes entries from _objects. Templates are
    // not in _objects, so they are freed with _storage and get no moments.
    Roots(roots);
    for (SceneObject* r : roots) DestroyNow(*r);
    // An entry owns its coroutine frame through a bare handle, so clearing the vector alone would
    // leak it.
    for (RoutineEntry& r : _routines)
        if (r.handle) r.handle.destroy();
    _routines.clear();
    _objects.clear();
    _templates.clear();
    _storage.clear();
}

// The new object is owned by _storage and can be found by its id, but it is not in _objects and
// gets no moments until Attach.
SceneObject& Scene::NewObject(std::string_view name, bool isTemplate) {
    auto object = std::unique_ptr<SceneObject>(new SceneObject(*this));
    object->_name = name;
    object->_instanceId = _nextInstanceId++;
    object->_isTemplate = isTemplate;
    object->_activeInHierarchy = true;
    SceneObject& ref = *object;
    _storage.push_back(std::move(object));
    _byId[ref._instanceId] = &ref;
    return ref;
}

void Scene::Attach(SceneObject& root) {
    // Objects join the lists first (parents before children), then creation runs for the
    // active ones in the same order, as if the whole hierarchy had been switched on at once.
    std::vector<SceneObject*> order;
    std::vector<SceneObject*> stack{&root};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        order.push_back(o);
        // Children are pushed in reverse so that they are popped in sibling order. For A with
        // children B and C, where B has child D, the order is A, B, D, C.
        auto children = o->_transform.Children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(&(*it)->Object());
    }
    Transform* parent = root._transform.Parent();
    bool parentActive = parent ? parent->Object().ActiveInHierarchy() : true;
    for (SceneObject* o : order) {
        o->_inScene = true;
        o->_isTemplate = false;
        _objects.push_back(o);
        o->_activeInHierarchy = false;  // switched on below
    }
    root.RefreshActiveInHierarchy(parentActive);
}

// Hands out one scratch list per nesting level, so an activation set off by a moment of another
// one does not overwrite the outer list. Each call needs a matching EndActivation; the lists keep
// their capacity for reuse.
std::vector<SceneObject*>& Scene::BeginActivation() {
    if (_activationDepth == _activationScratch.size()) _activationScratch.emplace_back().reserve(64);
    std::vector<SceneObject*>& list = _activationScratch[_activationDepth++];
    list.clear();
    return list;
}

void Scene::EndActivation() {
    if (_activationDepth > 0) _activationScratch[--_activationDepth].clear();
}

void Scene::OnActiveChanged(SceneObject& object) {
    bool active = object._activeInHierarchy;
    // Goes by index and reads the size anew each turn, because a moment may add components and so
    // move the view's storage.
    for (std::size_t i = 0; i < object._componentView.size(); ++i) {
        Component& c = *object._componentView[i];
        if (active) {
            if (!c._awoken) AwakeComponent(c);
            // Awake may have switched the object off again; OnEnable must not follow then.
            if (object._activeInHierarchy) UpdateLiveEnabled(c);
        } else {
            // OnDisable runs before the component's routines are stopped. Switching the object off
            // ends them for good, while disabling only the component leaves them running.
            UpdateLiveEnabled(c);
            StopRoutines(c);
        }
        if (object._activeInHierarchy != active) break;  // a moment switched it back
    }
}

// On an inactive object nothing runs yet; OnActiveChanged catches up on Awake when the object is
// first switched on.
void Scene::OnComponentAdded(SceneObject& object, Component& c) {
    if (object._activeInHierarchy) {
        AwakeComponent(c);
        UpdateLiveEnabled(c);
    }
}

// Before Awake the new value is only stored, and the update that follows Awake applies it.
void Scene::OnEnabledChanged(Component& c) {
    if (c._awoken) UpdateLiveEnabled(c);
}

void Scene::AwakeComponent(Component& c) {
    // Creation: what a component sets up when it is made comes from scene memory.
    ScopedSceneMemory sceneMemory;
    // Set before the call, so an activation change made inside Awake cannot run it a second time.
    // Registering first also places this component ahead of those its Awake creates.
    c._awoken = true;
    Register(c);
    if (c._moments & MomentAwake) c.Awake();
}

void Scene::Register(Component& c) {
    if (c._moments & MomentUpdate) _updates.push_back(&c);
    if (c._moments & MomentFixedUpdate) _fixedUpdates.push_back(&c);
    // Queued even without a Start moment, because the update loops skip a component until _started
    // is set, and RunStarts sets it.
    _startQueue.push_back(&c);
}

// Compares the wanted state with the last one reported, so OnEnable and OnDisable strictly
// alternate. A component that disables itself in Awake gets neither.
void Scene::UpdateLiveEnabled(Component& c) {
    bool live = !c._destroyed && c._enabled && c._object->_activeInHierarchy;
    if (live == c._liveEnabled) return;
    // Stored before the moment runs, so a change made inside OnEnable is seen as a new one and
    // gets its OnDisable.
    c._liveEnabled = live;
    if (live) {
        if (c._moments & MomentEnable) c.OnEnable();
    } else {
        if (c._moments & MomentDisable) c.OnDisable();
    }
}

// Runs Start at once instead of waiting for the queue; the flag then makes RunStarts drop the
// queued entry.
void Scene::SendStart(Component& c) {
    if (c._destroyed || !c._awoken) return;
    c._started = true;
    if (c._moments & MomentStart) c.Start();
}

void Scene::RunStarts() {
    // Before-first-frame set-up of new components: from scene memory, as their creation.
    ScopedSceneMemory sceneMemory;
    // Components awoken during these Starts wait for the next frame's pass.
    std::size_t count = _startQueue.size();
    // Write position for the entries that stay, which is never ahead of the read position. If the
    // queue is a, b, c with b disabled, and a's Start creates d, the queue ends as b, d.
    std::size_t keep = 0;
    for (std::size_t i = 0; i < count; ++i) {
        Component* c = _startQueue[i];
        if (!c || c->_destroyed || c->_started) continue;
        // A disabled or inactive component keeps its place in the queue and gets Start in the
        // first pass that finds it enabled.
        if (!c->IsActiveAndEnabled()) {
            _startQueue[keep++] = c;
            continue;
        }
        c->_started = true;
        if (c->_moments & MomentStart) c->Start();
    }
    // Entries appended during the pass move down behind the kept ones.
    for (std::size_t i = count; i < _startQueue.size(); ++i) _startQueue[keep++] = _startQueue[i];
    _startQueue.resize(keep);
}

void Scene::RunUpdates() {
    const bool paused = _runtime.GetTime().paused;
    // An Update may append components, so the loop goes by index. Entries of components destroyed
    // meanwhile are null and are only removed after the loop, as erasing here would shift the rest
    // and skip some.
    for (std::size_t i = 0; i < _updates.size(); ++i) {
        Component* c = _updates[i];
        if (c && c->_started && c->_enabled && c->_object->_activeInHierarchy &&
            (!paused || c->_runsWhilePaused))
            c->Update();
    }
    CompactLists();
}

// Needs no test for a pause: a paused frame adds no time to the accumulator, so no physics step
// comes due.
void Scene::RunFixedUpdates() {
    for (std::size_t i = 0; i < _fixedUpdates.size(); ++i) {
        Component* c = _fixedUpdates[i];
        if (c && c->_started && c->_enabled && c->_object->_activeInHierarchy) c->FixedUpdate();
    }
}

// ---- delayed calls -------------------------------------------------------------------------

void Scene::Invoke(Component& c, const MethodInfo& method, double due) {
    // The method's address is kept, so the MethodInfo must outlive the entry. The running number
    // settles the order of calls due at the same time.
    _invokes.push_back({due, _invokeOrder++, &c, &method});
}

// An empty method name cancels all delayed calls of the component.
void Scene::CancelInvoke(Component& c, std::string_view method) {
    auto matches = [&](const InvokeEntry& e) {
        return e.target == &c && (method.empty() || e.method->name == method);
    };
    std::erase_if(_invokes, matches);
    // Calls of a pass in progress have already left _invokes, so they are cancelled here by
    // clearing their target; erasing them would disturb the loop in RunDueInvokes.
    for (InvokeEntry& e : _dueScratch)
        if (e.target && matches(e)) e.target = nullptr;
}

// Does not look at the calls that RunDueInvokes has already taken out for the current pass.
bool Scene::IsInvoking(const Component& c, std::string_view method) const {
    for (const InvokeEntry& e : _invokes)
        if (e.target == &c && (method.empty() || e.method->name == method)) return true;
    return false;
}

std::size_t Scene::PendingInvokes() const { return _invokes.size(); }

void Scene::RunDueInvokes(double gameTime) {
    _dueScratch.clear();
    // The due calls are taken out before the first one runs, so a call that schedules itself again
    // with no delay waits for the next pass instead of looping forever.
    for (const InvokeEntry& e : _invokes)
        if (e.due <= gameTime) _dueScratch.push_back(e);
    if (_dueScratch.empty()) return;
    std::erase_if(_invokes, [&](const InvokeEntry& e) { return e.due <= gameTime; });
    // Sorted by due time, then by order of scheduling: 2.0 (no. 7), 1.5 (no. 9), 2.0 (no. 3) run
    // as no. 9, no. 3, no. 7.
    std::sort(_dueScratch.begin(), _dueScratch.end(), [](const InvokeEntry& a, const InvokeEntry& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    for (std::size_t i = 0; i < _dueScratch.size(); ++i) {
        InvokeEntry e = _dueScratch[i];
        if (!e.target || e.target->_destroyed) continue;
        e.method->invoke(*e.target, MessageArg{});
    }
    _dueScratch.clear();
}

// ---- routines ------------------------------------------------------------------------------

RoutineId Scene::StartRoutine(Component& c, Routine routine) {
    // From here on this function owns the coroutine frame, so each way out must destroy it or
    // store it in _routines.
    Routine::Handle h = routine.Release();
    if (!h) return {};
    if (c._destroyed || !c._object->_activeInHierarchy) {
        Log::Error("StartRoutine: " + c._object->Path() + " is inactive; the routine does not run");
        h.destroy();
        return {};
    }
    RoutineId id{_nextRoutineId++};
    h.resume();  // runs to its first wait
    // A routine that ends without waiting is not stored; its id is still returned but matches no
    // entry.
    if (h.promise().finished) {
        h.destroy();
        return id;
    }
    _routines.push_back({id, &c, h});
    return id;
}

void Scene::StopRoutine(Component& c, RoutineId id) {
    for (RoutineEntry& r : _routines)
        if (r.id == id && r.owner == &c && r.handle) {
            r.handle.destroy();
            // The entry is emptied and not erased, because ResumeRoutines may be walking the
            // vector by index; it removes empty entries at its end.
            r.handle = {};
        }
}

void Scene::StopRoutines(Component& c) {
    for (RoutineEntry& r : _routines)
        if (r.owner == &c && r.handle) {
            r.handle.destroy();
            r.handle = {};
        }
}

std::size_t Scene::RunningRoutines() const {
    std::size_t n = 0;
    for (const RoutineEntry& r : _routines) n += r.handle ? 1 : 0;
    return n;
}

void Scene::ResumeRoutines(WaitKind kind, double gameTime, double realTime) {
    const TimeState& time = _runtime.GetTime();
    // Routines started during this pass lie beyond the count and are not looked at until the next
    // one.
    std::size_t count = _routines.size();
    for (std::size_t i = 0; i < count; ++i) {
        Routine::Handle h = _routines[i].handle;
        if (!h) continue;
        auto& p = h.promise();
        bool due = false;
        if (kind == WaitKind::NextPhysicsStep) {
            // The strict comparison keeps a routine from resuming twice in one step: with since at
            // 7 it is due once the step count reaches 8. Frame waits work the same way with
            // frameCount.
            due = p.wait == WaitKind::NextPhysicsStep && p.since < time.physicsStepCount;
        } else {
            switch (p.wait) {
                case WaitKind::GameSeconds: due = p.until <= gameTime; break;
                // Frame passes flowTime as realTime, so these waits stand still during a pause but
                // ignore the time scale.
                case WaitKind::RealSeconds: due = p.until <= realTime; break;
                case WaitKind::NextFrame:
                    due = p.since < time.frameCount && (!time.paused || _routines[i].owner->_runsWhilePaused);
                    break;
                default: break;
            }
        }
        if (!due) continue;
        // Reset before resuming, as the routine sets its next wait while it runs and a later reset
        // would wipe that out.
        p.wait = WaitKind::None;
        h.resume();
        // The entry may have been stopped (and the vector grown) while it ran.
        if (_routines[i].handle && _routines[i].handle.promise().finished) {
            _routines[i].handle.destroy();
            _routines[i].handle = {};
        }
    }
    std::erase_if(_routines, [](const RoutineEntry& r) { return !r.handle; });
}

// ---- copies --------------------------------------------------------------------------------

namespace {
// Translates pointers from the original hierarchy to its copy. A pointer to something outside the
// hierarchy, or null, comes back unchanged, so the copy shares such targets with the original.
class HierarchyMap : public CloneMap {
public:
    std::vector<std::pair<const SceneObject*, SceneObject*>> objects;
    std::vector<std::pair<const Component*, Component*>> components;
    SceneObject* Map(SceneObject* o) const override {
        for (auto& [from, to] : objects)
            if (from == o) return to;
        return o;
    }
    Component* Map(Component* c) const override {
        for (auto& [from, to] : components)
            if (from == c) return to;
        return c;
    }
};

// Builds the objects and components and records the pairs, but copies no field values: a field may
// point to a part further down that has no copy yet.
void CopyStructure(Scene& scene, const SceneObject& from, SceneObject& to, HierarchyMap& map) {
    map.objects.push_back({&from, &to});
    to.SetTag(from.Tag());
    to.SetLayer(from.Layer());
    for (Component* c : from.Components()) {
        // Components of templates are made without running anything; AddComponent on an object
        // that is not in the scene yet only builds it.
        Component& copy = to.AddComponent(c->Type());
        copy.SetEnabled(c->Enabled());
        map.components.push_back({c, &copy});
    }
    for (Transform* child : from.GetTransform().Children()) {
        const SceneObject& src = child->Object();
        SceneObject& dst = scene.NewObject(src.Name());
        dst.GetTransform().SetParent(&to.GetTransform(), false);
        dst.GetTransform().SetLocalPositionAndRotation(src.GetTransform().LocalPosition(),
                                                       src.GetTransform().LocalRotation());
        dst.GetTransform().SetLocalScale(src.GetTransform().LocalScale());
        // New objects start active, so only the inactive state has to be carried over.
        if (!src.ActiveSelf()) dst.SetActive(false);
        CopyStructure(scene, src, dst, map);
    }
}
}  // namespace

// Attach comes last, so Awake in the copy already finds its field values and its whole hierarchy
// in place.
SceneObject& Scene::Clone(const SceneObject& original) {
    // The copy, its lists and its creation moments take their memory from scene memory.
    ScopedSceneMemory sceneMemory;
    SceneObject& root = CloneDetached(original, false);
    Attach(root);
    return root;
}

SceneObject& Scene::CloneDetached(const SceneObject& original, bool asTemplate) {
    SceneObject& root = NewObject(original.Name(), asTemplate);
    // The copy's root has no parent, so it takes the original's world position and rotation; the
    // scale is the original's local one, without that of its parents.
    root.GetTransform().SetPositionAndRotation(original.GetTransform().Position(),
                                               original.GetTransform().Rotation());
    root.GetTransform().SetLocalScale(original.GetTransform().LocalScale());
    root._activeSelf = original.ActiveSelf();
    HierarchyMap map;
    CopyStructure(*this, original, root, map);
    std::vector<const FieldInfo*> fields;
    // Second pass: every part now has its counterpart in the map, so references within the
    // hierarchy can be redirected to the copy.
    for (auto& [from, to] : map.components) {
        fields.clear();
        from->Type().AllFields(fields);
        for (const FieldInfo* f : fields)
            f->copy(f->address(*to), f->address(*const_cast<Component*>(from)), map);
    }
    for (auto& [from, to] : map.objects) to->_isTemplate = asTemplate;
    return root;
}

// ---- deletion ------------------------------------------------------------------------------

void Scene::Destroy(SceneObject& object) {
    if (object._destroyed) return;
    if (std::find(_destroyQueue.begin(), _destroyQueue.end(), &object) == _destroyQueue.end())
        _destroyQueue.push_back(&object);
}

void Scene::ForgetComponent(Component& c) {
    CancelInvoke(c, {});
    StopRoutines(c);
    // Entries are set to null, not erased, because this may run in the middle of a pass over one
    // of these lists. CompactLists removes them later.
    for (auto* list : {&_updates, &_fixedUpdates, &_startQueue})
        for (Component*& e : *list)
            if (e == &c) e = nullptr;
    _listsDirty = true;
}

void Scene::DestroyNow(SceneObject& object) {
    if (object._destroyed) return;
    // Children first, so a parent's OnDestroy can still see nothing of them dangling.
    while (object._transform.ChildCount() > 0) {
        // Takes the last child each time; its destruction removes it from this object's list,
        // which is what ends the loop.
        Transform* child = object._transform.GetChild(object._transform.ChildCount() - 1);
        DestroyNow(child->Object());
    }
    // Templates and objects not yet attached have had no creation moments, so they get no
    // OnDisable or OnDestroy either.
    bool wasInScene = object._inScene && !object._isTemplate;
    for (Component* c : object._componentView) {
        if (wasInScene) {
            // Marked first, so nothing that OnDisable or OnDestroy does can make UpdateLiveEnabled
            // enable the component again.
            c->_destroyed = true;
            if (c->_liveEnabled) {
                c->_liveEnabled = false;
                if (c->_moments & MomentDisable) c->OnDisable();
            }
            if (c->_awoken && (c->_moments & MomentDestroy)) c->OnDestroy();
            ForgetComponent(*c);
        }
        c->_destroyed = true;
    }
    object._destroyed = true;
    // Every list that refers to the object is cleared before _storage lets go of it. That last
    // erase frees the object, so the reference must not be used afterwards.
    _byId.erase(object._instanceId);
    if (Transform* parent = object._transform.Parent()) parent->RemoveChild(&object._transform);
    object._transform._parent = nullptr;
    std::erase(_objects, &object);
    std::erase(_destroyQueue, &object);
    std::erase_if(_templates, [&](auto& t) { return t.second == &object; });
    auto it = std::find_if(_storage.begin(), _storage.end(), [&](auto& p) { return p.get() == &object; });
    if (it != _storage.end()) _storage.erase(it);
}

void Scene::CompactLists() {
    if (!_listsDirty) return;
    std::erase(_updates, nullptr);
    std::erase(_fixedUpdates, nullptr);
    std::erase(_startQueue, nullptr);
    _listsDirty = false;
}

void Scene::DestroyImmediate(SceneObject& object) {
    DestroyNow(object);
    CompactLists();
}

void Scene::FlushDestroyed() {
    // Runs until the queue is empty, so objects queued by an OnDestroy go in this same flush.
    while (!_destroyQueue.empty()) {
        SceneObject* o = _destroyQueue.front();
        DestroyNow(*o);  // removes itself from the queue
        // DestroyNow returns early for an object already marked as destroyed and leaves it queued;
        // removing it here keeps the loop from going on forever.
        if (!_destroyQueue.empty() && _destroyQueue.front() == o) _destroyQueue.erase(_destroyQueue.begin());
    }
    CompactLists();
}

// The mark goes on the root, since loads keep or remove whole hierarchies and test only the root's
// flag.
void Scene::KeepAcrossLoads(SceneObject& object) {
    object.GetTransform().Root().Object()._keepAcrossLoads = true;
}

namespace {

// The parts of the objects an unloading scene takes with it.
class DepartingParts final : public Departing {
public:
    void Add(SceneObject& o) {
        _objects.insert(&o);
        _transforms.insert(&o.GetTransform());
        for (Component* c : o.Components()) _components.insert(c);
    }
    bool Empty() const { return _objects.empty(); }
    bool Has(const SceneObject* o) const override { return _objects.contains(o); }
    bool Has(const Transform* t) const override { return _transforms.contains(t); }
    bool Has(const Component* c) const override { return _components.contains(c); }

private:
    // The sets hold addresses that are compared and not followed, so they still serve after the
    // objects have been deleted.
    std::unordered_set<const SceneObject*> _objects;
    std::unordered_set<const Transform*> _transforms;
    std::unordered_set<const Component*> _components;
};

}  // namespace

// No field may keep a pointer into a scene that has gone: every reference field of what stays
// (objects kept across loads, and templates) that points at a departing part is cleared.
void Scene::ForgetDeparting(const Departing& departing) {
    std::vector<const FieldInfo*> fields;
    auto scrub = [&](SceneObject& o) {
        for (Component* c : o.Components()) {
            fields.clear();
            c->Type().AllFields(fields);
            for (const FieldInfo* f : fields)
                if (f->forget) f->forget(f->address(*c), departing);
        }
    };
    for (SceneObject* o : _objects)
        if (!departing.Has(o)) scrub(*o);
    // Templates are not in _objects, so their hierarchies are walked separately, with a stack.
    for (auto& [name, root] : _templates) {
        std::vector<SceneObject*> stack{root};
        while (!stack.empty()) {
            SceneObject* o = stack.back();
            stack.pop_back();
            scrub(*o);
            for (int i = 0; i < o->GetTransform().ChildCount(); ++i)
                stack.push_back(&o->GetTransform().GetChild(i)->Object());
        }
    }
}

void Scene::DestroyAllButKept() {
    DepartingParts departing;
    for (SceneObject* o : _objects)
        if (!o->GetTransform().Root().Object()._keepAcrossLoads) departing.Add(*o);
    // Before the deletions, so no creation or destruction step reads a dangling field, and after
    // them, for references the destruction steps themselves handed out.
    if (!departing.Empty()) ForgetDeparting(departing);
    // The roots are collected first because each deletion changes _objects. Children need no test
    // of their own, as they share their root's fate.
    std::vector<SceneObject*> roots;
    Roots(roots);
    for (SceneObject* r : roots)
        if (!r->_keepAcrossLoads) DestroyNow(*r);
    CompactLists();
    if (!departing.Empty()) ForgetDeparting(departing);
}

// Appends to the list without clearing it first.
void Scene::Roots(std::vector<SceneObject*>& out) const {
    for (SceneObject* o : _objects)
        if (!o->_transform.Parent()) out.push_back(o);
}

// ---- templates -----------------------------------------------------------------------------

SceneObject* Scene::FindById(std::int32_t instanceId) const {
    auto it = _byId.find(instanceId);
    return it == _byId.end() ? nullptr : it->second;
}

// If a name was added more than once, the first one added is found.
SceneObject* Scene::FindTemplate(std::string_view name) const {
    for (auto& [n, o] : _templates)
        if (n == name) return o;
    return nullptr;
}

// Stores only a pointer beside the name; _storage keeps ownership, and DestroyNow removes the
// entry along with the object.
SceneObject& Scene::AddTemplate(std::string_view name, SceneObject& root) {
    _templates.emplace_back(std::string(name), &root);
    return root;
}

}  // namespace engine

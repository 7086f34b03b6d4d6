// The scene as game code reaches it (Objects, SceneManager): the current runtime's scene, its
// objects, copies and templates, and scene loads.
#include "engine/scene.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/scene_memory.h"
#include "scene_loader.h"

namespace engine {

// ---- Objects -------------------------------------------------------------------------------

SceneObject& Objects::Create(std::string_view name) {
    Scene& scene = Runtime::Current().GetScene();
    SceneObject& o = scene.NewObject(name);
    scene.Attach(o);
    return o;
}

SceneObject& Objects::Instantiate(const SceneObject& original) {
    return Runtime::Current().GetScene().Clone(original);
}

SceneObject& Objects::Instantiate(const SceneObject& original, const Vector3& position,
                                  const Quaternion& rotation) {
    // The pose is set before creation runs, as the copy's stored pose.
    Scene& scene = Runtime::Current().GetScene();
    SceneObject& copy = scene.Clone(original);
    copy.GetTransform().SetPositionAndRotation(position, rotation);
    return copy;
}

// Pairs components by their position in the two lists: an original at index 2 yields copies[2].
// This relies on the copy keeping its source's component order, and gives null when the copy has
// fewer components.
Component* Objects::MatchingComponent(const Component& original, SceneObject& copy) {
    // The copy's root is the copy of the component's own object: same index there.
    auto comps = original.Object().Components();
    // When the component is not in the list, find returns the end, so the index becomes the list's
    // length and the bounds check below turns it into null for a copy with equally many
    // components.
    auto index = static_cast<std::size_t>(std::find(comps.begin(), comps.end(), &original) - comps.begin());
    auto copies = copy.Components();
    return index < copies.size() ? copies[index] : nullptr;
}

// Works on the scene that owns the object, which need not be the runtime's current one.
void Objects::Destroy(SceneObject& object) { object.OwnerScene().Destroy(object); }

void Objects::DontDestroyOnLoad(SceneObject& object) { object.OwnerScene().KeepAcrossLoads(object); }

// Returns the first match in the scene's object order. Inactive objects are passed over, and null
// means no active object carries the tag.
SceneObject* Objects::FindWithTag(std::string_view tag) {
    for (SceneObject* o : Runtime::Current().GetScene().Objects())
        if (o->ActiveInHierarchy() && o->CompareTag(tag)) return o;
    return nullptr;
}

// Appends to the list without clearing it, so a caller that reuses one list between calls has to
// empty it first.
void Objects::FindAllWithTag(std::string_view tag, std::vector<SceneObject*>& out) {
    for (SceneObject* o : Runtime::Current().GetScene().Objects())
        if (o->ActiveInHierarchy() && o->CompareTag(tag)) out.push_back(o);
}

SceneObject* Objects::FindById(std::int32_t instanceId) {
    return Runtime::Current().GetScene().FindById(instanceId);
}

// A path such as "Level/Door/Handle" picks a root named Level and leaves "Door/Handle" to that
// root's transform. Unlike the tag lookups, it does not ask whether the object is active.
SceneObject* Objects::Find(std::string_view path) {
    std::size_t slash = path.find('/');
    std::string_view rootName = path.substr(0, slash);
    // Kept between calls: a lookup made every frame does not allocate (nothing below looks up).
    static std::vector<SceneObject*> roots;
    roots.clear();
    Runtime::Current().GetScene().Roots(roots);
    for (SceneObject* r : roots) {
        if (r->Name() != rootName) continue;
        if (slash == std::string_view::npos) return r;
        // Roots may share a name: when the rest of the path is not found under this one, the
        // search goes on to the next.
        if (Transform* t = r->GetTransform().Find(path.substr(slash + 1))) return &t->Object();
    }
    return nullptr;
}

void Objects::AllObjects(std::vector<SceneObject*>& out) {
    const auto& all = Runtime::Current().GetScene().Objects();
    ScopedSceneMemory sceneMemory;  // the caller's list grows with the scene
    out.insert(out.end(), all.begin(), all.end());
}

SceneObject& Objects::LoadTemplate(std::string_view name) { return SceneLoader::LoadTemplate(name); }

// ---- SceneManager --------------------------------------------------------------------------

void SceneManager::LoadScene(int buildIndex) { Runtime::Current().RequestLoad(buildIndex); }

void SceneManager::LoadScene(std::string_view name) {
    Runtime& r = Runtime::Current();
    int index = r.BuildIndexOf(name);
    // An unknown name is logged and dropped before a load is requested.
    if (index < 0) {
        Log::Error("LoadScene: no scene named \"" + std::string(name) + "\" in the build order");
        return;
    }
    r.RequestLoad(index);
}

int SceneManager::ActiveSceneIndex() { return Runtime::Current().ActiveSceneIndex(); }
const std::string& SceneManager::ActiveSceneName() { return Runtime::Current().ActiveSceneName(); }
int SceneManager::SceneCountInBuild() {
    return static_cast<int>(Runtime::Current().Project().buildOrder.size());
}
bool SceneManager::IsLoadPending() { return Runtime::Current().LoadPending(); }

}  // namespace engine

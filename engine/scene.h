// Making, copying, finding and deleting scene objects; loading scenes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"

namespace engine {

class Objects {
public:
    // A new, empty, active object at the scene root.
    static SceneObject& Create(std::string_view name);
    // Copies an object or template with all its components and field values, remapping every
    // reference that pointed inside the original to the copy. The copy is at the scene root, at
    // the original's stored position and rotation, active or inactive as the original is.
    // Creation moments run inside this call for active objects.
    static SceneObject& Instantiate(const SceneObject& original);
    static SceneObject& Instantiate(const SceneObject& original, const Vector3& position,
                                    const Quaternion& rotation);
    // Copies the component's object and returns the copy's matching component.
    template <class T>
    static T& Instantiate(const T& original) {
        return *Cast<T>(MatchingComponent(original, Instantiate(original.Object())));
    }
    // Deletes at the end of the frame (children included).
    static void Destroy(SceneObject& object);
    // Keeps a root object (and its children) across scene loads.
    static void DontDestroyOnLoad(SceneObject& object);

    // The first active object with the tag, or nullptr.
    static SceneObject* FindWithTag(std::string_view tag);
    static void FindAllWithTag(std::string_view tag, std::vector<SceneObject*>& out);
    // The live object with this instance id, or nullptr once it has been deleted. Holding an id
    // instead of a pointer is how a component keeps a reference to an object that may go away.
    static SceneObject* FindById(std::int32_t instanceId);
    // An object by path from the root, "Root/Child", active or not.
    static SceneObject* Find(std::string_view path);
    template <class T>
    static T* FindObjectOfType(bool includeInactive = false);
    template <class T>
    static void FindObjectsOfType(std::vector<T*>& out, bool includeInactive = false);

    // A template from assets/templates ("fight/snowball"), loaded on first use, never run.
    static SceneObject& LoadTemplate(std::string_view name);

private:
    static Component* MatchingComponent(const Component& original, SceneObject& copy);
    static void AllObjects(std::vector<SceneObject*>& out);
};

class SceneManager {
public:
    // Replaces the scene at the end of the frame.
    static void LoadScene(int buildIndex);
    static void LoadScene(std::string_view name);
    static int ActiveSceneIndex();
    static const std::string& ActiveSceneName();
    static int SceneCountInBuild();
    static bool IsLoadPending();
};

template <class T>
T* Objects::FindObjectOfType(bool includeInactive) {
    // Kept between calls, so a search made every frame does not allocate (nothing it calls
    // searches again).
    static std::vector<SceneObject*> all;
    all.clear();
    AllObjects(all);
    for (SceneObject* o : all) {
        if (!includeInactive && !o->ActiveInHierarchy()) continue;
        if (T* t = o->GetComponent<T>()) return t;
    }
    return nullptr;
}
template <class T>
void Objects::FindObjectsOfType(std::vector<T*>& out, bool includeInactive) {
    // Kept between calls, as above (GetComponents searches nothing).
    static std::vector<SceneObject*> all;
    all.clear();
    AllObjects(all);
    for (SceneObject* o : all) {
        if (!includeInactive && !o->ActiveInHierarchy()) continue;
        o->GetComponents(out);
    }
}

}  // namespace engine

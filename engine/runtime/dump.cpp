// The --dump document: scene, time, statics, every object with its registered fields, and what
// the backends add (stored settings, ...).
#include "engine/runtime.h"

#include "engine/project.h"
#include "engine/registry.h"

namespace engine {
namespace {
Json DumpObject(const SceneObject& o, const ProjectSettings& project) {
    Json j;
    j["path"] = o.Path();
    j["id"] = o.InstanceId();
    j["name"] = o.Name();
    j["active"] = o.ActiveSelf();
    j["activeInHierarchy"] = o.ActiveInHierarchy();
    j["tag"] = o.Tag();
    int layer = o.Layer();
    // The mask keeps the index in 0 to 31, so layer 33 would read slot 1. A layer without a name
    // is written as its number, unmasked.
    const std::string& layerName = project.layers[static_cast<std::size_t>(layer & 31)];
    j["layer"] = layerName.empty() ? Json(layer) : Json(layerName);
    Vector3 p = o.GetTransform().Position();
    Quaternion q = o.GetTransform().Rotation();
    j["position"] = Json::array({p.x, p.y, p.z});
    // Written x, y, z, w, the order LoadQuaternion reads from a four-element array.
    j["rotation"] = Json::array({q.x, q.y, q.z, q.w});
    Json comps = Json::array();
    std::vector<const FieldInfo*> fields;
    for (Component* c : o.Components()) {
        Json cj;
        cj["type"] = c->Type().Name();
        cj["enabled"] = c->Enabled();
        Json fj = Json::object();
        // AllFields appends, so without the clear each component would also be dumped with the
        // fields of the ones before it, read at addresses that belong to other types.
        fields.clear();
        c->Type().AllFields(fields);
        for (const FieldInfo* f : fields) fj[f->name] = f->dump(f->address(*c));
        cj["fields"] = std::move(fj);
        comps.push_back(std::move(cj));
    }
    j["components"] = std::move(comps);
    return j;
}
}  // namespace

Json Runtime::Dump() {
    Json root;
    root["scene"] = {{"name", _activeName}, {"buildIndex", _activeIndex}};
    root["seed"] = _options.seed;
    root["screen"] = {{"width", _screenWidth}, {"height", _screenHeight}};
    root["time"] = {{"game", _time.gameTime},
                    {"real", _time.realTime},
                    {"scale", _time.timeScale},
                    {"paused", _time.paused},
                    {"frames", _time.frameCount}};
    // Created empty here so that the key is in the document even if no subsystem puts anything
    // under it.
    root["settings"] = Json::object();
    Json statics = Json::object();
    for (const ComponentType* t : Registry::All())
        if (t->Statics()) statics[t->Name()] = t->Statics()();
    root["statics"] = std::move(statics);
    Json objects = Json::array();
    for (const SceneObject* o : _scene->Objects()) objects.push_back(DumpObject(*o, _project));
    root["objects"] = std::move(objects);
    // Runs last because each subsystem gets the whole document and may add to any part built
    // above, settings included.
    for (auto& s : _subsystems) s->Dump(root);
    return root;
}

}  // namespace engine

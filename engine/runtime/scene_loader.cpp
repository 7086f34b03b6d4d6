/*
 * Builds scenes and templates from JSON text, and checks a whole asset folder in one pass. A build
 * has two phases: objects, poses and components are created while the entries are walked, then
 * component fields are loaded from a list of pending entries. Those point into the parsed
 * document, which must outlive the build. Most problems are collected as they are found and thrown
 * together as one AssetError, after the file's roots are destroyed. An entry that names a template
 * loads it through the same code, so builds nest, and static state tracks depth and the names
 * being loaded across them.
 */
#include "scene_loader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>

#include "engine/assets.h"
#include "engine/json_number.h"
#include "engine/log.h"
#include "engine/registry.h"

namespace engine {
namespace {

// Each source character is looked at once, so the ~ of an inserted "~1" is not escaped again:
// "a/b~c" becomes "a~1b~0c".
std::string Escape(std::string_view key) {
    // JSON pointer escaping: ~ -> ~0, / -> ~1.
    std::string out;
    for (char c : key) {
        if (c == '~') out += "~0";
        else if (c == '/') out += "~1";
        else out += c;
    }
    return out;
}

// Children within children and templates within templates: deeper files are refused before the
// recursion that builds them could run out of stack.
constexpr int kMaxNesting = 256;
constexpr float kMaxCoordinate = 1e6f;
// Objects one file may build, template copies included: a few thousand make the busiest level;
// far more only make a load that takes minutes.
constexpr std::size_t kMaxObjectsPerFile = 20000;
constexpr float kMaxScale = 1e4f;

// Levels of objects and template loads being built right now, across nested template loads: the
// stack's fuse. A file within the limit stays well below twice the limit (a template loaded from
// depth d has at most kMaxNesting - d levels); chains of templates that name templates count too.
int& ActiveNesting() {
    static int depth = 0;
    return depth;
}
// Ties the count to a scope, so early returns and exceptions lower it too. Copying is deleted
// because a copy would lower the count without having raised it.
struct NestingLevel {
    NestingLevel() { ++ActiveNesting(); }
    ~NestingLevel() { --ActiveNesting(); }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;
};

// Levels below `t` (0 for an object without children). Templates were built under the limit.
int Height(const Transform& t) {
    // A parent with a child and a grandchild gives 2: the grandchild returns 0, the child 1.
    int h = 0;
    for (const Transform* c : t.Children()) h = std::max(h, 1 + Height(*c));
    return h;
}

std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Counts `t` itself as well as everything below it, so an object without children gives 1.
std::size_t CountObjects(const Transform& t) {
    std::size_t n = 1;
    for (const Transform* c : t.Children()) n += CountObjects(*c);
    return n;
}

std::string TooDeep() {
    return "nested too deeply: more than " + std::to_string(kMaxNesting) + " levels of children and templates";
}

// Names of the templates whose files are being built right now, used to detect a template that
// leads back to itself. The transparent std::less<> lets a string_view be looked up without making
// a string.
std::set<std::string, std::less<>>& TemplatesLoading() {
    static std::set<std::string, std::less<>> loading;
    return loading;
}

// One file being built: objects first, then every field once all objects exist, so references
// may point forward.
class FileBuild final : public FieldReader {
public:
    FileBuild(Scene& scene, std::string label, bool isTemplate)
        : _scene(scene), _label(std::move(label)), _isTemplate(isTemplate) {}

    // Builds one entry and, through recursion, its children; without a parent the object becomes a
    // root of the file. Null means the entry was refused and the problem recorded. A problem in a
    // single key is recorded too, but the object is still returned so that the remaining keys get
    // checked.
    SceneObject* BuildObject(const Json& e, const std::string& ptr, Transform* parent, int depth = 0) {
        NestingLevel level;
        // Two separate limits: `depth` counts levels within this file, so 0 to 255 pass and 256 is
        // refused, while ActiveNesting also counts the builds this one is nested in. The level
        // taken above is already part of that count.
        if (depth >= kMaxNesting || ActiveNesting() > 2 * kMaxNesting) {
            Fail(ptr, TooDeep());
            return nullptr;
        }
        if (!e.is_object()) {
            Fail(ptr, "expected an object entry");
            return nullptr;
        }
        // Checked before anything is created for the entry. Only the first entry over the limit is
        // reported, so a file with thousands too many adds one problem rather than thousands.
        if (++_objectCount > kMaxObjectsPerFile) {
            if (!_tooMany) Fail(ptr, "too many objects: a file builds at most " + std::to_string(kMaxObjectsPerFile));
            _tooMany = true;
            return nullptr;
        }
        SceneObject* obj = nullptr;
        if (auto t = e.find("template"); t != e.end()) {
            if (!t->is_string()) {
                Fail(ptr + "/template", "expected a template name");
                return nullptr;
            }
            try {
                SceneObject& source = SceneLoader::LoadTemplate(t->get<std::string>());
                // The copy brings its own levels along. At depth 250 a template of height 5 ends
                // at level 255 and fits; one of height 6 would reach 256 and is refused before it
                // is cloned.
                if (depth + Height(source.GetTransform()) >= kMaxNesting) {
                    Fail(ptr + "/template", TooDeep());
                    return nullptr;
                }
                // The copy's root was already counted when this entry was entered, hence the minus
                // one: a template of 50 objects adds 49 here. The new total is tested when the
                // next entry is built.
                _objectCount += CountObjects(source.GetTransform()) - 1;
                obj = &_scene.CloneDetached(source, _isTemplate);
            } catch (const AssetError& err) {
                // The nested error may hold several lines, one for each problem in the template's
                // file. They are kept as one entry here, with this file's label in front of the
                // first line.
                Fail(ptr + "/template", err.what());
                return nullptr;
            }
        } else {
            obj = &_scene.NewObject("Object", _isTemplate);
        }
        _built.push_back(obj);
        // Only parentless objects go into the root list. Path lookups start from it, and
        // FinishOrThrow uses it to remove what the file built.
        if (parent) obj->GetTransform().SetParent(parent, false);
        else _roots.push_back(obj);

        // The keys are applied on top of whatever a template copy brought along, so an entry needs
        // to name just what differs from its template.
        for (auto& [key, value] : e.items()) {
            std::string p = ptr + "/" + Escape(key);
            if (key == "template") continue;
            if (key == "name") {
                if (!value.is_string()) Fail(p, "expected a string");
                else obj->SetName(value.get<std::string>());
            } else if (key == "tag") {
                if (!value.is_string()) Fail(p, "expected a string");
                else if (!KnownTag(value.get<std::string>()))
                    Fail(p, "unknown tag \"" + value.get<std::string>() + "\" (add it to project.json tags)");
                else obj->SetTag(value.get<std::string>());
            } else if (key == "layer") {
                // Stays -1 unless the value is an integer from 0 to 31 or a known layer name, so
                // one check below covers wrong types, unknown names and numbers such as 32. It
                // also refuses a name found past index 31.
                int layer = -1;
                std::int64_t n = 0;
                if (json_number::Integer(value, 0, 31, n)) layer = static_cast<int>(n);
                else if (value.is_string()) layer = LayerByName(value.get<std::string>());
                if (layer < 0 || layer > 31) Fail(p, "unknown layer");
                else obj->SetLayer(layer);
            } else if (key == "active") {
                if (!value.is_boolean()) Fail(p, "expected true or false");
                else obj->SetActive(value.get<bool>());
            } else if (key == "transform") {
                ReadTransform(*obj, value, p);
            } else if (key == "components") {
                ReadComponents(*obj, value, p, e.contains("template"));
            } else if (key == "children") {
                if (!value.is_array()) {
                    Fail(p, "expected an array of object entries");
                    continue;
                }
                // The result is ignored on purpose: a refused child has recorded its problem, and
                // its siblings are still built so that their problems show up in the same run.
                for (std::size_t i = 0; i < value.size(); ++i)
                    BuildObject(value[i], p + "/" + std::to_string(i), &obj->GetTransform(), depth + 1);
            } else if (const LoaderExtensions::Handler* h = LoaderExtensions::Find(key)) {
                // Keys not handled above may belong to a registered extension. It gets this build
                // as its reader, so it can report through Fail; an AssetError it throws is
                // recorded at this key and the walk goes on.
                try {
                    (*h)(*obj, value, *this, p);
                } catch (const AssetError& err) {
                    Fail(p, err.what());
                }
            } else {
                Fail(p, "unknown key \"" + key + "\"");
            }
        }
        return obj;
    }

    // Second phase, run after the whole file has been walked. For each component it loads the
    // written fields, checks range and needed components, then looks for required references left
    // unset, and last runs the type's rules.
    void ResolveFields() {
        std::vector<const FieldInfo*> all;
        for (const Pending& pend : _pending) {
            const ComponentType& type = pend.component->Type();
            // Remembers the error count so that the rules at the end run only for a component that
            // added no problem of its own. Problems of other components do not hold them back.
            const std::size_t errorsBefore = _errors.size();
            for (auto& [key, value] : pend.entry->items()) {
                // Both keys were already handled by ReadComponents when the component was created
                // or found.
                if (key == "type" || key == "enabled") continue;
                std::string p = pend.pointer + "/" + Escape(key);
                const FieldInfo* f = type.FindField(key);
                if (!f) {
                    Fail(p, "unknown field \"" + key + "\" of " + type.Name());
                    continue;
                }
                // A loader reports failure through Fail, so a grown error list is the sign that
                // the value was not loaded properly. The later checks would then judge a value the
                // file did not give.
                const std::size_t before = _errors.size();
                f->load(f->address(*pend.component), value, *this, p);
                if (_errors.size() != before) continue;
                CheckRange(*f, *pend.component, value, p);
                CheckNeeds(*f, *pend.component, value, p);
            }
            // One list serves all components and is emptied for each, since AllFields would
            // otherwise add to the previous type's fields.
            all.clear();
            type.AllFields(all);
            // Asks the component rather than the entry, so a required reference that a template
            // copy already has set passes even when this file does not mention it.
            for (const FieldInfo* f : all)
                if (f->required && !f->isSet(f->address(*pend.component)))
                    Fail(pend.pointer, "required reference " + f->name + " of " + type.Name() + " is not set");
            if (_errors.size() == errorsBefore) CheckRules(pend);
        }
    }

    // Throws with every problem, after removing everything this file built.
    void FinishOrThrow() {
        if (_errors.empty()) return;
        // Clearing the list afterwards keeps Roots from handing out objects that were just
        // destroyed.
        for (SceneObject* r : _roots) _scene.DestroyImmediate(*r);
        _roots.clear();
        std::string message;
        for (const std::string& e : _errors) message += (message.empty() ? "" : "\n") + e;
        throw AssetError(message);
    }

    const std::vector<SceneObject*>& Roots() const { return _roots; }

    // FieldReader
    SceneObject* ResolveObject(const Json& v, const std::string& p) override {
        // A "ref" is searched among this file's objects, including those of a base scene; it is
        // tested first, so it wins when both keys are present. A "template" yields the template
        // itself, not a copy, and may load its file right here.
        if (v.is_object() && v.contains("ref")) {
            if (!v["ref"].is_string()) {
                Fail(p + "/ref", "expected a path");
                return nullptr;
            }
            std::string path = v["ref"].get<std::string>();
            if (SceneObject* o = FindByPath(path)) return o;
            Fail(p + "/ref", "no object at \"" + path + "\" in this file");
            return nullptr;
        }
        if (v.is_object() && v.contains("template")) {
            if (!v["template"].is_string()) {
                Fail(p + "/template", "expected a template name");
                return nullptr;
            }
            try {
                return &SceneLoader::LoadTemplate(v["template"].get<std::string>());
            } catch (const AssetError& err) {
                Fail(p + "/template", err.what());
                return nullptr;
            }
        }
        Fail(p, "expected {\"ref\": \"Path/To/Object\"} or {\"template\": \"folder/name\"}");
        return nullptr;
    }

    // Finds the object first, then the component on it. Without a "component" key the field's own
    // type is looked for; the key can name a more specific one. Null means the problem has been
    // recorded.
    Component* ResolveComponent(const Json& v, const ComponentType& type, const std::string& p) override {
        SceneObject* o = ResolveObject(v, p);
        if (!o) return nullptr;
        const ComponentType* wanted = &type;
        // The value is known to be a JSON object here, because ResolveObject returns null for
        // anything else.
        if (v.contains("component")) {
            const Json& c = v["component"];
            const ComponentType* named = c.is_string() ? Registry::Find(c.get<std::string>()) : nullptr;
            if (!named) {
                Fail(p + "/component", "unknown component type");
                return nullptr;
            }
            // The caller stores the result as a `type`, so a named type that does not derive from
            // it must be refused before the lookup.
            if (!named->IsA(type)) {
                Fail(p + "/component", named->Name() + " is not a " + type.Name());
                return nullptr;
            }
            wanted = named;
        }
        if (Component* c = o->GetComponent(*wanted)) return c;
        Fail(p, "no " + wanted->Name() + " on \"" + o->Path() + "\"");
        return nullptr;
    }

    int LayerByName(std::string_view name) const override {
        // Empty slots in the table are skipped, so an empty name in a file does not match an
        // unnamed layer. The first slot with the name wins.
        const auto& layers = _scene.Owner().Project().layers;
        for (std::size_t i = 0; i < layers.size(); ++i)
            if (!layers[i].empty() && layers[i] == name) return static_cast<int>(i);
        return -1;
    }

    void Fail(const std::string& pointer, std::string_view message) override {
        // Gives lines such as "scenes/a.json: /objects/0/tag: expected a string". An empty pointer
        // means the whole document and is shown as "/".
        _errors.push_back(_label + ": " + (pointer.empty() ? "/" : pointer) + ": " + std::string(message));
    }

private:
    struct Pending {
        Component* component;
        // Points into the parsed document, which must stay alive and unchanged until ResolveFields
        // has run.
        const Json* entry;
        std::string pointer;
    };

    void CheckRange(const FieldInfo& f, Component& c, const Json& value, const std::string& p) {
        if (!f.numbers) return;
        // Room for four numbers, so a field's `numbers` function must not write more than that.
        double n[4];
        const int count = f.numbers(f.address(c), n);
        // Written as a negated "inside" test so that NaN, which fails both comparisons, is refused
        // too. Only the first bad number is reported: for [1, 900] with a limit of 100 the pointer
        // ends in "/1".
        for (int i = 0; i < count; ++i)
            if (!(n[i] >= f.range.lo && n[i] <= f.range.hi)) {
                Fail(value.is_array() ? p + "/" + std::to_string(i) : p,
                     "out of range: expected " + Number(f.range.lo) + " to " + Number(f.range.hi));
                return;
            }
    }

    // Each object the field refers to carries every component its use needs.
    void CheckNeeds(const FieldInfo& f, Component& c, const Json& value, const std::string& p) {
        if (f.needs.empty()) return;
        std::vector<const SceneObject*> objects;
        f.objects(f.address(c), objects);
        for (std::size_t i = 0; i < objects.size(); ++i) {
            // A reference that is not set has nothing to check; whether it may stay unset is the
            // job of the required test in ResolveFields.
            if (!objects[i]) continue;
            for (const std::string& name : f.needs) {
                const ComponentType* needed = Registry::Find(name);
                // An unregistered name here is a mistake in the field's registration, not in the
                // asset file, so it does not go through Fail.
                if (!needed) detail::RegistrationFault(c.Type().Name(), f.name, "needs an unregistered type " + name);
                if (!objects[i]->GetComponent(*needed)) {
                    Fail(value.is_array() ? p + "/" + std::to_string(i) : p,
                         "\"" + objects[i]->Path() + "\" has no " + name + " (" + f.name + " of " +
                             c.Type().Name() + " needs one)");
                    // One missing component is reported for each object, then the next object is
                    // checked.
                    break;
                }
            }
        }
    }

    // The component's rules over its fields, once they are all loaded and in range.
    void CheckRules(const Pending& pend) {
        std::vector<const FieldRule*> rules;
        pend.component->Type().AllRules(rules);
        for (const FieldRule* rule : rules) {
            std::string problem = rule->check(*pend.component);
            if (problem.empty()) continue;
            // Points at the field when the entry writes it. Otherwise the value came from a
            // default or a template, and the component entry is the closest place in this file.
            Fail(pend.entry->contains(rule->field) ? pend.pointer + "/" + Escape(rule->field) : pend.pointer, problem);
        }
    }

    bool KnownTag(const std::string& tag) const {
        // These three tags are valid without being listed in project.json.
        if (tag == "Untagged" || tag == "MainCamera" || tag == "Player") return true;
        const auto& tags = _scene.Owner().Project().tags;
        return std::find(tags.begin(), tags.end(), tag) != tags.end();
    }

    // Walks this file's roots instead of the scene's, so a reference cannot reach objects that
    // another file built. Of several roots with the same name, the first one that contains the
    // rest of the path is used.
    SceneObject* FindByPath(const std::string& path) const {
        std::string_view pv(path);
        std::size_t slash = pv.find('/');
        std::string_view rootName = pv.substr(0, slash);
        for (SceneObject* r : _roots) {
            if (r->Name() != rootName) continue;
            if (slash == std::string_view::npos) return r;
            if (Transform* t = r->GetTransform().Find(pv.substr(slash + 1))) return &t->Object();
        }
        return nullptr;
    }

    void ReadTransform(SceneObject& obj, const Json& v, const std::string& p) {
        if (!v.is_object()) return Fail(p, "expected {position, rotation, scale}");
        Transform& t = obj.GetTransform();
        for (auto& [key, value] : v.items()) {
            std::string kp = p + "/" + Escape(key);
            if (key == "position") {
                Vector3 pos{0, 0, 0};
                // The codec reports through Fail, so comparing the error count shows whether `pos`
                // was loaded. After a failure the object keeps the position it had.
                std::size_t before = _errors.size();
                FieldCodec<Vector3>::Load(pos, value, *this, kp);
                if (_errors.size() != before) continue;
                // Far beyond any level; a float there has no precision left and a parent's scale
                // would carry it to infinity.
                if (glm::any(glm::greaterThan(glm::abs(pos), Vector3(kMaxCoordinate)))) {
                    Fail(kp, "position out of range (at most 1e6 from the parent)");
                    continue;
                }
                t.SetLocalPosition(pos);
            } else if (key == "rotation") {
                Quaternion q{1, 0, 0, 0};
                FieldCodec<Quaternion>::Load(q, value, *this, kp);
                // No error check is needed before this: if the codec reported a problem,
                // FinishOrThrow discards the object whatever rotation it holds.
                t.SetLocalRotation(q);
            } else if (key == "scale") {
                // Negative scales mirror; a zero scale would flatten the object and every child
                // beyond undoing (no inverse), so it is refused.
                Vector3 s{1, 1, 1};
                // A single number scales evenly: 2 becomes (2, 2, 2).
                if (value.is_number()) {
                    float u = 1;
                    if (!json_number::Float(value, u)) {
                        Fail(kp, json_number::FloatProblem(value));
                        continue;
                    }
                    s = Vector3(u);
                } else {
                    std::size_t before = _errors.size();
                    FieldCodec<Vector3>::Load(s, value, *this, kp);
                    if (_errors.size() != before) continue;
                }
                // One zero axis is enough to lose the inverse, so each is tested.
                if (s.x == 0 || s.y == 0 || s.z == 0) {
                    Fail(kp, "a scale of 0 flattens the object (use a small value or deactivate it)");
                    continue;
                }
                if (glm::any(glm::greaterThan(glm::abs(s), Vector3(kMaxScale)))) {
                    Fail(kp, "scale out of range (at most 1e4)");
                    continue;
                }
                t.SetLocalScale(s);
            } else {
                Fail(kp, "unknown key \"" + key + "\" (position, rotation, scale)");
            }
        }
    }

    // Creates or finds the components and sets their enabled state. Their fields are left to
    // ResolveFields, because a reference may name an object further down the file.
    void ReadComponents(SceneObject& obj, const Json& v, const std::string& p, bool isInstance) {
        if (!v.is_array()) return Fail(p, "expected an array of components");
        for (std::size_t i = 0; i < v.size(); ++i) {
            std::string cp = p + "/" + std::to_string(i);
            const Json& c = v[i];
            if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
                Fail(cp, "expected {\"type\": \"ComponentType\", ...fields}");
                continue;
            }
            std::string typeName = c["type"].get<std::string>();
            const ComponentType* type = Registry::Find(typeName);
            if (!type) {
                Fail(cp + "/type", "unknown component type \"" + typeName + "\"");
                continue;
            }
            if (type->IsAbstract()) {
                Fail(cp + "/type", typeName + " is abstract");
                continue;
            }
            Component* component = nullptr;
            if (isInstance) {
                // On a copy of a template, an entry of a type the copy has sets its fields.
                for (Component* existing : obj.Components())
                    if (&existing->Type() == type) {
                        component = existing;
                        break;
                    }
            }
            if (!component) component = &obj.AddComponent(*type);
            if (c.contains("enabled")) {
                if (!c["enabled"].is_boolean()) Fail(cp + "/enabled", "expected true or false");
                else component->SetEnabled(c["enabled"].get<bool>());
            }
            // Queued even when "enabled" was wrong, so that the field problems of this entry are
            // reported as well.
            _pending.push_back({component, &c, cp});
        }
    }

    Scene& _scene;
    std::string _label;
    bool _isTemplate;
    std::vector<std::string> _errors;
    // In build order, so the objects of a base scene come before the file's own.
    std::vector<SceneObject*> _roots;
    std::vector<SceneObject*> _built;
    std::vector<Pending> _pending;
    // Includes the objects inside template copies, not just the entries written in the file.
    std::size_t _objectCount = 0;
    bool _tooMany = false;
};

Json Parse(std::string_view label, std::string_view text) {
    try {
        return Json::parse(text);
    } catch (const Json::exception& e) {
        // Syntax errors and numbers out of range alike. Drop nlohmann's "[json.exception...] ".
        std::string what = e.what();
        if (auto close = what.find("] "); close != std::string::npos) what = what.substr(close + 2);
        throw AssetError(std::string(label) + ": /: invalid JSON: " + what);
    }
}

}  // namespace

std::vector<SceneObject*> SceneLoader::BuildScene(Scene& scene, std::string_view label,
                                                  std::string_view text) {
    Json doc = Parse(label, text);
    Json baseDoc;  // the build refers into it until the end
    FileBuild build(scene, std::string(label), false);
    if (!doc.is_object()) {
        build.Fail("", "expected {\"objects\": [...]}");
    } else {
        // {"base": "sled", "objects": [...]}: the base scene's objects are built first, then this
        // file's, which may refer to them (a variant of a scene without a copy of its file).
        if (auto base = doc.find("base"); base != doc.end()) {
            // A plain scene name: the file is looked up in scenes/, never elsewhere.
            auto plainName = [](const std::string& n) {
                // One to 64 characters. Dots and slashes are not allowed, so "../x" is refused.
                // The unsigned char parameter matters because std::isalnum is undefined for
                // negative values, which bytes above 127 can be as plain char.
                return !n.empty() && n.size() <= 64 && std::all_of(n.begin(), n.end(), [](unsigned char c) {
                    return std::isalnum(c) || c == '_' || c == '-';
                });
            };
            if (!base->is_string() || !plainName(base->get<std::string>())) {
                build.Fail("/base", "expected the name of a scene (letters, digits, _ and -)");
            } else {
                const std::string baseLabel = "scenes/" + base->get<std::string>() + ".json";
                // A parse error throws at once instead of being collected. Nothing has been built
                // at this point, so there are no objects to remove.
                baseDoc = Parse(baseLabel, Assets::ReadText(baseLabel));
                if (!baseDoc.is_object() || !baseDoc.contains("objects") || !baseDoc["objects"].is_array())
                    build.Fail("/base", baseLabel + " has no object list");
                else if (baseDoc.contains("base"))
                    build.Fail("/base", baseLabel + " has a base of its own (one level only)");
                else
                    for (std::size_t i = 0; i < baseDoc["objects"].size(); ++i)
                        build.BuildObject(baseDoc["objects"][i], "/base/objects/" + std::to_string(i), nullptr);
            }
        }
        // The base was handled before this loop rather than in it, so its objects come first
        // wherever the "base" key stands in the document.
        for (auto& [key, value] : doc.items()) {
            if (key == "objects") {
                if (!value.is_array()) {
                    build.Fail("/objects", "expected an array of object entries");
                    continue;
                }
                for (std::size_t i = 0; i < value.size(); ++i)
                    build.BuildObject(value[i], "/objects/" + std::to_string(i), nullptr);
            } else if (key != "name" && key != "comment" && key != "base") {
                build.Fail("/" + Escape(key), "unknown key \"" + key + "\"");
            }
        }
    }
    // Runs even when the first phase found problems, so one error lists those of both phases.
    build.ResolveFields();
    build.FinishOrThrow();
    return build.Roots();
}

// Returns the scene's template of that name, building it from its file on first use. It is
// registered only after a build without problems, so a failed one is tried again on the next
// request.
SceneObject& SceneLoader::LoadTemplate(std::string_view name) {
    Scene& scene = Runtime::Current().GetScene();
    if (SceneObject* t = scene.FindTemplate(name)) return *t;
    std::string label = "templates/" + std::string(name) + ".json";
    auto& loading = TemplatesLoading();
    // If a names b and b names a, the second request for a finds it still marked and stops here
    // instead of recursing. A field that refers to its own template ends here as well, since
    // fields are resolved while the mark is set.
    if (loading.count(name)) throw AssetError(label + ": /: the template refers to itself");
    NestingLevel level;
    if (ActiveNesting() > 2 * kMaxNesting) throw AssetError(label + ": /: " + TooDeep());
    std::string text = Assets::ReadText(label);
    loading.insert(std::string(name));
    // Removes the mark on every way out, exceptions included. A name left behind by a failed load
    // would make the next attempt claim that the template refers to itself.
    struct Unmark {
        std::string n;
        ~Unmark() { TemplatesLoading().erase(n); }
    } unmark{std::string(name)};
    Json doc = Parse(label, text);
    FileBuild build(scene, label, true);
    // The document itself is the root object's entry, hence the empty pointer.
    build.BuildObject(doc, "", nullptr);
    build.ResolveFields();
    build.FinishOrThrow();
    SceneObject* root = build.Roots().empty() ? nullptr : build.Roots().front();
    if (!root) throw AssetError(label + ": /: empty template");
    return scene.AddTemplate(name, *root);
}

// Long on purpose: `--check-assets` in one pass, gathering templates and scenes in a stable
// order, then the build order and the fonts, every problem reported the same way; split, the
// pieces would only hand the problem list around.
std::vector<std::string> SceneLoader::CheckAll() {
    namespace fs = std::filesystem;
    std::vector<std::string> problems;
    // Splits a joined message back into single problems, so "a\nb" adds "a" and then "b". The
    // duplicate filter at the end compares whole lines and depends on this.
    auto collect = [&](const AssetError& e) {
        std::string s = e.what();
        std::size_t start = 0;
        while (start <= s.size()) {
            std::size_t nl = s.find('\n', start);
            problems.push_back(s.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
    };
    Scene& scene = Runtime::Current().GetScene();
    std::string root = Assets::Root();
    std::vector<fs::path> templates, scenes;
    // With an error code the folder tests return false for a missing folder instead of throwing,
    // so projects without one simply contribute no files.
    std::error_code ec;
    if (fs::is_directory(root + "/templates", ec))
        for (auto& entry : fs::recursive_directory_iterator(root + "/templates", ec))
            if (entry.is_regular_file() && entry.path().extension() == ".json") templates.push_back(entry.path());
    if (fs::is_directory(root + "/scenes", ec))
        for (auto& entry : fs::directory_iterator(root + "/scenes", ec))
            if (entry.is_regular_file() && entry.path().extension() == ".json") scenes.push_back(entry.path());
    // Directory iteration has no defined order; sorting makes the report the same from run to run.
    std::sort(templates.begin(), templates.end());
    std::sort(scenes.begin(), scenes.end());
    for (const fs::path& p : templates) {
        // "templates/props/box.json" becomes "props/box", with forward slashes on all platforms,
        // which is the form LoadTemplate takes.
        std::string name = fs::relative(p, root + "/templates").replace_extension("").generic_string();
        try {
            SceneObject& t = LoadTemplate(name);
            AssetChecks::Run("templates/" + name + ".json", {&t}, problems);
        } catch (const AssetError& e) {
            collect(e);
        }
    }
    for (const fs::path& p : scenes) {
        std::string label = "scenes/" + p.filename().string();
        try {
            auto roots = BuildScene(scene, label, Assets::ReadText(label));
            AssetChecks::Run(label, roots, problems);
            // The scene is built into the current one just for the checks and removed before the
            // next. A failed build has already removed its own objects.
            for (SceneObject* r : roots) scene.DestroyImmediate(*r);
        } catch (const AssetError& e) {
            collect(e);
        }
    }
    // Fonts: the default one and every font file, as a launch would load them.
    if (Assets::HasLoader("font")) {
        std::vector<std::string> fonts{"default"};
        if (fs::is_directory(root + "/fonts", ec))
            for (auto& entry : fs::directory_iterator(root + "/fonts", ec))
                if (entry.is_regular_file() && entry.path().extension() == ".json" && entry.path().stem() != "default")
                    fonts.push_back(entry.path().stem().string());
        // Sorting starts after the first element so that "default" stays in front.
        std::sort(fonts.begin() + 1, fonts.end());
        for (const std::string& f : fonts) {
            try {
                // The result is dropped; what counts is whether loading throws.
                Assets::Load("font", f);
            } catch (const AssetError& e) {
                collect(e);
            }
        }
    }
    AssetChecks::Run("", {}, problems);
    // The game starts in build index 0 and loads levels by index: every entry must be a scene.
    const auto& order = scene.Owner().Project().buildOrder;
    if (order.empty()) problems.push_back("project.json: /buildOrder: no scenes (the game starts in the first one)");
    for (std::size_t i = 0; i < order.size(); ++i)
        if (!fs::is_regular_file(root + "/scenes/" + order[i] + ".json", ec))
            problems.push_back("project.json: /buildOrder/" + std::to_string(i) + ": no scene file scenes/" +
                               order[i] + ".json");
    // A problem reported through several templates appears once.
    std::vector<std::string> unique;
    // A linear search instead of a sorted set keeps the problems in the order they were found.
    for (auto& p : problems)
        if (std::find(unique.begin(), unique.end(), p) == unique.end()) unique.push_back(p);
    return unique;
}

}  // namespace engine

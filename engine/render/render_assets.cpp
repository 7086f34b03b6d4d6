/*
 * Loads meshes, materials and models by name, and grows a model's parts into scene objects.
 * RegisterRenderAssets hooks the loaders into Assets and adds the "model" scene key. LoadModel
 * parses a tree of parts, fetching the meshes and materials they name through Assets again. That
 * tree is then used in two ways: BuildParts turns it into child objects with renderers, and
 * MergeParts flattens it into a single mesh for names that begin with "models/". Loaders report
 * bad input by throwing AssetError with the file and JSON pointer, which the scene key passes on
 * to its reader.
 */
#include "engine/render/render_assets.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "engine/json_number.h"
#include "engine/log.h"
#include "engine/shared/json_asset.h"
#include "engine/runtime.h"

namespace engine {

namespace {
// The order must match ShaderKind's values, because an index into this table is cast straight to
// the enum.
constexpr std::string_view kShaderNames[] = {"lit", "unlit", "particles", "ui", "world_bend"};

std::string Join(std::span<const std::string_view> names) {
    std::string s;
    for (auto n : names) {
        if (!s.empty()) s += ", ";
        s += n;
    }
    return s;
}

// An empty pointer means the document root and is printed as "/", as in "materials/x.json: /:
// expected an object".
[[noreturn]] void Fail(const std::string& file, const std::string& pointer, const std::string& what) {
    throw AssetError(file + ": " + (pointer.empty() ? "/" : pointer) + ": " + what);
}

nlohmann::json ParseFile(const std::string& file) { return json_asset::Parse(file, Assets::ReadText(file)); }

// On failure out may already hold the leading components, so callers must not use it then.
bool ParseVector3(const nlohmann::json& v, Vector3& out) {
    if (!v.is_array() || v.size() != 3) return false;
    for (std::size_t i = 0; i < 3; ++i) {
        if (!json_number::Float(v[i], out[static_cast<int>(i)])) return false;
    }
    return true;
}

std::unique_ptr<Asset> LoadMaterial(std::string_view name) {
    std::string file = "materials/" + std::string(name) + ".json";
    auto m = std::make_unique<Material>();
    bool hasFile = false;
    // Opening the file is just a test for its presence. It separates a missing file, which may
    // still be a built-in name, from a malformed one, which must fail with its own parse error. A
    // file named after a built-in shader therefore takes precedence over it.
    if (FILE* f = std::fopen(Assets::PathOf(file).c_str(), "rb")) {
        std::fclose(f);
        hasFile = true;
    }
    if (!hasFile) {
        for (std::size_t i = 0; i < std::size(kShaderNames); ++i)
            if (name == kShaderNames[i]) {
                m->SetShader(static_cast<ShaderKind>(i));
                return m;
            }
        throw AssetError(file + ": /: no such material (the built-in ones are " + Join(kShaderNames) + ")");
    }
    nlohmann::json j = ParseFile(file);
    if (!j.is_object()) Fail(file, "", "expected an object");
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        const std::string ptr = json_asset::Child("", key);
        if (key == "shader") {
            // A value that is not a string ends in the same error as an unknown name.
            auto s = it->is_string() ? it->get<std::string>() : std::string();
            auto found = std::find(std::begin(kShaderNames), std::end(kShaderNames), s);
            if (found == std::end(kShaderNames))
                Fail(file, ptr, "unknown shader (expected one of " + Join(kShaderNames) + ")");
            m->SetShader(static_cast<ShaderKind>(found - std::begin(kShaderNames)));
        } else if (key == "color") {
            Color c;
            if (!ParseColor(*it, c)) Fail(file, ptr, "expected [r, g, b], [r, g, b, a] or \"#rrggbb\"");
            m->SetColor(c);
        } else if (key == "transparent") {
            if (!it->is_boolean()) Fail(file, ptr, "expected true or false");
            m->SetTransparent(it->get<bool>());
        } else if (key == "floats") {
            if (!it->is_object()) Fail(file, ptr, "expected an object of names to numbers");
            for (auto f = it->begin(); f != it->end(); ++f) {
                float value = 0;
                if (!json_number::Float(*f, value))
                    Fail(file, json_asset::Child(ptr, f.key()), json_number::FloatProblem(*f));
                m->SetFloat(f.key(), value);
            }
        } else {
            Fail(file, ptr, "unknown key (expected shader, color, transparent, floats)");
        }
    }
    return m;
}

// Parts within parts: a character is a few levels deep; this keeps the recursion (here and in
// every walk over the parts) far from the stack's end.
constexpr int kMaxPartDepth = 64;

void ParsePart(const std::string& file, const nlohmann::json& j, const std::string& ptr, ModelPart& part,
               int depth = 0) {
    // Top-level parts have depth 0, so depths 0 to 63 pass and a part at depth 64 is refused
    // before its keys are read.
    if (depth >= kMaxPartDepth)
        Fail(file, ptr, "parts nested too deeply (at most " + std::to_string(kMaxPartDepth) + " levels)");
    if (!j.is_object()) Fail(file, ptr, "expected a part object");
    // Kept aside until the whole object is read, because baking needs the mesh as well and the
    // keys may come in either order.
    Vector3 size(1);
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        const std::string p = json_asset::Child(ptr, key);
        if (key == "name") {
            if (!it->is_string() || it->get<std::string>().empty()) Fail(file, p, "expected a non-empty name");
            part.name = it->get<std::string>();
        } else if (key == "mesh") {
            if (!it->is_string()) Fail(file, p, "expected a primitive name");
            std::string mesh = it->get<std::string>();
            try {
                // The part holds a bare pointer, so the loaded mesh must outlive the model; the
                // same goes for the material below.
                part.mesh = &Assets::Load<Mesh>(mesh);
            } catch (const AssetError&) {
                Fail(file, p, "unknown primitive \"" + mesh + "\" (expected one of " +
                                  Join(Mesh::PrimitiveNames()) + ")");
            }
        } else if (key == "material") {
            if (!it->is_string()) Fail(file, p, "expected a material name");
            try {
                part.material = &Assets::Load<Material>(it->get<std::string>());
            } catch (const AssetError& e) {
                // The material's own message, with its file and pointer, is nested behind this
                // part's pointer, so the error names both places.
                Fail(file, p, e.what());
            }
        } else if (key == "position" || key == "scale" || key == "rotation" || key == "size") {
            Vector3 v;
            float u = 0;
            // A single number is shorthand for a uniform value: "size": 2 becomes (2, 2, 2).
            // Position and rotation need all three components.
            if ((key == "scale" || key == "size") && it->is_number()) {
                if (!json_number::Float(*it, u)) Fail(file, p, json_number::FloatProblem(*it));
                v = Vector3(u);
            } else if (!ParseVector3(*it, v)) {
                Fail(file, p, "expected [x, y, z] (finite numbers)");
            }
            // A zero on one axis would also make the part's matrix impossible to invert. Negative
            // values pass and mirror the part.
            if ((key == "scale" || key == "size") && (v.x == 0 || v.y == 0 || v.z == 0))
                Fail(file, p, "a " + key + " of 0 flattens the part");
            // As in scene files: far beyond any model, a float has no precision left and the
            // parts' products would overflow.
            const float limit = key == "position" ? 1e6f : key == "rotation" ? 1e9f : 1e4f;
            if (glm::any(glm::greaterThan(glm::abs(v), Vector3(limit))))
                Fail(file, p, key + " out of range (at most " + (key == "position" ? "1e6" : key == "rotation" ? "1e9" : "1e4") + ")");
            if (key == "position") part.position = v;
            else if (key == "scale") part.scale = v;
            else if (key == "size") size = v;
            else part.rotation = math::Euler(v);
        } else if (key == "color") {
            if (!ParseColor(*it, part.color)) Fail(file, p, "expected [r, g, b], [r, g, b, a] or \"#rrggbb\"");
        } else if (key == "children") {
            if (!it->is_array()) Fail(file, p, "expected an array of parts");
            // Sized before the recursion, so the reference handed to each child stays valid while
            // the others are filled.
            part.children.resize(it->size());
            for (std::size_t i = 0; i < it->size(); ++i)
                ParsePart(file, (*it)[i], p + "/" + std::to_string(i), part.children[i], depth + 1);
        } else {
            Fail(file, p, "unknown key (expected name, mesh, material, position, rotation, scale, size, color, children)");
        }
    }
    // Checked after the loop since the name may stand anywhere in the object. BuildParts relies on
    // it to match parts with existing children.
    if (part.name.empty()) Fail(file, ptr, "a part needs a \"name\"");
    // A size of exactly 1 bakes nothing and the part keeps using the shared mesh; a size on a part
    // without a mesh has no effect.
    if (part.mesh && size != Vector3(1)) {
        part.sized = std::make_shared<Mesh>();
        part.sized->Append(*part.mesh, glm::scale(Matrix4(1.0f), size));
        part.sized->blendShapes = part.mesh->blendShapes;
        // Blend shape deltas are offsets from the vertices, so they need the same scaling: a 0.1
        // rise on an axis sized 2 becomes 0.2. Left alone, the shapes would deform the resized
        // mesh by the wrong amount.
        for (BlendShape& b : part.sized->blendShapes)
            for (Vector3& d : b.deltaPositions) d *= size;
    }
}

std::unique_ptr<Asset> LoadModel(std::string_view name) {
    std::string file = "models/" + std::string(name) + ".json";
    nlohmann::json j = ParseFile(file);
    // contains must come before the lookup, since operator[] on a non-const object inserts a null
    // entry for a missing key.
    if (!j.is_object() || !j.contains("parts") || !j["parts"].is_array())
        Fail(file, "", "expected {\"parts\": [...]}");
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "parts") Fail(file, json_asset::Child("", it.key()), "unknown key (expected parts)");
    auto model = std::make_unique<Model>();
    const auto& parts = j["parts"];
    model->parts.resize(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i)
        ParsePart(file, parts[i], "/parts/" + std::to_string(i), model->parts[i]);
    return model;
}

void MergeParts(Mesh& out, const std::vector<ModelPart>& parts, const Matrix4& parent) {
    for (const ModelPart& p : parts) {
        // Matrices accumulate from the root down: under a parent at x = 1 with scale 2, a child at
        // x = 3 lands at 1 + 2 * 3 = 7. A part without a mesh still passes its matrix on. The
        // baked size is not in the matrix, so children do not inherit it.
        Matrix4 m = parent * math::TRS(p.position, p.rotation, p.scale);
        if (p.mesh) {
            // The merged mesh has no material per part, so the material's colour is multiplied
            // into the part's own: 0.5 times 0.8 gives 0.4. Colours are not inherited by children.
            Color c = p.color;
            if (p.material) {
                const Color& mc = p.material->GetColor();
                c = {c.r * mc.r, c.g * mc.g, c.b * mc.b, c.a * mc.a};
            }
            out.Append(p.sized ? *p.sized : *p.mesh, m, c);
        }
        MergeParts(out, p.children, m);
    }
}

std::unique_ptr<Asset> LoadMesh(std::string_view name) {
    if (name.starts_with("models/")) {
        // Seven is the length of "models/"; the rest is the model's name.
        Model& model = Assets::Load<Model>(name.substr(7));
        auto mesh = std::make_unique<Mesh>();
        MergeParts(*mesh, model.parts, Matrix4(1.0f));
        return mesh;
    }
    if (auto mesh = Mesh::Primitive(name)) return mesh;
    throw AssetError("mesh \"" + std::string(name) + "\": /: unknown primitive (expected one of " +
                     Join(Mesh::PrimitiveNames()) + ", or models/NAME)");
}

Transform* FindDirectChild(Transform& parent, std::string_view name) {
    for (Transform* c : parent.Children())
        if (c->Object().Name() == name) return c;
    return nullptr;
}

void BuildParts(SceneObject& parent, const std::vector<ModelPart>& parts) {
    for (const ModelPart& p : parts) {
        // Only direct children are matched, and the first match wins. Siblings in a model need
        // distinct names, or the second would land on the object made for the first.
        Transform* existing = FindDirectChild(parent.GetTransform(), p.name);
        SceneObject* obj = existing ? &existing->Object() : nullptr;
        // A child that already exists keeps its own layer and transform, so a scene can place a
        // part differently. Its mesh, material and colour are still overwritten below.
        if (!obj) {
            obj = &parent.OwnerScene().NewObject(p.name, parent.IsTemplate());
            obj->SetLayer(parent.Layer());
            obj->GetTransform().SetParent(&parent.GetTransform(), false);
            // Set after parenting, so the pose is relative to the part above.
            obj->GetTransform().SetLocalPositionAndRotation(p.position, p.rotation);
            obj->GetTransform().SetLocalScale(p.scale);
        }
        if (p.mesh) {
            MeshRenderer* r = obj->GetComponent<MeshRenderer>();
            if (!r) r = obj->AddComponent<MeshRenderer>();
            // The renderer is given a pointer to a mesh the model holds, so the model must outlive
            // it. Copies of the model share the one baked mesh.
            r->SetMesh(p.sized ? p.sized.get() : p.mesh);
            r->SetSharedMaterial(p.material);
            r->SetColor(p.color);
        }
        BuildParts(*obj, p.children);
    }
}
}  // namespace

// out is written only on success, so a caller's default survives malformed input.
bool ParseColor(const nlohmann::json& v, Color& out) {
    if (v.is_string()) {
        std::string s = v.get<std::string>();
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return false;
        float c[4] = {1, 1, 1, 1};
        // Each round reads two hex digits: three rounds for 7 characters, four for 9. "#ff8000"
        // gives 1, 128 / 255 (about 0.502) and 0, and alpha stays 1.
        for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
            unsigned value = 0;
            if (std::sscanf(s.c_str() + 1 + i, "%2x", &value) != 1) return false;
            c[i / 2] = static_cast<float>(value) / 255.0f;
        }
        out = {c[0], c[1], c[2], c[3]};
        return true;
    }
    if (!v.is_array() || (v.size() != 3 && v.size() != 4)) return false;
    float c[4] = {1, 1, 1, 1};
    for (std::size_t i = 0; i < v.size(); ++i) {
        // Components are not limited to 1 here, unlike the hex form, which cannot exceed it.
        if (!json_number::Float(v[i], c[i])) return false;
    }
    out = {c[0], c[1], c[2], c[3]};
    return true;
}

std::span<const std::string_view> EnumNames(ShaderKind) { return kShaderNames; }

void Material::SetFloat(std::string_view name, float value) {
    // The curvature values are mirrored in a field of their own and also stored in the list, so
    // GetFloat and HasFloat still find them.
    if (name == "_CurvatureX") _curvature.x = value;
    else if (name == "_CurvatureY") _curvature.y = value;
    // Replacing an existing entry keeps each name in the list once, which the lookups rely on when
    // they stop at the first match.
    for (auto& f : _floats)
        if (f.first == name) {
            f.second = value;
            return;
        }
    _floats.emplace_back(std::string(name), value);
}

float Material::GetFloat(std::string_view name) const {
    for (const auto& f : _floats)
        if (f.first == name) return f.second;
    // A missing name reads as 0; HasFloat tells that apart from a stored 0.
    return 0;
}

bool Material::HasFloat(std::string_view name) const {
    for (const auto& f : _floats)
        if (f.first == name) return true;
    return false;
}

Material& DefaultMaterial() {
    // Built on first use and shared, so a change made through the returned reference shows on
    // everything that uses the default.
    static Material m(ShaderKind::Lit);
    return m;
}

void RegisterRenderAssets() {
    static bool done = false;
    if (done) return;
    done = true;
    Assets::RegisterLoader(Mesh::AssetKind, LoadMesh);
    Assets::RegisterLoader(Material::AssetKind, LoadMaterial);
    Assets::RegisterLoader(Model::AssetKind, LoadModel);
    LoaderExtensions::Register(
        "model", [](SceneObject& object, const nlohmann::json& value, FieldReader& reader,
                    const std::string& pointer) {
            if (!value.is_string()) {
                reader.Fail(pointer, "expected a model name (a file in assets/models/)");
                return;
            }
            // The whole model is loaded before a part is built, so a broken model file adds no
            // children to the object.
            try {
                Model& model = Assets::Load<Model>(value.get<std::string>());
                BuildParts(object, model.parts);
            } catch (const AssetError& e) {
                reader.Fail(pointer, e.what());
            }
        });
}

}  // namespace engine

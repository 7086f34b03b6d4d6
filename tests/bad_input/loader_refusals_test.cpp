// What the scene loader refuses: numbers that would become NaN or infinity, zero scales, integers
// that would wrap, hierarchies deep enough to exhaust the stack, and components whose required
// references are missing. Each refusal is one `file: /pointer: what` line, never a crash.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/registry.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "support/harness.h"

using namespace testing_support;

namespace {

// Turns a load into a string the tests can compare: the text of the AssetError when the file is
// refused, or an empty string when it loads. An empty result therefore means "accepted". An
// exception of another type is not caught here and fails the test that called.
std::string LoadError(Harness& h, const std::string& objects) {
    try {
        h.LoadSnippet(objects);
    } catch (const engine::AssetError& e) {
        return e.what();
    }
    return "";
}

// Each entry is a single object that the loop wraps in an array, so its pointer starts at
// /objects/0. The expected text is only the start of the message, so a case may leave out the
// tail, such as the offending value.
TEST(LoaderRefusals, NumbersThatWouldTurnIntoNaNOrWrap) {
    struct Case {
        const char* entry;
        const char* says;
    };
    // The integers are picked so that a wrapped value would look valid: 4294967306 is 2^32 + 10
    // and would become layer 10, 4294967297 would become direction 1, and -2147483649 would become
    // 2147483647. A float ends near 3.4e38, so 1e39 would be infinity while 1e38 fits, which is
    // why the mixed rotation is refused at index 1. A position of -2e6 and a scale of 1e5 do fit a
    // float and are stopped by the loader's own limits.
    const Case cases[] = {
        {R"({"name": "A", "transform": {"position": [1e39, 0, 0]}})",
         "snippet.json: /objects/0/transform/position/0: number out of range: 1e+39 does not fit a float"},
        {R"({"name": "A", "transform": {"position": [0, -2e6, 0]}})",
         "snippet.json: /objects/0/transform/position: position out of range"},
        {R"({"name": "A", "transform": {"rotation": [1e38, 1e39, 1e38, 1e38]}})",
         "snippet.json: /objects/0/transform/rotation/1: number out of range"},
        {R"({"name": "A", "transform": {"rotation": [0, 0, 0, 0]}})",
         "snippet.json: /objects/0/transform/rotation: not a rotation"},
        {R"({"name": "A", "transform": {"rotation": [1e39, 0, 0]}})",
         "snippet.json: /objects/0/transform/rotation/0: number out of range"},
        {R"({"name": "A", "transform": {"scale": 0}})", "snippet.json: /objects/0/transform/scale: a scale of 0"},
        {R"({"name": "A", "transform": {"scale": [1, 0, 1]}})", "snippet.json: /objects/0/transform/scale: a scale of 0"},
        {R"({"name": "A", "transform": {"scale": 1e39}})", "snippet.json: /objects/0/transform/scale: number out of range"},
        {R"({"name": "A", "transform": {"scale": [1, 1e5, 1]}})", "snippet.json: /objects/0/transform/scale: scale out of range"},
        {R"({"name": "A", "layer": 4294967306})", "snippet.json: /objects/0/layer: unknown layer"},
        {R"({"name": "A", "layer": 32})", "snippet.json: /objects/0/layer: unknown layer"},
        {R"({"name": "A", "components": [{"type": "BoxCollider", "_center": [1e39, 0, 0]}]})",
         "snippet.json: /objects/0/components/0/_center/0: number out of range"},
        {R"({"name": "A", "components": [{"type": "BoxCollider", "_size": [1, 1e39, 1]}]})",
         "snippet.json: /objects/0/components/0/_size/1: number out of range"},
        {R"({"name": "A", "components": [{"type": "SphereCollider", "_radius": 1e300}]})",
         "snippet.json: /objects/0/components/0/_radius: number out of range"},
        {R"({"name": "A", "components": [{"type": "Elf", "_scoreGainedFromKilled": 4294967306}]})",
         "snippet.json: /objects/0/components/0/_scoreGainedFromKilled: integer out of range: 4294967306"},
        {R"({"name": "A", "components": [{"type": "Elf", "_scoreGainedFromKilled": -2147483649}]})",
         "snippet.json: /objects/0/components/0/_scoreGainedFromKilled: integer out of range"},
        {R"({"name": "A", "components": [{"type": "Elf", "_scoreGainedFromKilled": 18446744073709551615}]})",
         "snippet.json: /objects/0/components/0/_scoreGainedFromKilled: integer out of range"},
        {R"({"name": "A", "components": [{"type": "Camera", "_cullingMask": 4294967296}]})",
         "snippet.json: /objects/0/components/0/_cullingMask: integer out of range"},
        {R"({"name": "A", "components": [{"type": "CapsuleCollider", "_direction": 4294967297}]})",
         "snippet.json: /objects/0/components/0/_direction: value out of range"},
        {R"({"name": "A", "components": [{"type": "Camera", "_fieldOfView": 0}]})",
         "snippet.json: /objects/0/components/0/_fieldOfView: out of range: expected 1 to 179"},
        {R"({"name": "A", "components": [{"type": "Camera", "_nearClipPlane": 0}]})",
         "snippet.json: /objects/0/components/0/_nearClipPlane: out of range: expected 0.001 to 10000"},
        // Settings that would make a level unplayable or fill the memory.
        {R"({"name": "A", "components": [{"type": "ParticleSystem", "_maxParticles": 1000000000}]})",
         "snippet.json: /objects/0/components/0/_maxParticles: out of range: expected 0 to 100000"},
        {R"({"name": "A", "children": [{"name": "S"}, {"name": "E", "components": [{"type": "Elf"}]}],
             "components": [{"type": "ElfSpawner", "_spawnPointStart": {"ref": "A/S"}, "_spawnPointEnd": {"ref": "A/S"},
                             "_startRandSpawnTime": 0}]})",
         "snippet.json: /objects/0/components/0/_startRandSpawnTime: out of range: expected 0.05 to 3600"},
        {R"({"name": "A", "children": [{"name": "S"}, {"name": "E", "components": [{"type": "Elf"}]}],
             "components": [{"type": "ElfSpawner", "_spawnPointStart": {"ref": "A/S"}, "_spawnPointEnd": {"ref": "A/S"},
                             "_elfListPrefab": [{"_elfPrefab": {"ref": "A/E"}, "_spawnRate": 2}]}]})",
         "snippet.json: /objects/0/components/0/_elfListPrefab/0/_spawnRate: out of range: expected 0 to 1"},
    };
    for (const Case& c : cases) {
        // A fresh harness for each case, so an object left behind by one refusal cannot affect the
        // lookup of A in the next.
        Harness h;
        std::string error = LoadError(h, std::string("[") + c.entry + "]");
        // rfind with position 0 can match only at the start of the string, so this is a "starts
        // with" test. An accepted file gives an empty error, which fails here too.
        EXPECT_EQ(error.rfind(c.says, 0), 0u) << c.entry << "\nsaid: " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(h.Find("A"), nullptr) << "nothing of a refused file stays";
    }
}

// The accepting side of the table above: values on the limit must load, so a check written with
// the wrong comparison shows up here. Position 1e6 and scale 1e4 pass where 2e6 and 1e5 are
// refused, and negative scales are mirroring, not errors.
TEST(LoaderRefusals, MirroringAndTheLimitsThemselvesAreAccepted) {
    Harness h;
    // The mask 4294967295 is 2^32 - 1, the largest unsigned 32-bit value, one below the mask
    // refused above. Each rotation component fits a float, but its square, about 9e76, does not,
    // so a plain float length would be infinite.
    h.LoadSnippet(R"([{"name": "A", "transform": {"position": [1e6, 0, -1e6], "scale": [-1, 1, 1e4]},
                      "children": [{"name": "B", "transform": {"position": [1, 2, 3], "scale": -0.5,
                                    "rotation": [3e38, 3e38, 3e38, 3e38]}}]},
                     {"name": "C", "layer": 31, "components": [{"type": "Camera", "_cullingMask": 4294967295}]}])");
    engine::Transform& b = h.Get("A/B").GetTransform();
    // B's inverse also undoes A's mirrored, strongly stretched scale and its far position, so a
    // bad value at either level would show in this matrix.
    const engine::Matrix4 m = b.WorldToLocal();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_TRUE(std::isfinite(m[i][j])) << i << j;
    // Four equal components normalise to 0.5 each, and 4 * 0.25 = 1. Dividing by an overflowed
    // length would give zeros instead.
    EXPECT_NEAR(glm::length(b.Rotation()), 1.0f, 1e-5f) << "a large quaternion is normalised without overflow";
    EXPECT_EQ(h.Get("C").Layer(), 31);
}

TEST(LoaderRefusals, AFileBuildsAtMost20000Objects) {
    // Builds a flat array of n sibling objects, so the nesting limit plays no part. The comma goes
    // before each element but the first: entries(2) is [{"name": "O"},{"name": "O"}].
    auto entries = [](int n) {
        std::string s = "[";
        for (int i = 0; i < n; ++i) s += std::string(i ? "," : "") + R"({"name": "O"})";
        return s + "]";
    };
    {
        Harness h;
        // Exactly 20000 is still accepted; the limit is inclusive.
        EXPECT_EQ(LoadError(h, entries(20000)), "");
    }
    {
        Harness h;
        // Pointers count from 0, so the 20001st object is /objects/20000. The whole message is
        // compared here, not only its start.
        EXPECT_EQ(LoadError(h, entries(20001)), "snippet.json: /objects/20000: too many objects: a file builds at most 20000");
    }
    // A list field (here 20,000 spawn entries) is bounded too.
    std::string list;
    // The entries all refer to the same elf, so the file holds just three objects and the object
    // limit cannot be what refuses it.
    for (int i = 0; i < 20000; ++i) list += std::string(i ? "," : "") + R"({"_elfPrefab": {"ref": "A/E"}})";
    Harness h;
    // The pointer names the list itself and not an entry in it, since it is the length that is
    // refused.
    EXPECT_EQ(LoadError(h, R"([{"name": "A", "children": [{"name": "S"}, {"name": "E", "components": [{"type": "Elf"}]}],
        "components": [{"type": "ElfSpawner", "_spawnPointStart": {"ref": "A/S"}, "_spawnPointEnd": {"ref": "A/S"},
                        "_elfListPrefab": [)" + list + "]}]}]"),
              "snippet.json: /objects/0/components/0/_elfListPrefab: at most 4096 entries");
}

// A zero scale set at run time (not from a file) still has an inverse to offer: the flattened
// axis maps to 0 instead of a division by zero.
TEST(LoaderRefusals, ZeroScaleAtRunTimeGivesAFiniteInverse) {
    Harness h;
    h.LoadSnippet(R"([{"name": "P", "transform": {"position": [1, 2, 3]}, "children": [{"name": "C"}]}])");
    engine::Transform& p = h.Get("P").GetTransform();
    // The setter takes a zero that the loader would refuse, so the transform code has to cope with
    // it by itself.
    p.SetLocalScale({0, 2, 1});
    engine::Transform& c = h.Get("P/C").GetTransform();
    // Setting a world position makes the child work out its local one through the parent's
    // inverse. The offset from P is (4-1, 6-2, 8-3) = (3, 4, 5); dividing by the scale gives y =
    // 4/2 = 2 and z = 5/1 = 5, while x, which has no inverse, becomes 0.
    c.SetPosition({4, 6, 8});
    const engine::Vector3 local = c.LocalPosition();
    EXPECT_FLOAT_EQ(local.x, 0);
    EXPECT_FLOAT_EQ(local.y, 2);
    EXPECT_FLOAT_EQ(local.z, 5);
}

// Merging a mesh through a flattened transform divides by nothing: its normals are flattened
// too (finite), and a mirrored copy's normals still face out.
TEST(LoaderRefusals, MeshesMergeThroughFlatAndMirroredTransforms) {
    auto box = engine::Mesh::Primitive("box");
    ASSERT_TRUE(box);
    // flat marks the scales with a zero axis. For those only finite normals are required, because
    // a flattened box no longer has an outside on that axis.
    struct Case {
        engine::Vector3 scale;
        bool flat;
    };
    // One axis flattened, all axes flattened, a mirror, and an uneven stretch with no zero or sign
    // change as the ordinary case.
    for (const Case& c : {Case{{0, 1, 1}, true}, Case{{0, 0, 0}, true}, Case{{-1, 1, 1}, false}, Case{{2, 3, 4}, false}}) {
        engine::Mesh merged;
        merged.Append(*box, glm::scale(engine::Matrix4(1.0f), c.scale));
        // Checked before the loop, which uses one index for both the normals and the positions of
        // the merged mesh.
        ASSERT_EQ(merged.normals.size(), box->normals.size());
        for (std::size_t i = 0; i < merged.normals.size(); ++i) {
            const engine::Vector3 n = merged.normals[i];
            ASSERT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z)) << i;
            if (c.flat) continue;
            // Outward: the normal points the same way as the (centred) box's vertex.
            EXPECT_GT(glm::dot(n, merged.positions[i]), 0) << i << " scale " << c.scale.x;
        }
    }
}

// Wraps the innermost object in the given number of parents, so the result is levels + 1 deep:
// Nested(1) is N with one child, Leaf. The text is built with loops, so a depth of 20000 costs the
// test no stack of its own. An empty innermost means the default leaf.
std::string Nested(int levels, const std::string& innermost = "") {
    std::string s;
    for (int i = 0; i < levels; ++i) s += R"({"name": "N", "children": [)";
    s += innermost.empty() ? R"({"name": "Leaf"})" : innermost;
    for (int i = 0; i < levels; ++i) s += "]}";
    return s;
}

// The JSON pointer of the object that many children below the first root: depth 0 is /objects/0
// and depth 2 is /objects/0/children/0/children/0.
std::string PointerAtDepth(int depth) {
    std::string p = "/objects/0";
    for (int i = 0; i < depth; ++i) p += "/children/0";
    return p;
}

TEST(LoaderRefusals, NestingIsLimitedTo256Levels) {
    {
        Harness h;
        // 255 parents and the leaf make 256 levels, the deepest file that is accepted.
        EXPECT_EQ(LoadError(h, "[" + Nested(255) + "]"), "") << "256 levels load";
    }
    struct Case {
        int levels;
        std::string says;
    };
    // With 256 parents the leaf is level 257, at depth 256 counted from 0. The file with 20000
    // parents must be refused at that same pointer, which shows that the loader stops at the first
    // level too deep and does not go on down.
    const Case cases[] = {
        {256, "snippet.json: " + PointerAtDepth(256) + ": nested too deeply: more than 256 levels"},
        {20000, "snippet.json: " + PointerAtDepth(256) + ": nested too deeply: more than 256 levels"},
    };
    for (const Case& c : cases) {
        Harness h;
        std::string error = LoadError(h, "[" + Nested(c.levels) + "]");
        // A pointer this deep runs to over 2800 characters, so a failure prints only the start of
        // it.
        EXPECT_EQ(error.rfind(c.says, 0), 0u) << c.levels << ": " << error.substr(0, 300);
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

TEST(LoaderRefusals, TemplatesCountTowardsTheNesting) {
    TempAssets assets;
    // 200 levels in a template, placed 100 levels down: 300 in all.
    assets.Write("templates/deep.json", Nested(199));
    // A chain of templates each made of the next: deeper than the limit without one child.
    for (int i = 0; i < 600; ++i)
        assets.Write("templates/chain/t" + std::to_string(i) + ".json",
                     R"({"template": "chain/t)" + std::to_string(i + 1) + R"(", "name": "T"})");
    // Ends the chain, so that each template named in it exists and the depth is the only thing
    // left to refuse.
    assets.Write("templates/chain/t600.json", R"({"name": "End"})");
    HarnessOptions o;
    o.assetsRoot = assets.Path();
    {
        Harness h(o);
        // 50 parents plus the 200 levels of the template make 250, under the limit.
        EXPECT_EQ(LoadError(h, "[" + Nested(50, R"({"template": "deep"})") + "]"), "") << "250 levels in all load";
    }
    {
        Harness h(o);
        // 100 parents plus 200 levels pass the limit inside the template. The error still points
        // into the snippet, at the template key of the object that places it, and not at a place
        // within the template file.
        std::string error = LoadError(h, "[" + Nested(100, R"({"template": "deep"})") + "]");
        EXPECT_EQ(error, "snippet.json: " + PointerAtDepth(100) +
                             "/template: nested too deeply: more than 256 levels of children and templates");
    }
    {
        Harness h(o);
        std::string error = LoadError(h, R"([{"template": "chain/t0"}])");
        // Only the reason is checked here. The chain has no children in it, so the templates alone
        // must count as levels.
        EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error.substr(0, 300);
    }
}

// Every reference a component follows without looking is declared required: a file that leaves
// one out fails at load (and in --check-assets) instead of crashing at the first use.
TEST(LoaderRefusals, EveryRequiredReferenceIsNamedWhenMissing) {
    // Guards against a pass that proves too little: it turns true only if PlayerComboScore is
    // registered, is not abstract and has at least one required field.
    bool sawCombo = false;
    // Walks the registry instead of a list of names, so a component type registered later is
    // covered without a change here.
    for (const engine::ComponentType* type : engine::Registry::All()) {
        if (type->IsAbstract()) continue;
        std::vector<const engine::FieldInfo*> fields;
        type->AllFields(fields);
        std::vector<std::string> required;
        for (const engine::FieldInfo* f : fields)
            if (f->required) required.push_back(f->name);
        if (required.empty()) continue;
        Harness h;
        // The component is given its type and nothing else, which leaves all its required
        // references unset.
        std::string error = LoadError(h, R"([{"name": "A", "components": [{"type": ")" + type->Name() + R"("}]}])");
        // One load must report every missing reference, so each name is searched for anywhere in
        // the same message.
        for (const std::string& name : required) {
            EXPECT_NE(error.find("snippet.json: /objects/0/components/0: required reference " + name + " of " +
                                 type->Name() + " is not set"),
                      std::string::npos)
                << type->Name() << "." << name << ": " << error;
        }
        sawCombo = sawCombo || type->Name() == "PlayerComboScore";
    }
    EXPECT_TRUE(sawCombo) << "the combo score follows its clock and total without a check";
}

}  // namespace

namespace {

TEST(LoaderRefusals, AVariantSceneBuildsOnItsBaseAndNamesOnlyAPlainScene) {
    TempAssets assets;
    assets.Write("scenes/base.json", R"({"objects": [{"name": "Track"}]})");
    // Ghost refers to Track, which only the base file defines, so the reference resolves only if
    // both files' objects are known together.
    assets.Write("scenes/variant.json", R"({"base": "base", "objects": [{"name": "Ghost",
        "components": [{"type": "Button", "_target": {"ref": "Track"}}]}]})");
    assets.Write("scenes/chain.json", R"({"base": "variant", "objects": []})");
    // As a path this would lead to the existing base.json, so it is refused for its form and not
    // because a file is missing.
    assets.Write("scenes/climb.json", R"({"base": "../scenes/base", "objects": []})");
    assets.Write("scenes/nowhere.json", R"({"base": "missing", "objects": []})");
    HarnessOptions o;
    o.assetsRoot = assets.Path();
    Harness h(o);
    h.LoadScene("variant");
    ASSERT_NE(engine::Objects::Find("Track"), nullptr);  // the base's objects first
    // The file's own objects refer to the base's.
    const auto dump = h.Runtime().Dump();
    // This o is an entry of the dump and hides the harness options of the same name inside the
    // loop.
    for (const auto& o : dump["objects"])
        if (o["path"] == "Ghost") {
            // The dump writes a reference as the path of the object it points to.
            EXPECT_EQ(o["components"][0]["fields"]["_target"], "Track");
        }

    // Does for whole scene files what LoadError does for snippets: the refusal's text, or an empty
    // string if the scene loads.
    auto error = [&](const char* scene) {
        try {
            h.LoadScene(scene);
        } catch (const engine::AssetError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    // The message is filed under the scene being loaded, with the pointer to its base key, and
    // names the base that has a base itself.
    EXPECT_EQ(error("chain"), "scenes/chain.json: /base: scenes/variant.json has a base of its own (one level only)");
    EXPECT_EQ(error("climb"), "scenes/climb.json: /base: expected the name of a scene (letters, digits, _ and -)");
    // Only the missing file's name is required, wherever it stands in the message.
    EXPECT_NE(error("nowhere").find("scenes/missing.json"), std::string::npos) << error("nowhere");
}

}  // namespace

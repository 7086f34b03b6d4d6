/*
 * Checks the built-in meshes, blend shapes, shared materials and models built from JSON files, on
 * the data held in memory and without reading back pixels. Each test creates a harness first and
 * then loads assets directly or through a small scene. Meshes and materials are shared between
 * users, so several checks compare addresses: a renderer draws the shared mesh itself until a
 * blend weight needs moved vertices, while a change to a shared material reaches the other
 * renderers that use it. The model tests cover merging with children already in the scene and the
 * exact place named in load errors.
 */
#include <gtest/gtest.h>

#include "engine/assets.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "tests/support/harness.h"

using namespace engine;

namespace {

TEST(Primitives, FacesPointOutwardAndNormalsAgree) {
    testing_support::Harness h;  // registers the loaders
    for (std::string_view name : Mesh::PrimitiveNames()) {
        Mesh& m = Assets::Load<Mesh>(name);
        ASSERT_GT(m.indices.size(), 0u) << name;
        ASSERT_EQ(m.indices.size() % 3, 0u) << name;
        int bad = 0;
        for (std::size_t i = 0; i < m.indices.size(); i += 3) {
            const Vector3 &a = m.positions[m.indices[i]], &b = m.positions[m.indices[i + 1]],
                          &c = m.positions[m.indices[i + 2]];
            // Points to the side from which a, b, c run anticlockwise in a right-handed view, so
            // its sign against the normals shows the winding.
            Vector3 face = glm::cross(b - a, c - a);
            // A triangle with no area has no direction to compare, and rounding could give it
            // either sign.
            if (glm::length(face) < 1e-9f) continue;
            // The sum stands for the average normal of the three corners; only its direction
            // matters, so it is not divided.
            Vector3 n = m.normals[m.indices[i]] + m.normals[m.indices[i + 1]] + m.normals[m.indices[i + 2]];
            if (glm::dot(face, n) <= 0) ++bad;
        }
        EXPECT_EQ(bad, 0) << name << ": triangles wound against their normals";
        EXPECT_EQ(m.BlendShapeCount(), 1) << name;
    }
    // Full extents, not half. The plane is flat, so its height is 0, and the dome is half as high
    // as it is wide.
    struct Size {
        const char* name;
        Vector3 size;
    } sizes[] = {{"box", {1, 1, 1}}, {"sphere", {1, 1, 1}}, {"cylinder", {1, 2, 1}},
                 {"capsule", {1, 2, 1}}, {"cone", {1, 1, 1}}, {"plane", {10, 0, 10}},
                 {"dome", {1, 0.5f, 1}}};
    for (const Size& s : sizes)
        EXPECT_NEAR(glm::length(Assets::Load<Mesh>(s.name).LocalBounds().Size() - s.size), 0, 1e-3f) << s.name;
}

TEST(BlendShapes, WeightsMoveTheDrawnVerticesInProportion) {
    testing_support::Harness h;
    h.LoadSnippet(R"([{"name": "Shield", "components": [{"type": "MeshRenderer", "_mesh": "sphere"}]}])");
    auto& r = h.Get<MeshRenderer>("Shield");
    const Mesh& base = *r.GetMesh();
    // The front-most vertex moves the most.
    std::size_t front = 0;
    for (std::size_t i = 0; i < base.positions.size(); ++i)
        if (base.positions[i].z > base.positions[front].z) front = i;
    const Vector3 delta = base.blendShapes[0].deltaPositions[front];
    // Makes sure the shape really moves this vertex, inward by more than 0.1. With no movement the
    // position checks below would pass even if the weights did nothing.
    ASSERT_LT(delta.z, -0.1f);
    EXPECT_EQ(r.DrawnMesh(), &base);  // weight 0 draws the shared mesh

    // Weights are percentages held to 0 to 100, so 150 acts as 100 and -5 as 0. At 25 the vertex
    // moves by a quarter of the delta. The order goes up and down on purpose: 50 after 0 must give
    // half the delta from the base, with nothing left over from earlier weights.
    struct Case {
        float weight, expected;
    } cases[] = {{25, 25}, {100, 100}, {150, 100}, {-5, 0}, {50, 50}};
    for (const Case& c : cases) {
        r.SetBlendShapeWeight(0, c.weight);
        EXPECT_FLOAT_EQ(r.GetBlendShapeWeight(0), c.expected);
        // The drawn mesh is asked for again after each change, as it may be a different object
        // from the one drawn before.
        Vector3 p = r.DrawnMesh()->positions[front];
        EXPECT_NEAR(glm::length(p - (base.positions[front] + delta * (c.expected / 100))), 0, 1e-5f) << c.weight;
    }
    // The shared mesh itself is untouched; an unknown shape index is ignored.
    EXPECT_EQ(base.positions[front], Assets::Load<Mesh>("sphere").positions[front]);
    // Each primitive has one shape, so 3 is out of range; setting it must be harmless and reading
    // it gives 0.
    r.SetBlendShapeWeight(3, 50);
    EXPECT_FLOAT_EQ(r.GetBlendShapeWeight(3), 0);
    // Replacing the mesh draws the new one.
    r.SetBlendShapeWeight(0, 0);
    // With the weight back at 0 the renderer should point at the shared box, not at a leftover
    // moved copy of the sphere.
    r.SetMesh(&Assets::Load<Mesh>("box"));
    EXPECT_EQ(r.DrawnMesh(), &Assets::Load<Mesh>("box"));
}

TEST(Materials, AFloatWrittenOnASharedMaterialReachesEveryRenderer) {
    testing_support::Harness h;
    h.LoadSnippet(R"([{"name": "A", "components": [{"type": "MeshRenderer", "_mesh": "box", "_material": "world_bend"}]},
                      {"name": "B", "components": [{"type": "MeshRenderer", "_mesh": "box", "_material": "world_bend"}]}])");
    Material* a = h.Get<MeshRenderer>("A").SharedMaterial();
    // Same address, not just equal values: this is what lets a write through A be seen through B
    // below.
    ASSERT_EQ(a, h.Get<MeshRenderer>("B").SharedMaterial());
    a->SetFloat("_CurvatureX", 0.0002f);
    EXPECT_FLOAT_EQ(h.Get<MeshRenderer>("B").SharedMaterial()->GetFloat("_CurvatureX"), 0.0002f);
    // The named float and the curvature accessor must show the same value, so setting one by name
    // is enough.
    EXPECT_FLOAT_EQ(a->Curvature().x, 0.0002f);
    EXPECT_EQ(a->Shader(), ShaderKind::WorldBend);
}

TEST(Models, BuildNamedPartsAsChildrenAndMergeWithExistingOnes) {
    testing_support::Harness h;
    h.LoadSnippet(R"([{"name": "Elf", "model": "elf",
                       "children": [{"name": "Hips", "tag": "Player"}]}])");
    SceneObject& elf = h.Get("Elf");
    // The path is followed by part names from the model's root object, one level per slash.
    Transform* head = elf.GetTransform().Find("Hips/Spine/Head");
    ASSERT_NE(head, nullptr);
    EXPECT_NE(head->Object().GetComponent<MeshRenderer>(), nullptr);
    EXPECT_NE(elf.GetTransform().Find("Hips/Spine/Head/Hat"), nullptr);
    // The child the file already had received the part: one "Hips", keeping its own tag.
    int hips = 0;
    // Counts direct children only; a comparison adds 1 when true. A second "Hips" beside the first
    // would make this 2.
    for (Transform* c : elf.GetTransform().Children()) hips += c->Object().Name() == "Hips";
    EXPECT_EQ(hips, 1);
    EXPECT_EQ(elf.GetTransform().Find("Hips")->Object().Tag(), "Player");
}

TEST(Models, BadFilesAreReportedWithFileAndPointer) {
    testing_support::TempAssets assets;
    assets.Write("models/broken.json", R"({"parts": [{"name": "Body", "mesh": "boxx"}]})");
    assets.Write("models/nameless.json", R"({"parts": [{"mesh": "box", "children": []}]})");
    assets.Write("models/slashed.json", R"({"parts": [{"name": "Body", "mesh/size": 1}]})");
    // The text breaks off after 11 characters, so the parser meets the end of input at column 12,
    // as the expected message says.
    assets.Write("models/garbled.json", R"({"parts": [)");
    testing_support::HarnessOptions o;
    o.assetsRoot = assets.Path();
    testing_support::Harness h(o);
    // Expected text is the file, then a JSON pointer, then the reason. In a pointer a slash inside
    // a key is written ~1, so "mesh/size" appears as mesh~1size. The "missing" model has no file
    // written for it, so only its path is expected.
    struct Case {
        const char* model;
        const char* expected;
    } cases[] = {{"broken", "models/broken.json: /parts/0/mesh: unknown primitive \"boxx\""},
                 {"nameless", "models/nameless.json: /parts/0: a part needs a \"name\""},
                 {"slashed", "models/slashed.json: /parts/0/mesh~1size: unknown key"},
                 {"garbled", "models/garbled.json: /: not valid JSON: parse error at line 1, column 12"},
                 {"missing", "models/missing.json"}};
    // The cases share one harness, so a failed load must also leave it able to report the next
    // one.
    for (const Case& c : cases) {
        try {
            h.LoadSnippet(std::string(R"([{"name": "X", "model": ")") + c.model + R"("}])");
            ADD_FAILURE() << c.model << " loaded";
        } catch (const AssetError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

}  // namespace

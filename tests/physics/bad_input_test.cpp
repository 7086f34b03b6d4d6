// Colliders and joints that cannot work are load errors naming the file and JSON pointer, and
// the same mistakes made from code are logged, never handed to Bullet.
#include <gtest/gtest.h>

#include <string>

#include "engine/log.h"
#include "physics_test_support.h"

using namespace physics_tests;
using testing_support::Harness;

// Every row is spliced into a scene with one object, so the pointers start at /objects/0. The mesh
// row with two vertices shows how an index is judged: the entry at position 2 holds 2, while the
// valid numbers run from 0 to 1.
TEST(BadInput, BrokenCollidersAndJointsFailToLoadWithFileAndPointer) {
    struct Case {
        const char* components;
        // Searched for as a substring right after the file name, so a row that ends in a colon
        // pins the place of the error and leaves the wording free.
        const char* expected;
    } cases[] = {
        {R"({"type": "BoxCollider", "_size": [1, 0, 1]})", "/objects/0/components/0/_size/1: must be greater than 0"},
        {R"({"type": "BoxCollider", "_size": [1, -2, 1]})", "/objects/0/components/0/_size/1: must be greater than 0"},
        {R"({"type": "SphereCollider", "_radius": 0})", "/objects/0/components/0/_radius: must be greater than 0"},
        {R"({"type": "CapsuleCollider", "_height": -1})", "/objects/0/components/0/_height: must be greater than 0"},
        {R"({"type": "MeshCollider"})", "/objects/0/components/0: required reference _mesh of MeshCollider is not set"},
        {R"({"type": "MeshCollider", "_mesh": {"vertices": [[0, 0, 0], [1, 0, 0]], "indices": [0, 1, 2]}})",
         "/objects/0/components/0/_mesh/indices/2: must be a vertex number from 0 to 1"},
        {R"({"type": "MeshCollider", "_mesh": {"vertices": []}})", "/objects/0/components/0/_mesh/vertices:"},
        {R"({"type": "ConvexCollider", "_mesh": {"plane": [0, 2]}})", "/objects/0/components/0/_mesh/plane:"},
        {R"({"type": "RigidBody"}, {"type": "CharacterJoint"})",
         "/objects/0/components/1: required reference _connectedBody of CharacterJoint is not set"},
        {R"({"type": "RigidBody", "_constraints": ["FreezeEverything"]})", "/objects/0/components/0/_constraints/0: unknown constraint"},
    };
    for (const Case& c : cases) {
        Harness h;
        // The row lands inside the components array, so it may hold several components separated
        // by commas. In the CharacterJoint row the RigidBody takes index 0 and the joint index 1.
        std::string snippet = std::string(R"([{"name": "Thing", "components": [)") + c.components + "]}]";
        try {
            h.LoadSnippet(snippet, "scenes/broken.json");
            // Records the failure without leaving the test, so the remaining rows still run.
            ADD_FAILURE() << "loaded: " << c.components;
        } catch (const engine::AssetError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("scenes/broken.json: ") + c.expected), std::string::npos)
                << e.what();
        }
        // Reached after a caught error as well as after an unexpected load.
        EXPECT_EQ(engine::Objects::Find("Thing"), nullptr) << "nothing half-built is left";
    }
}

// Here the scene itself loads; the mistakes come from a joint that refers to its own object and
// from setters called later.
TEST(BadInput, ShapesBrokenFromCodeAreLoggedAndLeaveTheWorld) {
    Harness h;
    h.LoadSnippet(R"([
      {"name": "Box", "components": [{"type": "BoxCollider"}]},
      {"name": "Loose", "transform": {"position": [3, 0, 0]},
       "components": [{"type": "RigidBody"}, {"type": "CharacterJoint", "_connectedBody": {"ref": "Loose"}}]}
    ])");
    EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Error, "Loose: CharacterJoint: _connectedBody is its own body"));
    engine::RaycastHit hit;
    const engine::Ray down({0, 5, 0}, {0, -1, 0});
    // Proves the ray hits Box to begin with. Otherwise the miss expected further down would mean
    // nothing.
    ASSERT_TRUE(engine::Physics::Raycast(down, hit));
    // Drops what loading logged, so the next match must come from the broken size.
    engine::Log::ClearCaptured();
    h.Get<engine::BoxCollider>("Box").SetSize({1, 0, 1});
    h.Step(3);
    EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Error, "Box: BoxCollider: _size must be greater than 0"));
    EXPECT_FALSE(engine::Physics::Raycast(down, hit)) << "out of the world, not a broken shape in it";
    h.Get<engine::BoxCollider>("Box").SetSize({1, 1, 1});
    // No step runs after the size is repaired, so the collider has to be back for queries as soon
    // as SetSize returns.
    EXPECT_TRUE(engine::Physics::Raycast(down, hit)) << "back once fixed";
    // A mesh emptied from code.
    h.LoadSnippet(R"([{"name": "Tile", "transform": {"position": [10, 0, 0]},
                       "components": [{"type": "MeshCollider", "_mesh": {"plane": [2, 2]}}]}])", "tile.json");
    auto& mesh = h.Get<engine::MeshCollider>("Tile");
    mesh.SetTriangles({}, {});
    h.Step();
    EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Error, "Tile: MeshCollider: _mesh has no vertices"));
    EXPECT_FALSE(engine::Physics::Raycast(engine::Ray({10, 5, 0}, {0, -1, 0}), hit));
    // Two by two units around the tile's own origin. Both triangles are wound so that their edge
    // cross product points up, toward the ray's start.
    const engine::Vector3 quad[] = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
    const std::int32_t tris[] = {0, 3, 2, 0, 2, 1};
    mesh.SetTriangles(quad, tris);
    EXPECT_TRUE(engine::Physics::Raycast(engine::Ray({10, 5, 0}, {0, -1, 0}), hit));
}

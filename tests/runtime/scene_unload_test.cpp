// No field keeps a pointer into a scene that has gone: when a scene unloads, every reference
// field of what stays (kept objects, templates) that pointed into it is cleared, for every kind
// of reference the registry knows; references among kept objects and to templates stay.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/registry.h"
#include "engine/scene.h"
#include "support/harness.h"
#include "test_components.h"

namespace runtime_tests {

// One field of every reference kind, singly and in lists.
class Holder : public engine::Component {
    SNOWBOUND_COMPONENT(Holder, engine::Component)
public:
    engine::SceneObject* _object = nullptr;
    engine::Transform* _transform = nullptr;
    Recorder* _component = nullptr;
    std::vector<engine::SceneObject*> _objects;
    std::vector<engine::Transform*> _transforms;
    std::vector<Recorder*> _components;
    std::vector<std::vector<engine::SceneObject*>> _nested;
};

SNOWBOUND_REGISTER(Holder) {
    SNOWBOUND_FIELD(_object);
    SNOWBOUND_FIELD(_transform);
    SNOWBOUND_FIELD(_component);
    SNOWBOUND_FIELD(_objects);
    SNOWBOUND_FIELD(_transforms);
    SNOWBOUND_FIELD(_components);
    SNOWBOUND_FIELD(_nested);
}

namespace {

using testing_support::Harness;
using testing_support::HarnessOptions;
using testing_support::ReadFile;
using testing_support::TempAssets;

TEST(SceneUnload, KeptObjectsLoseEveryReferenceIntoTheUnloadedScene) {
    TempAssets assets;
    auto project = nlohmann::json::parse(ReadFile(assets.Path() + "/project.json"));
    project["buildOrder"] = {"one", "two"};
    assets.Write("project.json", project.dump());
    // Each Holder refers once into the departing scene ("Gone" and its child) and once to what
    // stays (the kept hierarchy itself); the lists mix both (a list never holds an empty entry).
    const char* holder = R"({"type": "Holder",
        "_object": {"ref": "Gone"},
        "_transform": {"ref": "Gone/Child"},
        "_component": {"ref": "Gone/Child", "component": "Recorder"},
        "_objects": [{"ref": "Gone"}, {"ref": "Keeper/Own"}, {"ref": "Gone/Child"}],
        "_transforms": [{"ref": "Keeper/Own"}, {"ref": "Gone"}],
        "_components": [{"ref": "Gone", "component": "Recorder"}, {"ref": "Keeper/Own", "component": "Recorder"}],
        "_nested": [[{"ref": "Gone"}, {"ref": "Keeper"}], [{"ref": "Gone/Child"}]]})";
    const char* stays = R"({"type": "Holder",
        "_object": {"ref": "Keeper/Own"},
        "_transform": {"ref": "Keeper"},
        "_component": {"ref": "Keeper/Own", "component": "Recorder"}})";
    assets.Write("scenes/one.json", std::string(R"({"objects": [
        {"name": "Keeper", "components": [)") + holder + "," + stays + R"(],
         "children": [{"name": "Own", "components": [{"type": "Recorder"}]}]},
        {"name": "Gone", "components": [{"type": "Recorder"}],
         "children": [{"name": "Child", "components": [{"type": "Recorder"}]}]}]})");
    assets.Write("scenes/two.json", R"({"objects": [{"name": "Fresh", "components": [{"type": "Recorder"}]}]})");
    HarnessOptions o;
    o.installBackends = false;
    o.assetsRoot = assets.Path();
    Harness h(o);
    h.LoadScene("one");
    h.Step();
    engine::Objects::DontDestroyOnLoad(h.Get("Keeper"));
    std::vector<Holder*> holders;
    h.Get("Keeper").GetComponents(holders);
    ASSERT_EQ(holders.size(), 2u);
    Holder& a = *holders[0];
    Holder& b = *holders[1];
    engine::SceneObject* own = &h.Get("Keeper/Own");
    ASSERT_EQ(a._object, &h.Get("Gone"));
    ASSERT_EQ(a._objects.size(), 3u);

    engine::SceneManager::LoadScene("two");
    h.Step();
    ASSERT_EQ(h.Find("Gone"), nullptr);
    EXPECT_EQ(a._object, nullptr);
    EXPECT_EQ(a._transform, nullptr);
    EXPECT_EQ(a._component, nullptr);
    // Lists keep what stays, in order, and the entries that were empty already.
    EXPECT_EQ(a._objects, (std::vector<engine::SceneObject*>{own}));
    EXPECT_EQ(a._transforms, (std::vector<engine::Transform*>{&own->GetTransform()}));
    EXPECT_EQ(a._components, (std::vector<Recorder*>{own->GetComponent<Recorder>()}));
    ASSERT_EQ(a._nested.size(), 2u);
    EXPECT_EQ(a._nested[0], (std::vector<engine::SceneObject*>{&h.Get("Keeper")}));
    EXPECT_TRUE(a._nested[1].empty());
    // References among kept objects are untouched.
    EXPECT_EQ(b._object, own);
    EXPECT_EQ(b._transform, &h.Get("Keeper").GetTransform());
    EXPECT_EQ(b._component, own->GetComponent<Recorder>());

    // The dump reads only what is live.
    auto dump = h.Runtime().Dump();
    bool sawHolder = false;
    for (auto& obj : dump["objects"])
        for (auto& c : obj["components"])
            if (c["type"] == "Holder" && c["fields"]["_object"].is_null()) {
                sawHolder = true;
                EXPECT_EQ(c["fields"]["_objects"], nlohmann::json::parse(R"(["Keeper/Own"])"));
            }
    EXPECT_TRUE(sawHolder) << dump.dump(1);
    h.Step();
}

}  // namespace
}  // namespace runtime_tests

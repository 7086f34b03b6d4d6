// Scene and template files: every field kind loads, copies remap references that point inside
// the copied hierarchy, and a file that cannot be used fails whole with file and JSON pointer.
#include <gtest/gtest.h>

#include "support/harness.h"
#include "test_components.h"

using namespace testing_support;
using runtime_tests::Linker;
using runtime_tests::Recorder;

namespace {

// Harness options without the backends: these tests look at objects, fields and references only.
// An assets root is passed just by the test that writes its own files.
HarnessOptions Bare(const std::string& assets = {}) {
    HarnessOptions o;
    o.installBackends = false;
    o.assetsRoot = assets;
    return o;
}

// References are paths from a root object of the file. The Linker names objects that come later in
// the text, so they can only be resolved once the whole hierarchy exists. "Outside" is kept out of
// the rig to give the copy test a reference that must not be remapped.
constexpr const char* Rig = R"([
  {"name": "Outside", "components": [{"type": "Recorder"}]},
  {"name": "Rig", "tag": "Player", "layer": "Elf",
   "transform": {"position": [1, 2, 3], "rotation": [0, 90, 0], "scale": 2},
   "components": [{"type": "Linker",
                   "_target": {"ref": "Rig/Arm/Hand"}, "_node": {"ref": "Rig/Arm"},
                   "_recorder": {"ref": "Rig/Arm/Hand"}, "_list": [{"ref": "Rig"}, {"ref": "Outside"}],
                   "_speed": 4, "_count": 7, "_flag": true, "_text": "snow", "_offset": [0, 1, 0],
                   "_tint": "#ff8000", "_mask": ["Elf", "Reindeer"], "_turn": [0, 0, 45]}],
   "children": [{"name": "Arm", "transform": {"position": [0, 1, 0]},
                 "children": [{"name": "Hand", "components": [{"type": "Recorder"}]}]}]}
])";

TEST(SceneFiles, FieldsOfEveryKindLoad) {
    Harness h(Bare());
    h.LoadSnippet(Rig);
    auto& l = h.Get<Linker>("Rig");
    EXPECT_EQ(l._target, &h.Get("Rig/Arm/Hand"));
    EXPECT_EQ(l._node, &h.Get("Rig/Arm").GetTransform());
    // The same path as for _target, yet a different result: the type of the field decides whether
    // a reference gives the object, its transform or a component on it.
    EXPECT_EQ(l._recorder, &h.Get<Recorder>("Rig/Arm/Hand"));
    // An ASSERT, because the next line indexes the list.
    ASSERT_EQ(l._list.size(), 2u);
    EXPECT_EQ(l._list[1], &h.Get("Outside"));
    EXPECT_FLOAT_EQ(l._speed, 4);
    EXPECT_EQ(l._count, 7);
    EXPECT_TRUE(l._flag);
    EXPECT_EQ(l._text, "snow");
    // Hex 80 is 128, hence 128 / 255 for green. Six digits carry no alpha, which then is 1.
    EXPECT_EQ(l._tint, engine::Color(1, 128 / 255.0f, 0, 1));
    // Each layer name in the list becomes the bit at that layer's index, and the bits are joined.
    EXPECT_EQ(l._mask.value, (1u << engine::Layers::NameToLayer("Elf")) | (1u << engine::Layers::NameToLayer("Reindeer")));
    // The angles are turned into a rotation and back here, so the tolerance is wider than for
    // plain positions.
    EXPECT_NEAR(engine::math::EulerAngles(l._turn).z, 45, 1e-3);
    EXPECT_EQ(h.Get("Rig").Layer(), engine::Layers::NameToLayer("Elf"));
    // World pose of a child: parent at (1,2,3), turned 90 degrees about y, scale 2.
    engine::Vector3 arm = h.Get("Rig/Arm").GetTransform().Position();
    EXPECT_NEAR(arm.x, 1, 1e-5);
    EXPECT_NEAR(arm.y, 4, 1e-5);
    EXPECT_NEAR(arm.z, 3, 1e-5);
    EXPECT_NEAR(h.Get("Rig").GetTransform().Forward().x, 1, 1e-5) << "+90 about y turns +z toward +x";
}

TEST(SceneFiles, CopiesRemapInternalReferencesAndKeepOutsideOnes) {
    Harness h(Bare());
    h.LoadSnippet(Rig);
    engine::SceneObject& copy = engine::Objects::Instantiate(h.Get("Rig"));
    auto& l = *copy.GetComponent<Linker>();
    // Looked up from the copy's own transform, with a path that leaves out the root's name.
    engine::SceneObject* copyHand = &copy.GetTransform().Find("Arm/Hand")->Object();
    EXPECT_NE(copyHand, &h.Get("Rig/Arm/Hand"));
    EXPECT_EQ(l._target, copyHand);
    EXPECT_EQ(l._node, copy.GetTransform().Find("Arm"));
    EXPECT_EQ(l._recorder, copyHand->GetComponent<Recorder>());
    // The list held a reference to the rig itself, so in the copy it must point to the copied
    // root.
    EXPECT_EQ(l._list[0], &copy);
    EXPECT_EQ(l._list[1], &h.Get("Outside")) << "a reference outside the copied hierarchy stays";
    EXPECT_EQ(l._text, "snow");
    EXPECT_EQ(copy.Tag(), "Player");
    EXPECT_NE(copy.InstanceId(), h.Get("Rig").InstanceId());
    // The copy stands where the original stands, not at the origin.
    EXPECT_NEAR(glm::length(copy.GetTransform().Position() - engine::Vector3(1, 2, 3)), 0, 1e-5);
}

TEST(SceneFiles, TemplatesNeverRunAndCopyIntoTheScene) {
    TempAssets assets;
    // A template file holds one object rather than a list, and is loaded by its path below the
    // templates folder without the extension. The Linker refers to the template's own child, which
    // is what the copy has to remap.
    assets.Write("templates/test/ball.json", R"({"name": "Ball", "tag": "SnowBall",
        "transform": {"position": [0, 5, 0]},
        "components": [{"type": "Recorder", "_label": "template"}, {"type": "Linker", "_target": {"ref": "Ball/Core"}}],
        "children": [{"name": "Core"}]})");
    assets.Write("templates/test/thrower.json", R"({"name": "Thrower",
        "components": [{"type": "Linker", "_recorder": {"template": "test/ball"}}]})");
    // The journal is shared by the tests of this program, so entries left by an earlier one must
    // go before this one can expect it to be empty.
    runtime_tests::Journal().clear();
    Harness h(Bare(assets.Path()));
    // Loaded first on purpose: its reference brings in the ball template, and asking for the ball
    // afterwards must give that same object, not a second one.
    engine::SceneObject& thrower = engine::Objects::LoadTemplate("test/thrower");
    engine::SceneObject& ball = engine::Objects::LoadTemplate("test/ball");
    EXPECT_TRUE(ball.IsTemplate());
    EXPECT_EQ(thrower.GetComponent<Linker>()->_recorder, ball.GetComponent<Recorder>());
    h.Step(3);
    EXPECT_TRUE(runtime_tests::Journal().empty()) << "templates never run";
    EXPECT_EQ(engine::Objects::Find("Ball"), nullptr) << "templates are not scene objects";

    // Copying a component copies its whole object, children included, and returns the matching
    // component of the copy.
    Recorder& copy = engine::Objects::Instantiate(*ball.GetComponent<Recorder>());
    EXPECT_FALSE(copy.Object().IsTemplate());
    EXPECT_EQ(copy._label, "template");
    // The target is the Core of this copy, not the one in the template.
    EXPECT_EQ(copy.Object().GetComponent<Linker>()->_target, &copy.Object().GetTransform().Find("Core")->Object());
    EXPECT_NEAR(copy.GetTransform().Position().y, 5, 1e-6) << "at the template's stored position";
    EXPECT_EQ(&engine::Objects::LoadTemplate("test/ball"), &ball) << "loaded once";
}

// One broken file and the error it must give. The name becomes part of the test's name, so it may
// hold only letters, digits and underscores, and no two rows may share one.
struct BrokenCase {
    const char* name;
    const char* file;
    const char* expected;  // the whole first line of the error
};

class BrokenFiles : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenFiles, FailWholeWithFileAndPointer) {
    const BrokenCase& c = GetParam();
    Harness h(Bare());
    // A good scene goes in first, so that the failed load has something it could damage.
    h.LoadSnippet(R"([{"name": "Before"}])", "scenes/before.json");
    try {
        h.LoadSnippet(c.file, "scenes/broken.json");
        // FAIL returns from the test, so a file that loads after all does not reach the checks
        // below.
        FAIL() << "loaded a broken file";
    } catch (const engine::AssetError& e) {
        std::string first = e.what();
        // If the message is a single line, find gives npos and substr keeps all of it.
        first = first.substr(0, first.find('\n'));
        EXPECT_EQ(first, c.expected);
    }
    EXPECT_NE(h.Find("Before"), nullptr) << "the scene that was there is untouched";
    // Every row names an object "Half", so a partly built scene would show here. The count below
    // also catches remains under another name, such as the "B" of UnknownType.
    EXPECT_EQ(h.Find("Half"), nullptr) << "nothing of the broken file is left";
    EXPECT_EQ(h.Scene().Objects().size(), 1u);
}

// Pointers count from zero and start at /objects even when the file is a bare list: the second
// object of UnknownType is /objects/1. Text that does not parse has no place in a tree and is
// reported at the root. A required field that is missing has no key to point to, so the pointer
// stops at its component.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenFiles,
    ::testing::Values(
        BrokenCase{"NotJson", R"({"objects": [ {"name": "Half",, }]})",
                   "scenes/broken.json: /: invalid JSON: parse error at line 1, column 31: syntax error while parsing object key - unexpected ','; expected string literal"},
        BrokenCase{"NumberOverflow", R"({"objects": [{"name": "Half", "transform": {"scale": 6e66666}}]})",
                   "scenes/broken.json: /: invalid JSON: number overflow parsing '6e66666'"},
        BrokenCase{"UnknownType", R"([{"name": "Half"}, {"name": "B", "components": [{"type": "Nope"}]}])",
                   "scenes/broken.json: /objects/1/components/0/type: unknown component type \"Nope\""},
        BrokenCase{"UnknownField", R"([{"name": "Half", "components": [{"type": "Linker", "_speeed": 1}]}])",
                   "scenes/broken.json: /objects/0/components/0/_speeed: unknown field \"_speeed\" of Linker"},
        BrokenCase{"WrongType", R"([{"name": "Half", "components": [{"type": "Linker", "_count": "three"}]}])",
                   "scenes/broken.json: /objects/0/components/0/_count: expected an integer, got string"},
        BrokenCase{"WrongVector", R"([{"name": "Half", "components": [{"type": "Linker", "_offset": [1, 2]}]}])",
                   "scenes/broken.json: /objects/0/components/0/_offset: expected an array of 3 numbers"},
        BrokenCase{"MissingRequired", R"([{"name": "Half", "components": [{"type": "StrictLinker"}]}])",
                   "scenes/broken.json: /objects/0/components/0: required reference _needed of StrictLinker is not set"},
        BrokenCase{"BadRef", R"([{"name": "Half", "components": [{"type": "Linker", "_target": {"ref": "Half/Nobody"}}]}])",
                   "scenes/broken.json: /objects/0/components/0/_target/ref: no object at \"Half/Nobody\" in this file"},
        BrokenCase{"RefWithoutComponent", R"([{"name": "Half", "components": [{"type": "Linker", "_recorder": {"ref": "Half"}}]}])",
                   "scenes/broken.json: /objects/0/components/0/_recorder: no Recorder on \"Half\""},
        BrokenCase{"UnknownLayer", R"([{"name": "Half", "layer": "Lava"}])",
                   "scenes/broken.json: /objects/0/layer: unknown layer"},
        BrokenCase{"UnknownMaskLayer", R"([{"name": "Half", "components": [{"type": "Linker", "_mask": ["Lava"]}]}])",
                   "scenes/broken.json: /objects/0/components/0/_mask/0: unknown layer \"Lava\""},
        BrokenCase{"UnknownTag", R"([{"name": "Half", "tag": "Grinch"}])",
                   "scenes/broken.json: /objects/0/tag: unknown tag \"Grinch\" (add it to project.json tags)"},
        BrokenCase{"MissingTemplate", R"([{"name": "Half", "children": [{"template": "no/such"}]}])",
                   "scenes/broken.json: /objects/0/children/0/template: templates/no/such.json: cannot be read"},
        BrokenCase{"UnknownKey", R"([{"name": "Half", "colour": "red"}])",
                   "scenes/broken.json: /objects/0/colour: unknown key \"colour\""}),
    [](const auto& info) { return std::string(info.param.name); });

// Reading goes on after the first problem, so an author sees all of them at once. The two faults
// sit in different objects and are of different kinds, and their order in the message is left
// open.
TEST(SceneFiles, EveryProblemOfAFileIsReported) {
    Harness h(Bare());
    try {
        h.LoadSnippet(R"([{"name": "A", "layer": "Lava"}, {"name": "B", "components": [{"type": "Nope"}]}])", "x.json");
        FAIL();
    } catch (const engine::AssetError& e) {
        std::string what = e.what();
        EXPECT_NE(what.find("x.json: /objects/0/layer"), std::string::npos);
        EXPECT_NE(what.find("x.json: /objects/1/components/0/type"), std::string::npos);
    }
}

}  // namespace

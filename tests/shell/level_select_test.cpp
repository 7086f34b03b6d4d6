// Level select: a press turns into a ray from the camera onto the layer "LevelSelect"; unlocked
// levels load their scene, locked ones, triggers, other layers and anything beyond 1000 units do
// nothing. The touch variant picks in every frame a finger rests; the mouse variant on a new click.
#include <string>

#include <gtest/gtest.h>

#include "engine/scene.h"
#include "tests/shell/shell_assets.h"

namespace {

using testing_support::Harness;
using testing_support::HarnessOptions;
using testing_support::TempAssets;

// The fixture writes a temporary project with scenes named "level" and "sled", so a started level
// shows up as a change of the active scene's name. Load puts a camera with one pick variant, plus
// objects made by LevelAt, into a scene called "menu"; the tests then press through the harness,
// step, and compare Scene(). LevelAt places its objects on the camera's axis, so a press at the
// centre of the screen aims at them all and only their depth, layer, trigger flag and lock decide
// the result.
constexpr float kCenterX = 640, kCenterY = 360;  // straight ahead of the camera (1280x720)

class LevelSelect : public ::testing::Test {
protected:
    void SetUp() override {
        // The project's files are written before the harness is made over that folder. The two
        // marker scenes need no content of their own, since only their names are checked.
        shell_tests::WriteProject(assets, {"menu", "level", "sled"});
        assets.Write("scenes/level.json", R"({"objects": [{"name": "LevelMarker"}]})");
        assets.Write("scenes/sled.json", R"({"objects": [{"name": "SledMarker"}]})");
        HarnessOptions o;
        o.assetsRoot = assets.Path();
        h = std::make_unique<Harness>(o);
    }
    // A camera at the origin looking along +z with one pick variant, and `extra` objects.
    void Load(const char* variant, const std::string& extra) {
        // The separating comma is added only when there are extra objects, because a trailing one
        // would break the JSON. The file name passed at the end is what makes Scene() return
        // "menu" again, even after an earlier row has started a level.
        h->LoadSnippet(std::string(R"([{"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera"}, {"type": ")") +
                           variant + R"("}]})" + (extra.empty() ? "" : ", " + extra) + "]",
                       "menu.json");
        h->Step();
    }
    // The box is 2 units on each side and centred on z, so its front face lies at z - 1: a level
    // at 10 is first met at 9.
    static std::string LevelAt(const char* name, float z, bool unlocked, const char* scene = "level",
                               const char* layer = "LevelSelect", bool trigger = false) {
        return std::string(R"({"name": ")") + name + R"(", "layer": ")" + layer + R"(", "transform": {"position": [0, 0, )" +
               std::to_string(z) + R"(]}, "components": [{"type": "BoxCollider", "_size": [2, 2, 2], "_isTrigger": )" +
               (trigger ? "true" : "false") + R"(}, {"type": "Level", "_unlocked": )" + (unlocked ? "true" : "false") +
               R"(, "_sceneToLoad": ")" + scene + R"("}]})";
    }
    std::string Scene() const { return engine::SceneManager::ActiveSceneName(); }

    // The assets are declared before the harness, so they are destroyed after it and the folder
    // outlasts the runtime that reads it.
    TempAssets assets;
    std::unique_ptr<Harness> h;
};

TEST_F(LevelSelect, TouchAFingerSlidingOntoAnUnlockedLevelStartsItInTheFrameItArrives) {
    Load("MobileInputSelectCamera", LevelAt("Fort", 10, true));
    h->TouchDown(0, 100, 100);  // empty sky
    // Several frames with the finger resting off the level show that the later start comes from
    // where the finger is, not from how long it is down.
    h->Step(3);
    EXPECT_EQ(Scene(), "menu");
    h->TouchMove(0, kCenterX, kCenterY);
    h->Step();
    EXPECT_EQ(Scene(), "level") << "a resting finger counts as a press in every frame";
}

TEST_F(LevelSelect, MouseHoldingTheButtonOntoALevelDoesNothingANewClickStartsIt) {
    Load("MouseInputSelectCamera", LevelAt("Fort", 10, true));
    h->MouseMove(100, 100);
    h->Runtime().GetInput().MouseDown(0, {100, 100});
    h->Step();
    h->MouseMove(kCenterX, kCenterY);  // dragged onto the level, still held
    h->Step(3);
    EXPECT_EQ(Scene(), "menu");
    h->Runtime().GetInput().MouseUp(0, {kCenterX, kCenterY});
    h->Step();
    EXPECT_EQ(Scene(), "menu") << "releasing is not a press";
    h->Click(kCenterX, kCenterY);
    h->Step();
    EXPECT_EQ(Scene(), "level");
}

TEST_F(LevelSelect, OnlyTheVariantInTheSceneReacts) {
    Load("MouseInputSelectCamera", LevelAt("Fort", 10, true));
    h->TouchDown(0, kCenterX, kCenterY);
    h->Step(3);
    EXPECT_EQ(Scene(), "menu") << "the mouse variant ignores touches";
    // The finger must be lifted before the second half. The touch variant picks in every frame a
    // finger rests, so one left on the centre would start the level without any click.
    h->TouchUp(0, kCenterX, kCenterY);
    h->Step();

    Load("MobileInputSelectCamera", LevelAt("Fort", 10, true));
    h->Click(kCenterX, kCenterY);
    h->Step(3);
    EXPECT_EQ(Scene(), "menu") << "the touch variant ignores clicks";
}

TEST_F(LevelSelect, ALockedLevelIgnoresEveryPress) {
    Load("MobileInputSelectCamera", LevelAt("Sled", 10, false, "sled"));
    for (int i = 0; i < 10; ++i) {
        h->Tap(kCenterX, kCenterY);
        h->Step(2);
    }
    h->TouchDown(0, kCenterX, kCenterY);
    h->Step(30);
    EXPECT_EQ(Scene(), "menu");
    // The scene's name changes only once a load has been carried out, so a load merely requested
    // is ruled out separately.
    EXPECT_FALSE(engine::SceneManager::IsLoadPending());
    // Its control does nothing either.
    h->Get("Sled").SendMessage("SelectLevel");
    h->Step();
    EXPECT_EQ(Scene(), "menu");
}

TEST_F(LevelSelect, WhatTheRaySeesAndWhatItPassesBy) {
    struct Row {
        const char* what;
        std::string objects;
        const char* expected;
    };
    // In the rows with two levels, the front one names "sled" and the one behind "level", so the
    // resulting scene tells which was hit. The distance rows keep the whole box clear of the
    // limit: at 998 it spans 997 to 999, at 1002 it begins at 1001.
    const Row rows[] = {
        {"near the limit", LevelAt("Fort", 998, true), "level"},
        {"beyond 1000 units", LevelAt("Fort", 1002, true), "menu"},
        {"a trigger on the layer in front is passed through",
         LevelAt("Zone", 5, true, "sled", "LevelSelect", true) + ", " + LevelAt("Fort", 10, true), "level"},
        {"a trigger level alone is never hit", LevelAt("Zone", 5, true, "level", "LevelSelect", true), "menu"},
        {"another layer in front does not block", LevelAt("Wall", 5, true, "sled", "Default") + ", " + LevelAt("Fort", 10, true),
         "level"},
        {"a locked level in front hides the one behind", LevelAt("Sled", 5, false, "sled") + ", " + LevelAt("Fort", 10, true),
         "menu"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row reloads the scene, since the row before may have left the menu.
        Load("MouseInputSelectCamera", r.objects);
        h->Click(kCenterX, kCenterY);
        h->Step(2);
        EXPECT_EQ(Scene(), r.expected);
    }
}

TEST_F(LevelSelect, APressOffTheLevelDoesNothing) {
    Load("MouseInputSelectCamera", LevelAt("Fort", 10, true));
    for (auto [x, y] : {std::pair{0.f, 0.f}, {1280.f, 720.f}, {kCenterX + 200, kCenterY}}) {
        h->Click(x, y);
        h->Step();
    }
    // One check after the loop is enough: a press that started the level would have left "level"
    // active, and nothing there leads back.
    EXPECT_EQ(Scene(), "menu");
}

}  // namespace

// The snowball fight's scoring UI as a small scene: camera, canvas with the running total, the
// clock and its signs, the combo text, the final-score panel, the advert wrapper and Santa's
// combo score; marker templates in a throw-away assets folder. Tests patch fields before loading.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/object_pool.h"
#include "core/ui_score_point.h"
#include "core/ui_score_total.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "fight/scoring/count_down_timer.h"
#include "fight/scoring/player_combo_score.h"
#include "tests/support/harness.h"
#include "tests/support/scene_json.h"

namespace scoring_tests {

using nlohmann::json;
using testing_support::Entry;
using testing_support::Object;

// Paths start at a root object of the scene and go down by child name, as in "Canvas/Final/Plus",
// so renaming a node in FightScene also means changing each path that leads through it.
inline json Ref(std::string_view path) { return {{"ref", std::string(path)}}; }

// Both anchors are the same point, so the rect keeps its 200 by 80 size however large the canvas
// is, and x and y are offsets from that point. RectAt(1, 1, -120, -60) lies 120 and 60 units
// inwards from the corner at (1, 1).
inline json RectAt(float ax, float ay, float x, float y) {
    return {{"type", "RectTransform"}, {"_anchorMin", {ax, ay}}, {"_anchorMax", {ax, ay}},
            {"_anchoredPosition", {x, y}}, {"_sizeDelta", {200, 80}}};
}
inline json Label(std::string_view text) { return {{"type", "Text"}, {"_text", std::string(text)}}; }

// Returned as a json value and not as text, so that a test can change fields through Entry or push
// back more root objects before Fight dumps and loads it. Ready starts active, while Go, TimesUp
// and Final start hidden.
inline json FightScene() {
    // The brace depth carries meaning: nlohmann reads a braced list as an object when every
    // element is a pair starting with a string, and as an array otherwise. So {{"type", "Canvas"}}
    // is one component, and one more pair of braces makes it a list of components.
    json canvas = {
        {"name", "Canvas"},
        {"components", {{{"type", "Canvas"}}}},
        {"children",
         {{{"name", "Total"},
           {"components", {RectAt(1, 1, -120, -60), Label("0"), {{"type", "UIScoreTotal"}}}}},
          {{"name", "Clock"},
           {"components",
            {RectAt(0, 1, 120, -60), Label("90"),
             {{"type", "CountDownTimer"},
              {"_countDownTimeText", Ref("Canvas/Clock")},
              {"_readyText", Ref("Canvas/Ready")},
              {"_goText", Ref("Canvas/Go")},
              {"_timesUpImage", Ref("Canvas/TimesUp")},
              {"_totalScore", Ref("Canvas/Total")},
              {"_finalScore", Ref("Canvas/Final")},
              {"_advert", Ref("Adverts")}}}}},
          {{"name", "Combo"}, {"components", {RectAt(0.5f, 1, 0, -60), Label("")}}},
          {{"name", "Ready"}, {"components", {RectAt(0.5f, 0.5f, 0, 0), Label("Ready?")}}},
          {{"name", "Go"}, {"active", false}, {"components", {RectAt(0.5f, 0.5f, 0, 0), Label("Go!")}}},
          {{"name", "TimesUp"}, {"active", false}, {"components", {RectAt(0.5f, 0.5f, 0, 0), Label("Time's up!")}}},
          {{"name", "Final"},
           {"active", false},
           {"components",
            {RectAt(0.5f, 0.5f, 0, 0),
             {{"type", "FinalScore"},
              {"_newHighScoreText", Ref("Canvas/Final/NewBest")},
              {"_scorePlus", Ref("Canvas/Final/Plus")},
              {"_scoreMinus", Ref("Canvas/Final/Minus")},
              {"_totalScore", Ref("Canvas/Total")},
              {"_menuOptions", Ref("Canvas/Final/Menu")}}}},
           {"children",
            {{{"name", "Plus"}, {"components", {RectAt(0.5f, 0.5f, 0, 0), Label("")}}},
             {{"name", "Minus"}, {"components", {RectAt(0.5f, 0.5f, 0, 0), Label("")}}},
             {{"name", "NewBest"}, {"active", false}},
             {{"name", "Menu"}, {"active", false}}}}}}}};
    return json::array(
        {{{"name", "Camera"}, {"tag", "MainCamera"}, {"components", {{{"type", "Camera"}}}}},
         canvas,
         {{"name", "Adverts"},
          {"components", {{{"type", "Advert"}, {"_enableAdverts", true}, {"_skipFirstAdvert", false}}}}},
         {{"name", "Santa"},
          {"components",
           {{{"type", "PlayerComboScore"},
             {"_countDownTimer", Ref("Canvas/Clock")},
             {"_totalScore", Ref("Canvas/Total")},
             {"_camera", Ref("Camera")},
             {"_canvas", Ref("Canvas")},
             {"_comboAchieved", Ref("Canvas/Combo")}}}}}});
}

// The kind is used twice, as the object's name and as the type of its third component, so it must
// be a registered component type. The text stays empty until a test sets a score on the marker.
inline std::string MarkerTemplate(std::string_view kind, float floatStep) {
    json t = {{"name", std::string(kind)},
              {"components",
               {{{"type", "RectTransform"}, {"_sizeDelta", {120, 60}}},
                {{"type", "Text"}, {"_text", ""}},
                {{"type", std::string(kind)}, {"_floatStep", floatStep}}}}};
    return t.dump();
}

// A harness on exact binary frames (1/64 s), so game times such as "2 s later" are exact.
struct Fight {
    // Declared before the harness because members are destroyed in reverse order: the harness goes
    // first, while the folder it reads from still exists.
    testing_support::TempAssets assets;
    // A pointer, because the harness can only be made in the constructor body, once the templates
    // are written.
    std::unique_ptr<testing_support::Harness> h;

    explicit Fight(json scene = FightScene(), float frameTime = 1.0f / 64,
                   const std::function<void(testing_support::TempAssets&)>& moreAssets = {}) {
        // The default is an empty function, and calling that would throw, hence the test. Extra
        // files are written before the fixed templates below.
        if (moreAssets) moreAssets(assets);
        assets.Write("templates/test/plus.json", MarkerTemplate("UIScorePointPlus", 0.5f));
        assets.Write("templates/test/minus.json", MarkerTemplate("UIScorePointMinus", 0.5f));
        assets.Write("templates/test/time.json", MarkerTemplate("UITimeGained", 0.5f));
        // A step of 1 covers the whole way in a single frame. The slow marker's 0.05 leaves 95% of
        // the gap after each frame, so it needs about 14 frames just to halve it.
        assets.Write("templates/test/fast.json", MarkerTemplate("UIScorePointPlus", 1));
        assets.Write("templates/test/slow.json", MarkerTemplate("UIScorePointPlus", 0.05f));
        testing_support::HarnessOptions o;
        o.assetsRoot = assets.Path();
        o.frameTime = frameTime;
        h = std::make_unique<testing_support::Harness>(o);
        // The pool is static and outlives a Fight, so copies left by an earlier test in the same
        // process must be dropped before this scene is loaded.
        game::ObjectPool::Clear();
        h->LoadSnippet(scene.dump());
        // One frame runs before a test gets the scene, so the components have started and game
        // time is already past zero.
        h->Step();
    }

    // Gives the template itself and not a copy: pass it to ObjectPool::Create to get a marker that
    // can fly. Asking for the base type works for each of the marker kinds.
    game::UIScorePoint* Template(std::string_view name) {
        return engine::Objects::LoadTemplate("test/" + std::string(name)).GetComponent<game::UIScorePoint>();
    }
    game::PlayerComboScore& Combo() { return h->Get<game::PlayerComboScore>("Santa"); }
    game::UIScoreTotal& Total() { return h->Get<game::UIScoreTotal>("Canvas/Total"); }
    game::CountDownTimer& Clock() { return h->Get<game::CountDownTimer>("Canvas/Clock"); }
    engine::ui::Text& Text(std::string_view path) { return h->Get<engine::ui::Text>(path); }
    // The pointers are not owned. A marker that lands is parked and handed out again later, so
    // fetch a new list after stepping instead of keeping an old one.
    std::vector<game::UIScorePoint*> Flying() {
        std::vector<game::UIScorePoint*> out;
        engine::Objects::FindObjectsOfType(out);
        return out;
    }
};

}  // namespace scoring_tests

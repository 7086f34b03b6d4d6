// The real menu scene: what a new player meets (first opening, best scores, the fort and the sled
// that start their scenes), every window shape showing both levels, the flying team in view, and the
// whole loop menu -> fight -> back -> menu -> quit, in process and through the executable.
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/first_open.h"
#include "core/save_prefs.h"
#include "engine/animation.h"
#include "engine/camera.h"
#include "engine/physics.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "shell/back_button.h"
#include "shell/game.h"
#include "shell/level.h"
#include "tests/support/harness.h"

namespace {

using engine::Vector3;
using testing_support::Harness;
using testing_support::HarnessOptions;

// Builds a harness for the given window size, loads the scene at index 0 at once and runs one
// frame, so that a test reads objects which have already had a step. The caller owns the harness
// and must keep it while using TapPoint or Flow, because both look things up through the engine's
// global state and not through a harness argument.
std::unique_ptr<Harness> Menu(int width = 1280, int height = 720) {
    HarnessOptions o;
    o.screenWidth = width;
    o.screenHeight = height;
    auto h = std::make_unique<Harness>(o);
    h->Runtime().LoadSceneNow(0);
    h->Step();
    return h;
}

// Where a player taps a level object: the middle of its collider's box, on screen.
engine::Vector2 TapPoint(const char* level) {
    // The result of Find is dereferenced unchecked, so the named level must exist in the active
    // scene; call this in the menu, not after the click has left it.
    auto& object = *engine::Objects::Find(level);
    Vector3 centre = object.GetTransform().Position() + Vector3(0, 1.1f, 0);
    // The depth of the projection is dropped: a click needs x and y alone, in the pixels of the
    // harness's own window size.
    Vector3 p = engine::Camera::Main()->WorldToScreenPoint(centre);
    return {p.x, p.y};
}

// Looks the animator up afresh on every call. The loop test changes scenes between calls, so a
// reference kept from one scene must not be used in the next. The object tagged GameTag and its
// animator must both exist, as neither is checked for null.
engine::Animator& Flow() {
    return *engine::Objects::FindWithTag("GameTag")->GetComponent<engine::Animator>();
}

TEST(MenuScene, ANewPlayerSeesTheFirstOpeningBothBestScoresAndTwoLevels) {
    auto h = Menu();
    EXPECT_EQ(engine::SceneManager::ActiveSceneIndex(), 0);
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "menu");
    EXPECT_TRUE(Flow().GetCurrentAnimatorStateInfo().IsName("FirstOpen"));
    EXPECT_EQ(h->Get<engine::ui::Text>("Menu UI/Scores/FightBest").GetText(), "0");
    EXPECT_EQ(h->Get<engine::ui::Text>("Menu UI/Scores/SledBest").GetText(), "0");
    int layer = engine::Layers::NameToLayer("LevelSelect");
    // The first entry spells out std::tuple because the element type is deduced from it; the
    // braced entry after it is then converted to that type.
    for (auto [name, scene, unlocked] : {std::tuple{"Level Snowfight", "snowfight", true}, {"Level Sled", "sled", true}}) {
        auto& object = h->Get(name);
        EXPECT_EQ(object.Layer(), layer) << name;
        EXPECT_NE(object.GetComponent<engine::Collider>(), nullptr) << name;
        EXPECT_EQ(h->Get<game::Level>(name).SceneToLoad(), scene);
        EXPECT_EQ(h->Get<game::Level>(name).Unlocked(), unlocked);
        // This projects the object's own position, without the 1.1 that TapPoint adds. The limits
        // are Menu's default size, and z must be positive because a point behind the camera can
        // also give x and y inside the window.
        Vector3 p = engine::Camera::Main()->WorldToScreenPoint(object.GetTransform().Position());
        EXPECT_TRUE(p.x > 0 && p.x < 1280 && p.y > 0 && p.y < 720 && p.z > 0) << name << " in view in landscape";
    }
    // The first-opening state above is read right after loading; the wipe and the arrows are read
    // after three seconds, when the opening has had time to finish.
    h->StepSeconds(3);
    EXPECT_FALSE(h->Get("Game/Wipe").ActiveSelf()) << "the opening wipe has gone";
    EXPECT_FALSE(h->Get<engine::ui::Image>("Menu UI/Arrow Sled").Enabled());
    EXPECT_FALSE(h->Get<engine::ui::Image>("Menu UI/Arrow Snowfight").Enabled());
}

TEST(MenuScene, StoredBestScoresAreShown) {
    HarnessOptions o;
    auto h = std::make_unique<Harness>(o);
    // Menu() cannot be used here, as it would load the scene before the scores are stored. The
    // harness comes first, then the scores, then the scene that shows them.
    game::SavePrefs::SetSnowFightHighScore(4321);
    game::SavePrefs::SetSledHighScore(56);
    h->Runtime().LoadSceneNow(0);
    h->Step();
    EXPECT_EQ(h->Get<engine::ui::Text>("Menu UI/Scores/FightBest").GetText(), "4321");
    EXPECT_EQ(h->Get<engine::ui::Text>("Menu UI/Scores/SledBest").GetText(), "56");
}

TEST(MenuScene, ClickingALevelObjectStartsItsScene) {
    for (auto [level, scene] : {std::pair{"Level Snowfight", "snowfight"}, {"Level Sled", "sled"}}) {
        // A new harness for each level, since the click leaves the menu and the second level could
        // not be tapped from there.
        auto h = Menu();
        h->StepSeconds(3);
        // Waiting alone must not change the scene, so that the change seen below is the click's
        // doing.
        EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "menu");
        auto p = TapPoint(level);
        h->Click(p.x, p.y);
        h->Step();
        EXPECT_EQ(engine::SceneManager::ActiveSceneName(), scene) << level;
    }
}

TEST(MenuScene, EveryWindowShapeShowsBothLevelsSoNoArrowIsNeeded) {
    // The camera keeps the designed width of view in narrow windows; the arrows remain for
    // levels a camera leaves off screen (tests/shell/level_hotspot_test.cpp).
    for (auto [w, hgt] : {std::pair{720, 1280}, {1280, 720}, {2560, 1080}}) {
        // The shapes run from 720/1280 = 0.56 through 1.78 to 2560/1080 = 2.37 in width over
        // height. A menu laid out for the middle one alone could lose a level at the sides of the
        // narrowest.
        auto h = Menu(w, hgt);
        h->StepSeconds(3);
        for (const char* level : {"Level Sled", "Level Snowfight"}) {
            Vector3 p = engine::Camera::Main()->WorldToScreenPoint(h->Get(level).GetTransform().Position());
            EXPECT_TRUE(p.x > 0 && p.x < w && p.y > 0 && p.y < hgt && p.z > 0) << level << " in " << w << "x" << hgt;
        }
        EXPECT_FALSE(h->Get<engine::ui::Image>("Menu UI/Arrow Sled").Enabled());
        EXPECT_FALSE(h->Get<engine::ui::Image>("Menu UI/Arrow Snowfight").Enabled());
    }
}

TEST(MenuScene, TheFlyingTeamLoopsOverTheSkyAndStaysInView) {
    for (auto [w, hgt] : {std::pair{1280, 720}, {720, 1280}}) {
        auto h = Menu(w, hgt);
        auto* camera = engine::Camera::Main();
        Vector3 start = h->Get("Flying Leader").GetTransform().Position();
        float farthest = 0;
        // Each of the 120 rounds adds four samples, 480 in all, so the limit on covered samples
        // below is 48: 47 hidden samples pass and 48 fail. No sample at all may fall off screen.
        int outside = 0, covered = 0, samples = 0;
        // The menu's cards and controls that would hide the team.
        std::vector<engine::ui::Rect> cards;
        // The rectangles are read once, before the flight, so the count holds for cards that keep
        // their place during the 30 seconds.
        for (const char* card : {"Menu UI/Title", "Menu UI/Scores", "Menu UI/Hint", "Menu UI/Privacy", "Menu UI/AdFree",
                                 "Menu UI/Quit", "Settings/Open", "Records/Daily", "Records/StatsButton"})
            cards.push_back(h->Get<engine::ui::RectTransform>(card).ScreenRect());
        for (int i = 0; i < 120; ++i) {  // 30 seconds, about two loops
            h->StepSeconds(0.25);
            for (const char* name : {"Flying Leader", "Flying Reindeer 3", "Flying Santa", "Flying Present 3"}) {
                Vector3 p = camera->WorldToScreenPoint(h->Get(name).GetTransform().Position());
                ++samples;
                // Written as the negation of "in view", so that a projection that is not a number
                // counts as outside too: its comparisons are all false.
                if (!(p.z > 0 && p.x > 0 && p.x < w && p.y > 0 && p.y < hgt)) ++outside;
                for (const engine::ui::Rect& r : cards)
                    if (r.Contains({p.x, p.y})) {
                        ++covered;
                        // Stops at the first card that holds the point, so a sample under two
                        // overlapping cards is counted once and covered can never exceed samples.
                        break;
                    }
            }
            // The largest distance is kept, not the last one, because a team that flies a loop may
            // be back near its start when the sampling ends.
            farthest = std::max(farthest, glm::length(h->Get("Flying Leader").GetTransform().Position() - start));
        }
        EXPECT_EQ(outside, 0) << w << "x" << hgt << ": " << outside << " of " << samples << " samples off screen";
        EXPECT_LT(covered, samples / 10) << w << "x" << hgt << ": " << covered << " of " << samples << " behind a card";
        EXPECT_GT(farthest, 10) << "it flies round, it does not hover";
        // Measured once, after the last sample, so it shows that Santa has not fallen behind over
        // the whole flight.
        Vector3 gap = h->Get("Flying Santa").GetTransform().Position() - h->Get("Flying Leader").GetTransform().Position();
        EXPECT_LT(glm::length(gap), 12) << "Santa keeps up with the team";
    }
}

TEST(MenuScene, TheWholeLoopInProcessMenuFightBackMenuQuit) {
    auto h = Menu();
    // Taken after the first menu has loaded; every later return to the menu must still show this
    // same value.
    auto firstFlags = game::FirstOpen::control;
    // Three trips, because an object kept across scenes and created again by each new menu would
    // pile up: the counts below would read 2 after the first return and grow from there.
    for (int trip = 0; trip < 3; ++trip) {
        SCOPED_TRACE(trip);
        h->StepSeconds(3);
        // Found again on every trip, since the level object and camera of the previous menu went
        // with that scene.
        auto fort = TapPoint("Level Snowfight");
        h->Click(fort.x, fort.y);
        h->Step();
        ASSERT_EQ(engine::SceneManager::ActiveSceneName(), "snowfight");
        // One more frame before the animator is read, so that the new scene's opening state is in
        // place.
        h->Step();
        EXPECT_TRUE(Flow().GetCurrentAnimatorStateInfo().IsName("Open"));
        h->StepSeconds(2);
        engine::Time::SetTimeScale(0);  // as the fight's game over leaves it
        h->PressKey(engine::Key::Escape);
        h->Step();
        // The back key must undo the frozen time itself: the scale belongs to the engine, not to
        // the scene, and a 0 would otherwise follow the player into the menu. It is checked again
        // there.
        EXPECT_EQ(engine::Time::TimeScale(), 1.0f);
        // Either the exit state is already playing or its flag is set and the transition is still
        // to come; accepting both keeps the test from depending on the exact frame.
        EXPECT_TRUE(Flow().GetCurrentAnimatorStateInfo().IsName("Exit") || Flow().GetBool("Exit"));
        ASSERT_TRUE(h->StepUntil([] { return engine::SceneManager::ActiveSceneName() == "menu"; }, 3));
        h->Step(2);
        // A return to the menu plays Open, whereas the first load in a launch by a new player
        // plays FirstOpen, as the first test shows.
        EXPECT_TRUE(Flow().GetCurrentAnimatorStateInfo().IsName("Open")) << "the ordinary opening";
        std::vector<game::BackButton*> backs;
        std::vector<game::FirstOpen*> flags;
        engine::Objects::FindObjectsOfType(backs, true);
        engine::Objects::FindObjectsOfType(flags, true);
        EXPECT_EQ(backs.size(), 1u);
        EXPECT_EQ(flags.size(), 1u);
        EXPECT_EQ(game::FirstOpen::control, firstFlags);
        EXPECT_EQ(engine::Time::TimeScale(), 1.0f);
    }
    // The same key that left the fight for the menu asks the runtime to quit when pressed in the
    // menu.
    h->PressKey(engine::Key::Escape);
    h->Step();
    EXPECT_TRUE(h->Runtime().QuitRequested());
}

// The executable, headless, driven by an input script: the same loop a player would take.
TEST(MenuScene, AnInputScriptDrivesTheWholeLoopThroughTheExecutable) {
    // The tap point is worked out in process, and the inner block destroys that harness before the
    // executable starts. The command below passes no window size, so the point fits as long as the
    // executable's screen matches Menu's default one.
    engine::Vector2 fort;
    {
        auto h = Menu();
        fort = TapPoint("Level Snowfight");
    }
    testing_support::TempDir dir;
    std::string click = "{\"t\": 3.0, \"type\": \"click\", \"x\": " + std::to_string(fort.x) + ", \"y\": " +
                        std::to_string(fort.y) + "}";
    // Each script is the one before plus one event: click at 3 s, Escape at 6 s, Escape at 9 s.
    // Every run is a new process that replays its script from the beginning.
    std::string back = click + ", {\"t\": 6.0, \"type\": \"key\", \"key\": \"escape\"}";
    std::string quit = back + ", {\"t\": 9.0, \"type\": \"key\", \"key\": \"escape\"}";
    // Writes the script, runs the executable and returns its exit code, leaving its output in out
    // for the failure message. All three runs share one data directory, so the later ones start
    // with whatever the earlier ones saved.
    auto run = [&](const std::string& name, const std::string& text, double seconds, std::string& out) {
        testing_support::WriteFile(dir.File(name + ".json"), text);
        std::string cmd = testing_support::SnowboundExecutable() + " --headless --seed 0 --data-dir " + dir.File("data") +
                          " --input " + dir.File(name + ".json") + " --dump " + dir.File(name + "-dump.json") +
                          " --seconds " + std::to_string(seconds);
        int code = testing_support::RunCommand(cmd, &out);
        return code;
    };
    std::string out;
    // Stopped in the fight, before the back key.
    ASSERT_EQ(run("fight", "[" + click + "]", 5, out), 0) << out;
    // Five seconds lies between the click at 3 and the Escape at 6, so this dump catches the
    // fight.
    auto dump = nlohmann::json::parse(testing_support::ReadFile(dir.File("fight-dump.json")));
    EXPECT_EQ(dump["scene"]["name"], "snowfight");
    // Stopped back in the menu after the exit animation.
    ASSERT_EQ(run("back", "[" + back + "]", 8, out), 0) << out;
    dump = nlohmann::json::parse(testing_support::ReadFile(dir.File("back-dump.json")));
    EXPECT_EQ(dump["scene"]["name"], "menu");
    EXPECT_EQ(dump["time"]["scale"], 1.0);
    // The whole loop: Escape in the menu quits before the time is up.
    ASSERT_EQ(run("quit", "[" + quit + "]", 60, out), 0) << out;
    dump = nlohmann::json::parse(testing_support::ReadFile(dir.File("quit-dump.json")));
    EXPECT_EQ(dump["scene"]["name"], "menu");
    // The last Escape comes at 9 s, which leaves a second for quitting; a run that missed it would
    // go on to 60.
    EXPECT_LT(dump["time"]["real"].get<double>(), 10.0) << "quit by the back key, not by --seconds";
    int backs = 0, flags = 0;
    for (auto& o : dump["objects"]) {
        // An object without components is harmless here: on a json value that is not const, the
        // lookup adds a null, and looping over null does nothing.
        for (auto& c : o["components"]) {
            if (c["type"] == "BackButton") ++backs;
            if (c["type"] == "FirstOpen") ++flags;
        }
    }
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(flags, 1);
}

// A kept component that refers into a scene that goes: the rating prompt, made the launch's
// counting instance in the menu, names the menu's dialog. In the fight that dialog is gone and the
// field is cleared; back in the menu it names the new menu's dialog. The dump of each stop reads
// only live objects (it used to read the freed dialog and crash or write broken text).
TEST(MenuScene, AKeptPromptNeverNamesADialogThatHasGone) {
    engine::Vector2 fort;
    {
        auto h = Menu();
        fort = TapPoint("Level Snowfight");
    }
    testing_support::TempDir dir;
    const std::string assets = dir.File("assets");
    // The test edits the menu scene, so it works on a copy and hands that copy to the executable
    // with --assets; the source assets stay as they are.
    std::filesystem::copy(SNOWBOUND_SOURCE_ASSETS, assets, std::filesystem::copy_options::recursive);
    auto menu = nlohmann::json::parse(testing_support::ReadFile(assets + "/scenes/menu.json"));
    for (auto& o : menu["objects"]) {
        if (!o.contains("components")) continue;
        for (auto& c : o["components"])
            if (c["type"] == "RateMyApp") {
                c["_sledGame"] = true;
                c["_noGamesOpenedNeededToAsk"] = 1000;  // counts, does not ask
                // The doubled braces make a json object with the single key ref, the form in which
                // a scene names another object.
                c["_modal"] = {{"ref", "Rate Dialog"}};
            }
    }
    // The prompt's reference needs an object of that name in the menu. It starts inactive, so it
    // does not cover the fort that the script clicks.
    menu["objects"].push_back({{"name", "Rate Dialog"}, {"active", false}});
    testing_support::WriteFile(assets + "/scenes/menu.json", menu.dump(1));

    std::string click = "{\"t\": 3.0, \"type\": \"click\", \"x\": " + std::to_string(fort.x) + ", \"y\": " +
                        std::to_string(fort.y) + "}";
    // Unlike the test above, each run has a data directory of its own, named after the run; the
    // launch count read at the end therefore starts from nothing.
    auto run = [&](const std::string& name, const std::string& events, double seconds) {
        testing_support::WriteFile(dir.File(name + ".json"), "[" + events + "]");
        std::string out;
        std::string cmd = testing_support::SnowboundExecutable() + " --headless --seed 0 --assets " + assets + " --data-dir " +
                          dir.File("data-" + name) + " --input " + dir.File(name + ".json") + " --dump " +
                          dir.File(name + "-dump.json") + " --seconds " + std::to_string(seconds);
        // An EXPECT, because GoogleTest's ASSERT macros return without a value and cannot be used
        // in a lambda that returns the dump.
        EXPECT_EQ(testing_support::RunCommand(cmd, &out), 0) << out;
        return nlohmann::json::parse(testing_support::ReadFile(dir.File(name + "-dump.json")));
    };
    // Returns the _modal field of the RateMyApp component and adds the path of every dumped object
    // to live. It starts from the text "none" so that a dump with no prompt at all is not mistaken
    // for a prompt whose field was cleared to null.
    auto prompt = [](const nlohmann::json& dump, std::set<std::string>& live) {
        nlohmann::json modal = "none";
        for (auto& o : dump["objects"]) {
            live.insert(o["path"].get<std::string>());
            // The check is needed here, as the dump is const: looking up a missing key of a const
            // json object is undefined.
            if (o.contains("components"))
                for (auto& c : o["components"])
                    if (c["type"] == "RateMyApp") modal = c["fields"]["_modal"];
        }
        return modal;
    };
    std::set<std::string> live;
    auto fight = run("fight", click, 5);
    EXPECT_EQ(fight["scene"]["name"], "snowfight");
    EXPECT_TRUE(prompt(fight, live).is_null()) << "the menu's dialog went with the menu";
    // Shows that the prompt itself outlived the menu, so the null above is a cleared field on a
    // live component.
    EXPECT_EQ(fight["statics"]["RateMyApp"]["_instance"], "RateMyApp");

    // prompt only adds to the set, so without this the fight's paths would still count as live in
    // the menu.
    live.clear();
    auto back = run("back", click + ", {\"t\": 6.0, \"type\": \"key\", \"key\": \"escape\"}", 8);
    EXPECT_EQ(back["scene"]["name"], "menu");
    auto modal = prompt(back, live);
    // Stops the test on a null or an object, since get<std::string> below would throw on either.
    ASSERT_TRUE(modal.is_string()) << modal;
    EXPECT_EQ(modal, "Rate Dialog");
    EXPECT_TRUE(live.contains(modal.get<std::string>()));
    // The menu was loaded twice in this run, yet the launch counts once.
    EXPECT_EQ(back["settings"]["NumGamesOpened"], 1) << "one counted launch";
}

}  // namespace

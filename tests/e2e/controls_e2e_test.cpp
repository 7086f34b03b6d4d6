// The whole game played without a pointer, headless: one input script of keys (and the same of
// pad events) goes menu -> fight with throws that hit -> final panel -> play again -> back to the
// menu -> sled run (Space starts, the heading follows the side keys) -> game-over menu -> menu ->
// quit. The times are those of a run with --seed 1.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/dump_lookup.h"
#include "support/harness.h"

namespace {

using nlohmann::json;
using testing_support::ReadFile;
using testing_support::RunCommand;
using testing_support::SnowboundExecutable;
using testing_support::TempDir;
using testing_support::WriteFile;

using e2e::FindComponent;
using e2e::FindObject;

// What the player does, whatever the device: a press, or a direction held for a while.
enum class Do { Confirm, Back, Left, Right, HoldUp, HoldRight };
struct Step {
    double t;
    Do what;
    double seconds = 0;  // how long a hold lasts
};

std::vector<Step> Play() {
    std::vector<Step> steps = {
        {3, Do::Confirm},  // the fort has the focus at first: into the fight
        // The aim mark from the middle of the field to the far lane, a little right.
        {6, Do::HoldUp, 0.4},
        {7, Do::HoldRight, 0.4},
    };
    for (double t = 9; t < 76; t += 0.55) steps.push_back({t, Do::Confirm});
    std::vector<Step> rest = {
        {84, Do::Confirm},       // the final panel: play again
        {90, Do::Back},          // the second fight, left by the back key
        {95, Do::Right},         // the menu: the focus to the sled
        {96, Do::Confirm},       // into the sled run, whose title waits
        {101, Do::Confirm},      // the title fades; the ride starts heading right
        {102.0, Do::Right},      // already heading right: nothing
        {102.6, Do::Left},       // turns left
        {103.2, Do::Left},       // already left: nothing
        {103.8, Do::Right},      // turns right
        {114, Do::Right},        // the game-over menu (after the continue offer ran out): Main menu
        {115, Do::Confirm},
        {119, Do::Back},         // the menu is the start scene: the back key quits
    };
    steps.insert(steps.end(), rest.begin(), rest.end());
    return steps;
}

json Event(double t, const char* type) { return {{"t", t}, {"type", type}}; }

std::string KeyScript() {
    json script = json::array();
    auto key = [&](double t, const char* type, const char* name) {
        json e = Event(t, type);
        e["key"] = name;
        script.push_back(e);
    };
    for (const Step& s : Play()) {
        switch (s.what) {
            case Do::Confirm: key(s.t, "key", "space"); break;
            case Do::Back: key(s.t, "key", "escape"); break;
            case Do::Left: key(s.t, "key", "left"); break;
            case Do::Right: key(s.t, "key", "right"); break;
            case Do::HoldUp:
                key(s.t, "key-down", "up");
                key(s.t + s.seconds, "key-up", "up");
                break;
            case Do::HoldRight:
                key(s.t, "key-down", "d");  // WASD beside the arrows
                key(s.t + s.seconds, "key-up", "d");
                break;
        }
    }
    return script.dump();
}

std::string PadScript() {
    json script = json::array();
    script.push_back(Event(0.5, "pad-added"));
    auto button = [&](double t, const char* name) {
        json e = Event(t, "pad-button");
        e["button"] = name;
        script.push_back(e);
    };
    auto axis = [&](double t, const char* name, double value) {
        json e = Event(t, "pad-axis");
        e["axis"] = name;
        e["value"] = value;
        script.push_back(e);
    };
    for (const Step& s : Play()) {
        switch (s.what) {
            case Do::Confirm: button(s.t, "a"); break;
            case Do::Back: button(s.t, "b"); break;
            case Do::Left: button(s.t, "dpleft"); break;
            case Do::Right: button(s.t, "dpright"); break;
            case Do::HoldUp:  // SDL's y grows downward
                axis(s.t, "lefty", -1);
                axis(s.t + s.seconds, "lefty", 0);
                break;
            case Do::HoldRight:
                axis(s.t, "leftx", 1);
                axis(s.t + s.seconds, "leftx", 0);
                break;
        }
    }
    return script.dump();
}

bool Shown(const json& dump, const std::string& path) {
    const json* o = FindObject(dump, path);
    return o && (*o)["activeInHierarchy"].get<bool>();
}

// Which way the rider heads across the screen: -1 right (toward -x, the camera looks down the
// slope), +1 left, 0 no rider.
int Heading(const json& dump) {
    const json* sled = FindObject(dump, "Sled");
    if (!sled) return 0;
    const json& q = (*sled)["rotation"];
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    const double forwardX = 2 * (x * z + w * y);
    return forwardX < 0 ? -1 : 1;
}

class PlayedWithout : public testing::TestWithParam<const char*> {};

TEST_P(PlayedWithout, APointerTheWholeLoopFromMenuToQuit) {
    TempDir dir;
    const bool keys = std::string(GetParam()) == "keys";
    WriteFile(dir.File("play.json"), keys ? KeyScript() : PadScript());
    auto run = [&](double seconds) {
        const std::string name = "at" + std::to_string(static_cast<int>(seconds * 10)) + ".json";
        TempDir data;
        std::string cmd = SnowboundExecutable() + " --headless --seed 1 --data-dir " + data.Path() + " --input " +
                          dir.File("play.json") + " --seconds " + std::to_string(seconds) + " --dump " +
                          dir.File(name);
        std::string output;
        EXPECT_EQ(RunCommand(cmd, &output), 0) << cmd << "\n" << output;
        return json::parse(ReadFile(dir.File(name)));
    };

    json final = run(83.5);
    ASSERT_EQ(final["scene"]["name"], "snowfight");
    EXPECT_TRUE(Shown(final, "UI/FinalScore/Menu"));
    const json* total = FindObject(final, "UI/ScorePanel/Score");
    ASSERT_NE(total, nullptr);
    const int score = (*FindComponent(*total, "UIScoreTotal"))["fields"]["_totalScore"].get<int>();
    EXPECT_GE(score, 10) << "throws at the aim mark hit";

    json again = run(88);
    EXPECT_EQ(again["scene"]["name"], "snowfight");
    EXPECT_FALSE(Shown(again, "UI/FinalScore")) << "play again started a new fight";
    EXPECT_EQ(again["settings"]["SnowFightHighScore"], score);

    json sled = run(97.5);
    EXPECT_EQ(sled["scene"]["name"], "sled") << "the menu's focus went to the sled";
    EXPECT_TRUE(Shown(sled, "UI/Title"));

    // The heading after each side key settles (the rider eases into it).
    const struct {
        double at;
        int heading;
    } headings[] = {{102.5, -1}, {103.1, 1}, {103.7, 1}, {104.3, -1}};
    for (const auto& h : headings) {
        SCOPED_TRACE(h.at);
        EXPECT_EQ(Heading(run(h.at)), h.heading);
    }

    json over = run(113.5);
    EXPECT_TRUE(Shown(over, "UI/GameOver/Panel"));

    json done = run(200);
    EXPECT_EQ(done["scene"]["name"], "menu");
    EXPECT_LT(done["time"]["real"].get<double>(), 125.0) << "quit by the back key, not by --seconds";
    EXPECT_GE(done["settings"]["SledHighScore"].get<int>(), 1);
}

INSTANTIATE_TEST_SUITE_P(Devices, PlayedWithout, testing::Values("keys", "pads"));

}  // namespace

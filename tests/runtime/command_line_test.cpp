// The executable end to end: usage errors, broken files, dumps and determinism.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/harness.h"

using namespace testing_support;
using json = nlohmann::json;

namespace {

// The tests append their options to this text, each with a blank in front. RunCommand then returns
// the exit code and puts the output into its second argument.
std::string Exe() { return SnowboundExecutable(); }

// Counts newline characters, so a message that is not ended by one gives 0. A result of 1 thus
// also proves that the line is finished.
int LineCount(const std::string& s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

TEST(CommandLine, UsageErrorsExitTwoWithOneLine) {
    std::string out;
    // Help that was asked for is no mistake, so it exits with 0 where the cases below exit with 2.
    EXPECT_EQ(RunCommand(Exe() + " --help", &out), 0);
    EXPECT_NE(out.find("--headless"), std::string::npos);

    struct Case {
        std::string args;
        std::string says;
    };
    TempDir dir;
    // This is valid JSON, but the tap has no y. The fault lies in the event, so the message names
    // it as /0, the first entry of the array.
    WriteFile(dir.File("bad.json"), R"([{"t": 1, "type": "tap", "x": 5}])");
    WriteFile(dir.File("notjson.json"), "[{");
    WriteFile(dir.File("badkey.json"), R"([{"t": 0.5, "type": "key", "key": "hyper"}])");
    for (const Case& c : std::vector<Case>{
             {"--bogus", "unknown option --bogus"},
             {"--seconds", "--seconds needs a value"},
             {"--seconds soon", "expected seconds"},
             {"--window 12", "expected WxH"},
             {"--input " + dir.File("bad.json"), "/0: expected pixel coordinates"},
             {"--input " + dir.File("notjson.json"), "not valid JSON"},
             {"--input " + dir.File("badkey.json"), "/0/key: expected a key name"},
             {"--input " + dir.File("missing.json"), "cannot read"},
             // The --name=value forms (the page's query options) take the same checks.
             {"--seconds=soon", "expected seconds"},
             {"--window=12", "expected WxH"},
             {"--autoplay=yes", "--autoplay takes no value"},
             {"--bogus=1", "unknown option --bogus"},
         }) {
        // With --headless in front, a case that slipped through its check would run without
        // opening a window.
        EXPECT_EQ(RunCommand(Exe() + " --headless " + c.args, &out), 2) << c.args;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << " said: " << out;
        // The whole output has to be that one line; a usage text printed after the error would
        // fail here.
        EXPECT_EQ(LineCount(out), 1) << out;
    }
}

// --name=value is --name value; a switch is on with =1 (or =, nothing) and left off with =0.
TEST(CommandLine, AttachedValuesMeanTheSameAsSeparateOnes) {
    TempDir dir;
    // Runs the program with a data folder and a dump file named after the run, and returns two
    // facts that show whether the options arrived: the scene's name and the number of frames.
    auto dumpOf = [&](const std::string& args, const std::string& name) {
        std::filesystem::create_directories(dir.File(name + "-data"));
        std::string out;
        EXPECT_EQ(RunCommand(Exe() + " --headless --data-dir " + dir.File(name + "-data") + " --dump " +
                                 dir.File(name + ".json") + " " + args, &out), 0) << args << ": " << out;
        json d = json::parse(ReadFile(dir.File(name + ".json")));
        return std::make_pair(d["scene"]["name"].get<std::string>(), d["time"]["frames"].get<int>());
    };
    const auto separate = dumpOf("--scene sled --seconds 0.5 --frame-time 0.05", "separate");
    // 0.5 seconds at 0.05 a frame make 10 frames. At the default of 60 frames a second it would be
    // 30, so the 10 shows that --frame-time was read too.
    EXPECT_EQ(separate, std::make_pair(std::string("sled"), 10));
    EXPECT_EQ(dumpOf("--scene=sled --seconds=0.5 --frame-time=0.05", "attached"), separate);
    // The bot plays only when its switch is on: its record is in the dump then.
    std::string out;
    for (const auto& [flag, plays] : std::vector<std::pair<std::string, bool>>{
             {"--autoplay=1", true}, {"--autoplay=", true}, {"--autoplay=0", false}}) {
        // The three runs write to the same dump file, so a failed run has to stop the test here:
        // the parse below would otherwise read the dump of the run before.
        ASSERT_EQ(RunCommand(Exe() + " --headless --scene snowfight --seconds 0.2 --data-dir " + dir.File("bot") +
                                 " --dump " + dir.File("bot.json") + " " + flag, &out), 0) << out;
        EXPECT_EQ(json::parse(ReadFile(dir.File("bot.json"))).contains("autoplay"), plays) << flag;
    }
}

TEST(CommandLine, BrokenSceneIsOneLineAndExitsNonZero) {
    TempAssets assets;
    assets.Write("scenes/broken.json", R"({"objects": [{"name": "A", "components": [{"type": "NoSuchThing"}]}]})");
    std::string out;
    int rc = RunCommand(Exe() + " --headless --assets " + assets.Path() + " --scene broken --seconds 1", &out);
    // Content that cannot be loaded exits with 1, apart from the 2 of a wrong command line.
    EXPECT_EQ(rc, 1);
    // Compared as a whole with its newline, so nothing else may be printed before or after the
    // message.
    EXPECT_EQ(out, "snowbound: scenes/broken.json: /objects/0/components/0/type: unknown component type \"NoSuchThing\"\n");

    // The check finds the scene without being given its name. Its message is searched for, not
    // compared whole, so the output may hold other lines.
    rc = RunCommand(Exe() + " --check-assets --assets " + assets.Path(), &out);
    EXPECT_EQ(rc, 1);
    EXPECT_NE(out.find("scenes/broken.json: /objects/0/components/0/type"), std::string::npos) << out;
}

TEST(CommandLine, BuiltInAssetsCheckClean) {
    std::string out;
    // Without --assets the check goes through the program's own assets. The output is shown on
    // failure, as it names the faulty file and place.
    EXPECT_EQ(RunCommand(Exe() + " --check-assets", &out), 0) << out;
}

TEST(CommandLine, WithoutASeedEachLaunchRidesAnotherTrackAndTheDumpNamesTheSeedThatReplaysIt) {
    TempDir dir;
    struct Launch {
        std::uint64_t seed;
        std::string trees;  // where the first obstacles of the track stand
        std::string output;
    };
    // The seed parameter is the whole option text, empty for an ordinary launch, so the replay
    // runs the same command apart from the seed and the names of its files.
    auto launch = [&](const std::string& seed, const std::string& name) {
        Launch l;
        EXPECT_EQ(RunCommand(Exe() + " --headless --scene sled --seconds 1 --log-level debug " + seed + " --data-dir " +
                                 dir.File("data-" + name) + " --dump " + dir.File(name + ".json"),
                             &l.output),
                  0)
            << l.output;
        json d = json::parse(ReadFile(dir.File(name + ".json")));
        // The dump names the seed in use whether or not one was given, which is what makes an
        // ordinary launch repeatable.
        l.seed = d["seed"].get<std::uint64_t>();
        // Joins the positions of the active PineSled objects, in the order of the dump, into one
        // text. Comparing two such texts compares the obstacles of two tracks at once.
        for (const json& o : d["objects"])
            if (o["activeInHierarchy"].get<bool>() && o["tag"] == "PineSled") l.trees += o["position"].dump();
        // Without this check the replay could pass on nothing, as two runs without obstacles are
        // equal as well.
        EXPECT_FALSE(l.trees.empty());
        return l;
    };
    const Launch first = launch("", "first"), second = launch("", "second");
    EXPECT_NE(first.seed, second.seed);
    EXPECT_NE(first.trees, second.trees) << "two ordinary launches start different tracks";
    EXPECT_NE(first.output.find("random seed: " + std::to_string(first.seed)), std::string::npos) << first.output;
    const Launch replay = launch("--seed " + std::to_string(first.seed), "replay");
    EXPECT_EQ(replay.seed, first.seed);
    EXPECT_EQ(replay.trees, first.trees) << "the seed in the dump replays the launch";
}

// On an X server without a window manager the menu's full-screen request is never granted: the
// window keeps its size, and the layout must follow that size, not the screen's.
TEST(CommandLine, WithoutAWindowManagerTheLayoutFollowsTheWindowsRealSize) {
    // The shell's command -v fails when xvfb-run is not installed, and the test is then skipped
    // instead of failing.
    if (RunCommand("command -v xvfb-run", nullptr) != 0) GTEST_SKIP() << "no xvfb-run";
    TempDir dir;
    std::string out;
    // A session bus address that leads nowhere: without one, D-Bus forks a launcher from inside
    // SDL's start-up, and under the sanitizer's allocator that child can hang.
    ASSERT_EQ(RunCommand("env -u SDL_VIDEODRIVER DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent xvfb-run -a -s '-screen 0 1280x800x24' " + Exe() +
                             " --scene menu --seed 0 --seconds 1 --data-dir " + dir.File("data") + " --dump " +
                             dir.File("d.json"),
                         &out),
              0)
        << out;
    json d = json::parse(ReadFile(dir.File("d.json")));
    // The dump's fullScreen holds what was asked for, not what was granted, so it is true although
    // the window keeps its size.
    EXPECT_TRUE(d["device"]["fullScreen"].get<bool>()) << "the menu asked for full screen";
    // The width cannot tell window and screen apart, as both are 1280 wide. The height can: 720
    // for the window against 800 for the screen.
    EXPECT_EQ(d["screen"]["width"], 1280);
    EXPECT_EQ(d["screen"]["height"], 720) << "the window's own height, not the screen's 800";
}

TEST(CommandLine, DumpDescribesTheRunAndIsDeterministic) {
    TempDir dir;
    WriteFile(dir.File("input.json"), R"([{"t": 0.5, "type": "tap", "x": 640, "y": 200},
                                          {"t": 1.0, "type": "click", "x": 100, "y": 100},
                                          {"t": 1.5, "type": "key", "key": "m"}])");
    // Each run gets a fresh data folder: the M key's mute is remembered in stored settings.
    std::string common = " --headless --scene sample --seed 7 --seconds 2 --input " + dir.File("input.json");
    std::filesystem::create_directories(dir.File("data-a"));
    std::filesystem::create_directories(dir.File("data-b"));
    std::string out;
    ASSERT_EQ(RunCommand(Exe() + common + " --data-dir " + dir.File("data-a") + " --dump " + dir.File("a.json"), &out), 0) << out;
    ASSERT_EQ(RunCommand(Exe() + common + " --data-dir " + dir.File("data-b") + " --dump " + dir.File("b.json"), &out), 0) << out;
    // The raw texts are compared, so even a different order of keys counts as a difference, which
    // parsed objects would not show.
    std::string a = ReadFile(dir.File("a.json")), b = ReadFile(dir.File("b.json"));
    EXPECT_EQ(a, b) << "same seed, same input, same frame time: identical dumps";

    auto j = nlohmann::json::parse(a);
    EXPECT_EQ(j["scene"]["name"], "sample");
    // No --frame-time is given, so the 2 seconds run at 60 frames each: 120.
    EXPECT_EQ(j["time"]["frames"], 120);
    // A small tolerance, because the game time is the sum of many steps of 1/60, a number that
    // floating point does not hold exactly.
    EXPECT_NEAR(j["time"]["game"].get<double>(), 2.0, 1e-6);
    EXPECT_EQ(j["time"]["scale"], 1.0);
    EXPECT_TRUE(j["settings"].is_object());
    EXPECT_EQ(j["settings"]["snowbound.audio.muted"], 1) << "the M key in the script muted, and it was stored";
    EXPECT_TRUE(j["statics"].is_object());
    // If the hand were missing from the dump, the expectations inside the loop would not run and
    // nothing would fail. The flag turns that into a failure.
    bool sawHand = false;
    for (auto& o : j["objects"]) {
        if (o["path"] == "Santa/Hand") {
            sawHand = true;
            EXPECT_EQ(o["name"], "Hand");
            EXPECT_TRUE(o["activeInHierarchy"].get<bool>());
            EXPECT_EQ(o["position"].size(), 3u);
            // Four numbers, because the rotation is dumped as a quaternion and not as three
            // angles.
            EXPECT_EQ(o["rotation"].size(), 4u);
            EXPECT_TRUE(o["components"].is_array());
        }
    }
    EXPECT_TRUE(sawHand);
}

// Headless sounds are only timed unless --mix-audio asks for the silent device: a whole game ends
// in the same state either way, down to which sounds are playing.
TEST(CommandLine, TimedAndMixedHeadlessAudioEndTheSameGame) {
    TempDir dir;
    std::string out;
    json dumps[2];
    // Run 0 mixes into the silent device and run 1 only times its sounds. Each has a data folder
    // of its own, so nothing stored by the first game can reach the second.
    for (int i = 0; i < 2; ++i) {
        const std::string data = dir.File("data" + std::to_string(i));
        std::filesystem::create_directories(data);
        const std::string file = dir.File("dump" + std::to_string(i) + ".json");
        ASSERT_EQ(RunCommand(Exe() + " --headless --scene snowfight --autoplay --seed 3 --seconds 40 --data-dir " + data +
                                 " --dump " + file + (i == 0 ? " --mix-audio" : ""), &out),
                  0)
            << out;
        dumps[i] = json::parse(ReadFile(file));
    }
    EXPECT_EQ(dumps[0]["audio"]["output"], "loopback");
    EXPECT_EQ(dumps[1]["audio"]["output"], "timed");
    // The name of the output is the one entry that has to differ, so it is taken out before the
    // dumps are compared.
    for (json& d : dumps) d["audio"].erase("output");
    EXPECT_EQ(dumps[0]["audio"], dumps[1]["audio"]);
    // Compared inside EXPECT_TRUE so that a failure does not print two whole dumps. The audio part
    // above is compared by itself, where a printed difference is of use.
    EXPECT_TRUE(dumps[0] == dumps[1]) << "the two games differ";
}

TEST(CommandLine, FrameStatsRecordEveryFrameAndSummariseByWindow) {
    TempDir dir;
    std::filesystem::create_directories(dir.File("data"));
    std::string out;
    ASSERT_EQ(RunCommand(Exe() + " --headless --scene snowfight --autoplay --seed 1 --seconds 12 --no-frame-limit" +
                             " --data-dir " + dir.File("data") + " --frame-stats " + dir.File("stats.json"), &out),
              0)
        << out;
    auto j = nlohmann::json::parse(ReadFile(dir.File("stats.json")));
    const auto& frames = j["frames"];
    // 12 seconds at 60 frames a second make 720 frames, so none may be missing from the record.
    ASSERT_EQ(frames.size(), 720u);
    // Lies below any game time, so the first frame passes the check for strictly growing time even
    // if it starts at 0.
    double lastGame = -1;
    long allocations = 0;
    for (const auto& f : frames) {
        for (const char* key : {"gameTime", "realTime", "workMs", "draws", "triangles", "bodies", "allocations"})
            ASSERT_TRUE(f.contains(key)) << key;
        EXPECT_GT(f["gameTime"].get<double>(), lastGame);
        lastGame = f["gameTime"].get<double>();
        EXPECT_GE(f["workMs"].get<double>(), 0.0);
        EXPECT_EQ(f["draws"], 0) << "headless draws nothing";
        // Summed over the run, because a single frame may well allocate nothing.
        allocations += f["allocations"].get<long>();
    }
    // The executable counts the C allocator itself: building the first frames allocates. Under a
    // sanitizer, which brings its own allocator, the stats say that nothing was counted.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SNOWBOUND_TEST_OWN_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// GCC announces its address sanitizer through __SANITIZE_ADDRESS__, Clang through __has_feature.
// The latter is asked in a nested #if, since a preprocessor that does not know it could not parse
// the call.
#define SNOWBOUND_TEST_OWN_ALLOCATOR 1
#endif
#ifdef SNOWBOUND_TEST_OWN_ALLOCATOR
    EXPECT_FALSE(j["summary"]["allocationsCountMalloc"].get<bool>());
    EXPECT_EQ(allocations, 0);
#else
    EXPECT_TRUE(j["summary"]["allocationsCountMalloc"].get<bool>());
    EXPECT_GT(allocations, 0);
#endif
    // Frame 300 is about 5 seconds into the run, well after the scene was built.
    EXPECT_GT(frames[300]["bodies"].get<int>(), 0) << "Santa, targets and balls have bodies";
    EXPECT_GT(j["summary"]["firstFrameMs"].get<double>(), 0.0);
    EXPECT_TRUE(j["summary"]["sceneChanges"].empty()) << "the first scene is no change";
    const auto& windows = j["summary"]["windows"];
    // A window spans 600 frames, 10 seconds here. The 720 frames give one full window, and the
    // remaining 120 form a shorter last one.
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0]["frames"], 600);
    EXPECT_EQ(windows[1]["frames"], 120);
    // The times depend on the machine, so the test holds them only to their order: median, then
    // the 99th percentile, then the maximum.
    for (const auto& w : windows) {
        EXPECT_LE(w["medianMs"].get<double>(), w["p99Ms"].get<double>());
        EXPECT_LE(w["p99Ms"].get<double>(), w["maxMs"].get<double>());
    }

    // A stats file that cannot be written is reported, but the run itself went well and still
    // exits with 0. Leaving out the file's name is a usage error and exits with 2.
    EXPECT_EQ(RunCommand(Exe() + " --headless --seconds 0.1 --frame-stats " + dir.File("no/such/dir/x.json"), &out), 0);
    EXPECT_NE(out.find("cannot be written"), std::string::npos) << out;
    EXPECT_EQ(RunCommand(Exe() + " --headless --frame-stats", &out), 2);
}

// The back key in the fight goes to the menu: one change, timed from the load's request to the end
// of the menu's first frame, a span that holds the build and that frame.
TEST(CommandLine, FrameStatsTimeASceneChangeFromItsRequestToTheNewScenesFirstFrame) {
    TempDir dir;
    std::filesystem::create_directories(dir.File("data"));
    // Escape comes after 1 of the 3 seconds, which leaves time to build the menu and finish its
    // first frame before the run ends.
    WriteFile(dir.File("input.json"), R"([{"t": 1.0, "type": "key", "key": "escape"}])");
    std::string out;
    ASSERT_EQ(RunCommand(Exe() + " --headless --scene snowfight --seed 0 --seconds 3 --data-dir " + dir.File("data") +
                             " --input " + dir.File("input.json") + " --frame-stats " + dir.File("stats.json"),
                         &out),
              0)
        << out;
    auto j = nlohmann::json::parse(ReadFile(dir.File("stats.json")));
    const auto& changes = j["summary"]["sceneChanges"];
    ASSERT_EQ(changes.size(), 1u) << changes.dump();
    const auto& c = changes[0];
    EXPECT_EQ(c["from"], "snowfight");
    EXPECT_EQ(c["to"], "menu");
    // The times nest: the gap holds the build and the first frame, and the total adds the wait
    // from the request to the start of the gap.
    const double build = c["buildMs"], first = c["firstFrameMs"], total = c["requestToFrameMs"], gap = c["gapMs"];
    EXPECT_GT(build, 0.0);
    EXPECT_GT(first, 0.0);
    // The factor leaves a thousandth of slack, so tiny differences between separately recorded
    // times do not fail the test.
    EXPECT_GE(gap, build + first * 0.999);
    EXPECT_GE(total, gap * 0.999) << "the request came before the old scene's last frame was done";
    // A wide bound of ten seconds, meant for a wrong unit or starting point and not for a slow
    // machine.
    EXPECT_LT(total, 10000.0);
}

}  // namespace

namespace {

// The UI demo as a player would try it: a button changes a text, another freezes time, and the
// panel still slides in because its animator runs on real time.
TEST(CommandLine, DemoButtonsChangeTextAndFreezeTimeWhileThePanelSlidesIn) {
    TempDir dir;
    // The order matters: the first click changes the text and the second one, at 1.0, stops the
    // game's clock, so both take effect in one run.
    WriteFile(dir.File("input.json"), R"([{"t": 0.5, "type": "click", "x": 160, "y": 545},
                                          {"t": 1.0, "type": "click", "x": 160, "y": 455}])");
    std::string out;
    ASSERT_EQ(RunCommand(Exe() + " --headless --scene demo_ui --seed 0 --seconds 3.2 --data-dir " + dir.Path() + " --input " +
                             dir.File("input.json") + " --dump " + dir.File("d.json"),
                         &out),
              0)
        << out;
    auto j = nlohmann::json::parse(ReadFile(dir.File("d.json")));
    EXPECT_EQ(j["time"]["scale"], 0.0);
    // Game time stands still from about 1.0 on, and 0.1 leaves room for a few frames until the
    // click takes hold. The run still ends after 3.2 seconds because --seconds does not wait for
    // the frozen clock.
    EXPECT_LT(j["time"]["game"].get<double>(), 1.1);
    // Both stay empty if their path is not in the dump, so a missing text or animator fails the
    // comparisons below.
    std::string message, panelState;
    for (auto& u : j["ui"])
        if (u["path"] == "Canvas/Message") message = u["text"];
    for (auto& a : j["animators"])
        if (a["path"] == "Canvas/Panel") panelState = a["layers"][0]["state"];
    EXPECT_EQ(message, "Ho ho ho!");
    EXPECT_EQ(panelState, "Shown");
}

}  // namespace

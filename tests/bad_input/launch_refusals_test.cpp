// The executable against bad settings, build orders, fonts, input scripts, option mixes, signals
// and displays: an error line and exit 1 (files) or 2 (usage), or a clean stop; never a crash.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/platform/settings_store.h"

#include "support/harness.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Never the user's own stored settings.
std::string Exe() {
    // Static, so all tests that call Exe() in one process share a single data folder, created on
    // the first call. The returned command has no trailing space; callers begin their options with
    // one.
    static TempDir data;
    return SnowboundExecutable() + " --data-dir " + data.Path();
}

// Parses the file anew on each call, so a caller can change its copy without affecting the next
// case.
nlohmann::json BuiltInProject() {
    return nlohmann::json::parse(ReadFile(std::string(SNOWBOUND_SOURCE_ASSETS) + "/project.json"));
}

// A full copy of the built-in assets, to break one thing in.
class AssetsCopy {
public:
    // Copies the content of the source folder into the temporary one, which already exists.
    // fs::copy throws on failure, so a test never goes on with a partial copy.
    AssetsCopy() { fs::copy(SNOWBOUND_SOURCE_ASSETS, _dir.Path(), fs::copy_options::recursive); }
    const std::string& Path() const { return _dir.Path(); }
    std::string File(std::string_view relative) const { return _dir.File(relative); }
    void Project(const nlohmann::json& project) { WriteFile(File("project.json"), project.dump(1)); }

private:
    // Owns the folder on disk; Path() returns a reference into it, so the copy must outlive the
    // commands that use the path.
    TempDir _dir;
};

// Each bad value is tried through the asset check and through a headless run, and both must refuse
// it with the same text. The folder holds project.json alone, so exit code 1 would not be enough:
// the message has to name the very field that was changed.
TEST(LaunchRefusals, ProjectSettingsOutOfRange) {
    struct Case {
        const char* pointer;  // into project.json
        nlohmann::json value;
        const char* says;
    };
    // Some values are picked for what a narrowing conversion would do to them. 4294967356 is 2^32
    // + 60, which cut to 32 bits becomes 60, a valid frame rate; it is given both as a
    // floating-point number and as an integer, since JSON keeps those apart. 1e39 is beyond the
    // largest float, about 3.4e38.
    const Case cases[] = {
        {"/time/fixedTimeStep", 1e-7, "project.json: /time/fixedTimeStep: out of range: a physics step is 0.001 to 0.1 seconds"},
        {"/time/fixedTimeStep", 0.5, "project.json: /time/fixedTimeStep: out of range"},
        {"/time/fixedTimeStep", 0, "project.json: /time/fixedTimeStep: out of range"},
        {"/time/maximumDeltaTime", 0.001, "project.json: /time/maximumDeltaTime: out of range: from fixedTimeStep to 1 second"},
        {"/time/maximumDeltaTime", 60, "project.json: /time/maximumDeltaTime: out of range"},
        {"/time/targetFrameRate", 0, "project.json: /time/targetFrameRate: expected -1 (no limit) or 1 to 1000"},
        {"/time/targetFrameRate", 4294967356.0, "project.json: /time/targetFrameRate: expected -1"},
        {"/time/targetFrameRate", 4294967356, "project.json: /time/targetFrameRate: expected -1"},
        {"/physics/gravity/1", 1e39, "project.json: /physics/gravity/1: expected a number from -1000 to 1000"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        nlohmann::json project = BuiltInProject();
        // The pointer replaces just this one value in the parsed project; in /physics/gravity/1
        // the last part is an array index.
        project[nlohmann::json::json_pointer(c.pointer)] = c.value;
        WriteFile(dir.File("project.json"), project.dump());
        for (const char* mode : {" --check-assets", " --headless --seconds 0.1"}) {
            std::string out;
            EXPECT_EQ(RunCommand(Exe() + mode + " --assets " + dir.Path(), &out), 1) << c.pointer << mode;
            EXPECT_NE(out.find(c.says), std::string::npos) << c.pointer << " = " << c.value << mode << ": " << out;
        }
    }
}

TEST(LaunchRefusals, BuildOrderMustNameScenesThatExist) {
    struct Case {
        nlohmann::json order;
        const char* says;
    };
    // An empty list has to be written as json::array(), because empty braces would make a null.
    // The number in the expected pointer is the position of the bad entry: in the second case menu
    // exists, so the fault is reported at index 1.
    const Case cases[] = {
        {nlohmann::json::array(), "project.json: /buildOrder: no scenes"},
        {{"menu", "nowhere"}, "project.json: /buildOrder/1: no scene file scenes/nowhere.json"},
        {{"nowhere"}, "project.json: /buildOrder/0: no scene file scenes/nowhere.json"},
    };
    // One copy serves all cases, because each of them rewrites project.json from the built-in
    // settings.
    AssetsCopy assets;
    for (const Case& c : cases) {
        nlohmann::json project = BuiltInProject();
        project["buildOrder"] = c.order;
        assets.Project(project);
        std::string out;
        EXPECT_EQ(RunCommand(Exe() + " --check-assets --assets " + assets.Path(), &out), 1) << c.order;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.order << ": " << out;
    }
}

// The fight's combo score follows its clock and total at every hit: missing, it used to crash
// there; now the file is refused where it is wrong.
TEST(LaunchRefusals, AFightWithoutTheComboScoresReferencesIsRefused) {
    AssetsCopy assets;
    for (const char* field : {"_totalScore", "_countDownTimer"}) {
        // Read from the source assets and not from the copy, so the second pass has the first
        // field back and lacks only its own.
        auto scene = nlohmann::json::parse(ReadFile(std::string(SNOWBOUND_SOURCE_ASSETS) + "/scenes/snowfight.json"));
        std::string pointer;
        for (std::size_t i = 0; i < scene["objects"].size(); ++i) {
            auto& components = scene["objects"][i]["components"];
            // Notes the JSON pointer of the component it takes the field from, because the
            // expected message is built from it. Only top-level objects are searched; the
            // assertion after the loops stops the test if the component was not found there.
            for (std::size_t k = 0; k < components.size(); ++k)
                if (components[k]["type"] == "PlayerComboScore") {
                    components[k].erase(field);
                    pointer = "/objects/" + std::to_string(i) + "/components/" + std::to_string(k);
                }
        }
        ASSERT_FALSE(pointer.empty());
        WriteFile(assets.File("scenes/snowfight.json"), scene.dump(1));
        const std::string says = "scenes/snowfight.json: " + pointer + ": required reference " + field +
                                 " of PlayerComboScore is not set";
        std::string out;
        EXPECT_EQ(RunCommand(Exe() + " --check-assets --assets " + assets.Path(), &out), 1) << field;
        EXPECT_NE(out.find(says), std::string::npos) << out;
        // Playing the scene must fail with the same message as the check, so the fault shows up at
        // load and not at the first hit.
        EXPECT_EQ(RunCommand(Exe() + " --headless --scene snowfight --seconds 0.5 --assets " + assets.Path(), &out), 1);
        EXPECT_NE(out.find(says), std::string::npos) << out;
    }
}

// Files nested far deeper than the limit (about 200 kB each) used to overflow the stack of the
// check itself.
TEST(LaunchRefusals, DeeplyNestedFilesAreReportedByTheCheck) {
    // Builds one object inside another 10700 times by plain text joining, far past the limit of
    // 256 levels. The same text serves as an object in a scene and as the root of a template,
    // which is why one expected pointer starts with /objects/0 and the other with /children/0.
    std::string deep;
    for (int i = 0; i < 10700; ++i) deep += R"({"name": "N", "children": [)";
    deep += R"({"name": "Leaf"})";
    for (int i = 0; i < 10700; ++i) deep += "]}";
    TempAssets assets;
    assets.Write("scenes/deep.json", R"({"objects": [)" + deep + "]}");
    assets.Write("templates/deep.json", deep);
    std::string out;
    EXPECT_EQ(RunCommand(Exe() + " --check-assets --assets " + assets.Path(), &out), 1);
    for (const char* file : {"scenes/deep.json: /objects/0/children/0/", "templates/deep.json: /children/0/"})
        EXPECT_NE(out.find(file), std::string::npos) << file << "\n" << out.substr(0, 2000);
    EXPECT_NE(out.find("nested too deeply: more than 256 levels"), std::string::npos);
    EXPECT_EQ(RunCommand(Exe() + " --headless --scene deep --seconds 0.1 --assets " + assets.Path(), &out), 1);
    EXPECT_NE(out.find("scenes/deep.json: /objects/0/children/0/"), std::string::npos) << out.substr(0, 500);
}

// Four files are broken at once and checked in a single run, so the check has to carry on after a
// bad file and report every one of them.
TEST(LaunchRefusals, LimitsOfSoundsAndModels) {
    AssetsCopy assets;
    nlohmann::json sound = nlohmann::json::parse(ReadFile(assets.File("sounds/snow_splat.json")));
    nlohmann::json layers = nlohmann::json::array();
    // Each layer is a copy of a valid one, so only their number, 2000 against a limit of 32, can
    // be refused.
    for (int i = 0; i < 2000; ++i) layers.push_back(sound["layers"][0]);
    sound["layers"] = layers;
    WriteFile(assets.File("sounds/snow_splat.json"), sound.dump());

    // The nesting is 10000 parts deep against a limit of 64. The file is written as text, so the
    // test itself does not have to build or walk such a tree.
    std::string deep;
    for (int i = 0; i < 10000; ++i) deep += R"({"name": "P", "children": [)";
    deep += R"({"name": "Leaf"})";
    for (int i = 0; i < 10000; ++i) deep += "]}";
    WriteFile(assets.File("models/pine.json"), R"({"parts": [)" + deep + "]}");

    nlohmann::json cabin = nlohmann::json::parse(ReadFile(assets.File("models/cabin.json")));
    // A scale of 0 on a single axis is enough to be refused, and the position set below, 1e7, is
    // ten times the allowed distance.
    cabin["parts"][0]["scale"] = {1, 0, 1};
    WriteFile(assets.File("models/cabin.json"), cabin.dump());
    nlohmann::json fence = nlohmann::json::parse(ReadFile(assets.File("models/fence.json")));
    fence["parts"][0]["position"] = {1e7, 0, 0};
    WriteFile(assets.File("models/fence.json"), fence.dump());

    std::string out;
    EXPECT_EQ(RunCommand(Exe() + " --check-assets --assets " + assets.Path(), &out), 1);
    for (const char* says : {"sounds/snow_splat.json: /layers: at most 32 layers",
                             "models/pine.json: /parts/0/children/0/children/0", "parts nested too deeply (at most 64",
                             "models/cabin.json: /parts/0/scale: a scale of 0 flattens the part",
                             "models/fence.json: /parts/0/position: position out of range (at most 1e6)"})
        EXPECT_NE(out.find(says), std::string::npos) << says << "\n" << out.substr(0, 3000);
}

// Fonts are loaded in a headless run as well, although nothing is drawn, so a broken one must end
// it with exit 1 just as in the check.
TEST(LaunchRefusals, BrokenFontsAreLoadErrorsHeadlessToo) {
    TempDir files;
    const std::string real = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    const std::string bytes = ReadFile(real);
    WriteFile(files.File("truncated.ttf"), bytes.substr(0, bytes.size() / 3));
    WriteFile(files.File("text.ttf"), "This is not a font, only text long enough to look like a header.");
    WriteFile(files.File("empty.ttf"), "");
    struct Case {
        nlohmann::json files;
        std::string says;
    };
    // The index in the expected pointer is the place in the file list. The second case puts a good
    // font first, so its error must name /files/1, which shows that later entries are read too.
    const Case cases[] = {
        {{files.File("truncated.ttf")}, "fonts/default.json: /files/0: " + files.File("truncated.ttf") + ": truncated"},
        {{real, files.File("text.ttf")}, "fonts/default.json: /files/1: " + files.File("text.ttf") + ": not a TrueType font"},
        {{files.File("empty.ttf")}, "fonts/default.json: /files/0: " + files.File("empty.ttf") + ": not a TrueType font"},
        {{files.File("missing.ttf")}, "fonts/default.json: /files/0: cannot read " + files.File("missing.ttf")},
        {nlohmann::json::array(), "fonts/default.json: /files: expected a non-empty array"},
    };
    AssetsCopy assets;
    for (const Case& c : cases) {
        // The inner pair of a string and a value makes this an object with the single key "files".
        // It replaces the whole font asset in the copy, so each case starts without traces of the
        // last.
        WriteFile(assets.File("fonts/default.json"), nlohmann::json{{"files", c.files}}.dump());
        for (const char* mode : {" --check-assets", " --headless --seconds 0.2"}) {
            std::string out;
            EXPECT_EQ(RunCommand(Exe() + mode + " --assets " + assets.Path(), &out), 1) << c.files << mode;
            EXPECT_NE(out.find(c.says), std::string::npos) << mode << ": " << out;
        }
    }
}

TEST(LaunchRefusals, OptionMixesAndInputScriptsOutOfRange) {
    TempDir dir;
    // 4294967297 is 2^32 + 1 and would become finger 1 if it were cut to 32 bits, so the range has
    // to be tested before the number is narrowed. In the third script 1e39 does not fit in a
    // float.
    WriteFile(dir.File("finger.json"), R"([{"t": 1, "type": "touch-down", "finger": 4294967297, "x": 5, "y": 5}])");
    WriteFile(dir.File("negative.json"), R"([{"t": 1, "type": "touch-down", "finger": -1, "x": 5, "y": 5}])");
    WriteFile(dir.File("huge.json"), R"([{"t": 1, "type": "tap", "x": 1e39, "y": 5}])");
    struct Case {
        std::string args;
        const char* says;
    };
    const Case cases[] = {
        {"--headless --screenshot " + dir.File("x.png") + "@1", "--screenshot cannot be used with --headless"},
        {"--headless --input " + dir.File("finger.json"), "/0/finger: expected a finger number from 0 to 255"},
        {"--headless --input " + dir.File("negative.json"), "/0/finger: expected a finger number"},
        {"--headless --input " + dir.File("huge.json"), "/0: expected pixel coordinates"},
    };
    for (const Case& c : cases) {
        std::string out;
        // Wrong options and input scripts count as usage errors and give 2, where broken asset
        // files give 1.
        EXPECT_EQ(RunCommand(Exe() + " " + c.args, &out), 2) << c.args;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << ": " << out;
    }
    // The refused option mix must not have left a picture behind.
    EXPECT_FALSE(fs::exists(dir.File("x.png")));
}

// A headless run stopped by SIGTERM or SIGINT ends after its frame and writes the dump, as a
// windowed run does when its window is closed.
TEST(LaunchRefusals, SignalsEndAHeadlessRunWithItsDump) {
    // A shell without job control starts background commands with SIGINT ignored, so the INT pass
    // also requires a headless run to react to an interrupt that it was started ignoring.
    for (const char* signal : {"TERM", "INT"}) {
        TempDir dir;
        const std::string dump = dir.File("dump.json");
        // Real-time paced frames keep the run going until the signal comes.
        const std::string script = Exe() + " --headless --scene sample --seconds 100000 --data-dir " + dir.Path() +
                                   " --dump " + dump + " & pid=$!; sleep 1; kill -" + signal +
                                   " $pid; wait $pid; echo exit=$?";
        std::string out;
        // The script is wrapped in single quotes, so it must not contain any itself. Its last
        // command prints what wait returned: a process killed by SIGTERM would show 143 there, so
        // exit=0 means that the game ended by itself after handling the signal.
        RunCommand("sh -c '" + script + "'", &out);
        EXPECT_NE(out.find("exit=0"), std::string::npos) << signal << ": " << out;
        EXPECT_NE(out.find("stopped by signal"), std::string::npos) << out;
        ASSERT_TRUE(fs::exists(dump)) << signal;
        auto j = nlohmann::json::parse(ReadFile(dump));
        EXPECT_EQ(j["scene"]["name"], "sample");
        // At least one frame must have run, so the dump describes a game in progress and not one
        // stopped before it began.
        EXPECT_GT(j["time"]["frames"].get<int>(), 0);
    }
}

TEST(LaunchRefusals, AnUnusableDisplayIsAnErrorUnlessOnlyScreenshotsWereAsked) {
    TempDir dir;
    // Removes the variables that could select another video driver or a Wayland session, and names
    // an X display on which no server is expected, so opening a window has to fail.
    const std::string env = "env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY DISPLAY=:4711 ";
    std::string out;
    EXPECT_EQ(RunCommand(env + Exe() + " --seconds 30 --scene sample --data-dir " + dir.Path(), &out), 1) << out;
    EXPECT_NE(out.find("snowbound: cannot open the display (DISPLAY=:4711)"), std::string::npos) << out;

    const std::string png = dir.File("shot.png");
    // The same unusable display, but now with a screenshot asked for: the run has to render
    // offscreen, exit with 0 and write the picture.
    EXPECT_EQ(RunCommand(env + Exe() + " --seconds 0.5 --scene sample --data-dir " + dir.Path() + " --screenshot " +
                             png + "@0.2",
                         &out),
              0)
        << out;
    EXPECT_TRUE(fs::exists(png)) << "rendered offscreen: " << out;
}

// The component entry of `type` on the object at `path` ("Tile0/Surface") of a scene file
// ({"objects": [...]}) or a template file (one root object, named by its first path part).
nlohmann::json& ComponentEntry(nlohmann::json& file, std::string_view path, std::string_view type,
                               std::string& pointer) {
    // Exactly one of level and object is set between steps. While level is set, the next name is
    // looked up in the scene's top list; after the first match it is null and the search goes on
    // in the children of object. For "Tile0/Surface" the pointer grows from /objects to /objects/N
    // and then to /objects/N/children/M.
    nlohmann::json* level = file.contains("objects") ? &file["objects"] : nullptr;
    nlohmann::json* object = level ? nullptr : &file;
    pointer = level ? "/objects" : "";
    // A template's root is already the starting object, so its name is skipped without being
    // compared. For "Present1", which has no slash, start equals the path's length and the loop
    // does not run.
    std::size_t start = level ? 0 : path.find('/') == std::string_view::npos ? path.size() : path.find('/') + 1;
    while (start < path.size()) {
        // For the last part find returns npos, and the smaller value is then the path's length.
        // start becomes one past that, which ends the loop.
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view name = path.substr(start, end - start);
        // If the object has no children, operator[] adds a null entry of size 0, so the search
        // finds nothing and the throw below reports the path.
        nlohmann::json& list = level ? *level : (*object)["children"];
        const std::string listPointer = level ? pointer : pointer + "/children";
        object = nullptr;
        // Stops at the first object with the name, so among siblings of the same name the earlier
        // one is used.
        for (std::size_t i = 0; i < list.size() && !object; ++i)
            if (list[i].value("name", "") == name) {
                object = &list[i];
                pointer = listPointer + "/" + std::to_string(i);
            }
        if (!object) throw std::runtime_error("no object " + std::string(path));
        level = nullptr;
        start = end + 1;
    }
    // Returns a reference into the caller's document, for the first component of the type, so file
    // must stay alive while the entry is edited. The pointer is complete only once this returns.
    auto& components = (*object)["components"];
    for (std::size_t k = 0; k < components.size(); ++k)
        if (components[k]["type"] == type) {
            pointer += "/components/" + std::to_string(k);
            return components[k];
        }
    throw std::runtime_error("no " + std::string(type) + " on " + std::string(path));
}

// Bad values in the sled's files: each is refused at load, by the check and by a headless ride,
// naming the file and the field, and no ride is scored. Before, these hung the load (spacings
// of 0), crashed it (null list entries), filled the slope with ~100,000 objects and stored a
// best 280 times the normal one (a minimum above its maximum), copied whole tiles as trees,
// wrapped the score, or played a ride that never turns or dies at once.
TEST(LaunchRefusals, BadSledValuesAreRefusedNamingFileAndField) {
    struct Case {
        const char* file;  // under assets/
        const char* object;
        const char* type;
        const char* field;
        // Nested braces decide the JSON type: {{"plane", {260, 1e-6}}} is an object whose value is
        // an array, while json::array keeps a list a list whatever its entries are.
        nlohmann::json value;
        const char* says;  // after "FILE: POINTER/FIELD"
    };
    using nlohmann::json;
    // Where two fields contradict each other, the error may name the one that was not touched.
    // Setting _minimumZPineSpacing to 12 while the file has a maximum of 11 is reported at
    // /_maximumZPineSpacing, and a near plane of 700 at /_farClipPlane. For the slider equal ends
    // are refused as well, hence (100, 100).
    const Case cases[] = {
        {"scenes/sled.json", "Track", "ObjectPlacer", "_minimumZPineSpacing", 0, "/_minimumZPineSpacing: out of range: expected 0.5 to 1000"},
        {"scenes/sled.json", "Track", "ObjectPlacer", "_maximumZPineSpacing", 1e-30, "/_maximumZPineSpacing: out of range"},
        {"scenes/sled.json", "Track", "ObjectPlacer", "_minimumZCollectableSpacing", 1e-3, "/_minimumZCollectableSpacing: out of range"},
        {"scenes/sled.json", "Track", "ObjectPlacer", "_minimumZPineSpacing", 12,
         "/_maximumZPineSpacing: _minimumZPineSpacing must not be above _maximumZPineSpacing (12, 11)"},
        {"scenes/sled.json", "Track", "ObjectPlacer", "_minimumZCollectableSpacing", 100,
         "/_maximumZCollectableSpacing: _minimumZCollectableSpacing must not be above _maximumZCollectableSpacing"},
        {"scenes/sled.json", "Track", "ObjectPlacer", "_icePatchRandomChance", 2, "/_icePatchRandomChance: out of range: expected 0 to 1"},
        {"scenes/sled.json", "Track", "ObjectPlacer", "_grounds", json::array({nullptr}), "/_grounds/0: a list entry cannot be null"},
        {"scenes/sled.json", "Tile0", "Ground", "_icePatchesPrefabs", json::array({nullptr}), "/_icePatchesPrefabs/0: a list entry cannot be null"},
        {"scenes/sled.json", "Tile0", "Ground", "_snowManPrefabs", json::array({{{"template", "sled/snowman"}}, nullptr}),
         "/_snowManPrefabs/1: a list entry cannot be null"},
        {"scenes/sled.json", "Tile0", "Ground", "_pinePrefabs", json::array({{{"ref", "Tile0"}}}),
         "/_pinePrefabs/0: \"Tile0\" has no Pine (_pinePrefabs of Ground needs one)"},
        {"scenes/sled.json", "Tile0", "Ground", "_collectablesPrefabs", json::array({{{"template", "shell/pause"}}}),
         "/_collectablesPrefabs/0: \"Pause\" has no Collectables"},
        {"scenes/sled.json", "Tile0", "Ground", "_collectablesPrefabs", json::array({{{"ref", "Sled"}}}),
         "/_collectablesPrefabs/0: \"Sled\" has no Collectables"},
        {"scenes/sled.json", "Tile0", "Ground", "_icePatchesPrefabs", json::array({{{"template", "sled/present1"}}}),
         "/_icePatchesPrefabs/0: \"Present1\" has no IcePatch"},
        {"scenes/sled.json", "Sled", "Sled", "_speed", 0, "/_speed: out of range: expected 1 to 500"},
        {"scenes/sled.json", "Sled", "Sled", "_speed", 1e-30, "/_speed: out of range"},
        {"scenes/sled.json", "Sled", "Sled", "_speed", -26, "/_speed: out of range"},
        {"scenes/sled.json", "Sled", "Sled", "_maxTurnAngle", 1e30, "/_maxTurnAngle: out of range: expected 1 to 180"},
        {"scenes/sled.json", "Tile0/Surface", "MeshCollider", "_mesh", {{"plane", {260, 1e-6}}},
         "/_mesh/plane: width and depth must lie within 0.01 to 1e5"},
        {"scenes/sled.json", "Tile0/Surface", "MeshCollider", "_mesh", {{"plane", {1e30, 1e30}}}, "/_mesh/plane: width and depth"},
        {"scenes/sled.json", "Tile0/Conveyor", "BoxCollider", "_size", {300, 24, 0.0001}, "/_size/2: out of range: expected 0.01 to 100000"},
        {"scenes/sled.json", "UI", "Canvas", "_referenceResolution", {0, 0}, "/_referenceResolution/0: out of range: expected 16 to 16384"},
        {"scenes/sled.json", "Main Camera", "Camera", "_nearClipPlane", 700, "/_farClipPlane: _nearClipPlane must be below _farClipPlane"},
        {"scenes/sled.json", "WorldBend", "CurveControl", "_curveY", -1, "/_curveY: out of range"},
        {"scenes/menu.json", "Settings/Panel/Box/Volume", "Slider", "_minValue", 100,
         "/_maxValue: _minValue must be below _maxValue (100, 100)"},
        {"templates/sled/present1.json", "Present1", "PresentCollectables", "_addScore", 2147483647,
         "/_addScore: out of range: expected 0 to 1000"},
        {"templates/shell/pause.json", "Pause", "PauseMenu", "_menuScene", -1, "/_menuScene: no scene -1 in the build order"},
        {"templates/shell/pause.json", "Pause", "PauseMenu", "_menuScene", 99, "/_menuScene: no scene 99 in the build order"},
        {"templates/shell/pause.json", "Pause", "PauseMenu", "_menuScene", 2147483647, "/_menuScene: no scene 2147483647"},
    };
    AssetsCopy assets;
    for (const Case& c : cases) {
        // Kept as text and written back at the end of the pass, so the next case meets its own
        // fault only and the file is restored byte for byte.
        const std::string original = ReadFile(assets.File(c.file));
        auto file = nlohmann::json::parse(original);
        std::string pointer;
        // Fills pointer as it finds the component, then sets the field, adding it if the file did
        // not have it. The expected message can be put together only after this.
        ComponentEntry(file, c.object, c.type, pointer)[c.field] = c.value;
        WriteFile(assets.File(c.file), file.dump(1));
        const std::string says = std::string(c.file) + ": " + pointer + c.says;
        const std::string label = std::string(c.file) + " " + c.object + " " + c.field + " = " + c.value.dump();
        std::string out;
        EXPECT_EQ(RunCommand(Exe() + " --check-assets --assets " + assets.Path(), &out), 1) << label;
        EXPECT_NE(out.find(says), std::string::npos) << label << "\nwanted: " << says << "\ngot: " << out;
        // A new data folder for every case, so a score found in it could only come from this ride.
        TempDir data;
        // A scene's own case plays that scene; a template's, the sled run that uses it.
        const std::string_view path = c.file;
        // 7 is the length of "scenes/" and 12 adds the 5 characters of ".json": "scenes/sled.json"
        // has 16 characters, which leaves the 4 of "sled".
        const std::string scene = path.starts_with("scenes/") ? std::string(path.substr(7, path.size() - 12)) : "sled";
        // Calls the executable directly and not through Exe(), so that the only data folder named
        // is the one read below.
        EXPECT_EQ(RunCommand(SnowboundExecutable() + " --headless --scene " + scene + " --autoplay --seconds 20 --data-dir " +
                                 data.Path() + " --assets " + assets.Path(), &out), 1) << label;
        EXPECT_NE(out.find(says), std::string::npos) << label << ": " << out;
        // A refused ride must leave the best score at 0.
        EXPECT_EQ(engine::platform::SettingsStore(data.Path()).Get("SledHighScore"), 0) << label;
        WriteFile(assets.File(c.file), original);
    }
}

}  // namespace

namespace {

// Asks about the path itself without following a link and without opening it; opening a pipe for
// reading would wait for a writer.
bool IsFifo(const std::string& path) { return fs::is_fifo(fs::symlink_status(path)); }

// A pipe, a folder or a killed bake's leftovers where the game keeps its files: the start never
// waits on a pipe, what is in the way is set aside or replaced, and only a dead process's
// temporaries are removed.
TEST(LaunchRefusals, PipesAndFoldersInPlaceOfTheGamesFilesNeitherHangNorStayInTheWay) {
    TempDir home;
    const std::string data = home.File("data"), cache = home.File("cache");
    const std::string env = "XDG_CACHE_HOME=" + cache + " ";
    // timeout ends a run that hangs after 60 seconds and returns a nonzero code, so a wait on a
    // pipe shows up as a failed check and not as a test that never finishes.
    const std::string run = env + "timeout 60 " + SnowboundExecutable() + " --headless --scene sled --seconds 0.3 --data-dir " + data;
    // A first, undisturbed run creates the stored settings and the cached sounds whose places are
    // taken over below.
    ASSERT_EQ(RunCommand(run), 0);
    std::vector<std::string> sounds;
    for (const auto& e : fs::directory_iterator(cache + "/snowbound")) sounds.push_back(e.path().string());
    ASSERT_GE(sounds.size(), 2u);
    // Directory order is unspecified; sorting makes the choice of the two files the same each
    // time. Two are needed, one to become a pipe and one a folder.
    std::sort(sounds.begin(), sounds.end());

    const std::string store = data + "/" + engine::platform::SettingsStore::FileName;
    fs::remove(store);
    // mkfifo fails if the name is taken, so the regular file has to be removed first.
    ASSERT_EQ(mkfifo(store.c_str(), 0600), 0);
    fs::remove(sounds[0]);
    ASSERT_EQ(mkfifo(sounds[0].c_str(), 0600), 0);
    fs::remove(sounds[1]);
    // The folder is not empty, so neither a plain remove nor a rename of a file onto it can
    // succeed.
    fs::create_directories(sounds[1] + "/inside");
    // A process that has ended left one temporary; this test's own process is alive.
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    // The process number in the name is what tells the two leftovers apart; their content is the
    // same.
    const std::string stale = sounds[0] + ".tmp" + std::to_string(gone) + "-0";
    const std::string live = sounds[0] + ".tmp" + std::to_string(getpid()) + "-0";
    WriteFile(stale, "half");
    WriteFile(live, "half");

    std::string out;
    EXPECT_EQ(RunCommand(run + " 2>&1", &out), 0) << out;
    EXPECT_NE(out.find("not a regular file"), std::string::npos) << out;
    EXPECT_TRUE(fs::is_regular_file(store));
    bool setAside = false;
    // The suffix after ".damaged-" is not fixed, so the folder is searched for a name that begins
    // with the store's name and this mark.
    for (const auto& e : fs::directory_iterator(data))
        setAside |= e.path().filename().string().rfind(engine::platform::SettingsStore::FileName + std::string(".damaged-"), 0) == 0;
    EXPECT_TRUE(setAside);
    EXPECT_FALSE(IsFifo(sounds[0]));
    EXPECT_TRUE(fs::is_regular_file(sounds[0]));
    EXPECT_TRUE(fs::is_regular_file(sounds[1]));
    EXPECT_FALSE(fs::exists(stale));
    // The file that carries this test's own process number must survive, since its owner could
    // still be writing it.
    EXPECT_TRUE(fs::exists(live));
}

}  // namespace

namespace {

// A scene that takes a while to build (a tenth of a second in a Release build).
void WriteHeavyScene(const std::string& path) {
    nlohmann::json objects = nlohmann::json::array();
    // Used both for the top objects and for their children: 1900 objects with 9 children each give
    // 19000 bodies, each with a collider and a rigid body.
    const nlohmann::json body = {{"components", {{{"type", "BoxCollider"}}, {{"type", "RigidBody"}}}}};
    for (int i = 0; i < 1900; ++i) {
        nlohmann::json o = body;
        o["name"] = "O" + std::to_string(i);
        // The first push_back turns the missing "children" entry into an array.
        for (int k = 0; k < 9; ++k) o["children"].push_back(body);
        objects.push_back(o);
    }
    WriteFile(path, nlohmann::json{{"objects", objects}}.dump());
}

// SIGTERM while the first scene is being built (or at the very start, when the handlers were
// not yet set) used to kill the run with no dump; it now ends once the load is done, with it.
TEST(LaunchRefusals, ASignalDuringLoadingEndsTheRunWithItsDump) {
    AssetsCopy assets;
    WriteHeavyScene(assets.File("scenes/heavy.json"));
    TempDir dir;
    // The log goes to a file because the script has to read it while the game is still running.
    const std::string dump = dir.File("dump.json"), log = dir.File("log");
    // The default font is loaded just before the scene: the signal comes while the scene builds.
    const std::string script = Exe() + " --headless --scene heavy --seconds 100000 --log-level debug --assets " +
                               assets.Path() + " --dump " + dump + " 2>" + log +
                               " & pid=$!; until grep -q \"default font\" " + log +
                               "; do sleep 0.005; done; kill -TERM $pid; wait $pid; echo exit=$?";
    std::string out;
    RunCommand("sh -c '" + script + "'", &out);
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out << ReadFile(log);
    // 15 is the number of SIGTERM.
    EXPECT_NE(ReadFile(log).find("stopped by signal 15"), std::string::npos);
    ASSERT_TRUE(fs::exists(dump));
    // The dump must name the heavy scene: the load was finished before the run stopped.
    EXPECT_EQ(nlohmann::json::parse(ReadFile(dump))["scene"]["name"], "heavy");
}

// Started in the background (SIGINT ignored), a windowed game keeps ignoring SIGINT and still
// ends on SIGTERM, with its dump.
TEST(LaunchRefusals, AWindowedGameStartedWithInterruptsIgnoredEndsOnTerminate) {
    TempDir dir;
    const std::string dump = dir.File("dump.json");
    // An ignored signal stays ignored across exec, so the trap makes the game start with SIGINT
    // ignored. kill -0 sends nothing and only tests that the process can be found. The later check
    // for signal 15 confirms that it was the terminate signal, and not the interrupt, that ended
    // the run.
    const std::string script = "trap \"\" INT; SDL_VIDEODRIVER=offscreen " + Exe() +
                               " --scene sample --seconds 100000 --window 320x180 --dump " + dump +
                               " & pid=$!; sleep 1; kill -INT $pid; sleep 0.5; kill -0 $pid && echo alive; "
                               "kill -TERM $pid; wait $pid; echo exit=$?";
    std::string out;
    RunCommand("sh -c '" + script + "' 2>&1", &out);
    EXPECT_NE(out.find("alive"), std::string::npos) << out;
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out;
    EXPECT_NE(out.find("stopped by signal 15"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(dump));
}

}  // namespace

namespace {

// A cache folder on a full disk made every windowed start die of SIGBUS inside the GL driver's
// own shader cache; the game now starts with the driver's disk cache off and says so once. A
// folder that takes no file at all is met the same way.
TEST(LaunchRefusals, AWindowedStartOnAFullCacheDiskRunsWithTheDriversCacheOff) {
    TempDir dir;
    const std::string full = dir.File("full");
    fs::create_directories(full);
    // A small memory disk, filled (root may mount one; elsewhere the case is skipped).
    const bool mounted = RunCommand("mount -t tmpfs -o size=256k tmpfs " + full + " 2>/dev/null") == 0;
    // dd writes until the disk has no room left and then fails. That failure is the aim, so its
    // result is not looked at.
    if (mounted) RunCommand("dd if=/dev/zero of=" + full + "/fill bs=4k 2>/dev/null");
    // Unmounts on every way out of the test, including the return inside GTEST_SKIP. It is
    // declared after dir and so destroyed before it, which takes the disk away while the temporary
    // folder still exists.
    struct Unmount {
        bool mounted;
        std::string at;
        ~Unmount() {
            if (mounted) RunCommand("umount " + at);
        }
    } unmount{mounted, full};
    // The first folder is part of /proc, where no file can be created, and needs no special
    // rights. It comes first so that this half has run before the skip below can end the test.
    for (const std::string& cache : {std::string("/proc/self/fdinfo"), full}) {
        if (cache == full && !mounted) GTEST_SKIP() << "no memory disk could be mounted here: the full-disk case did not run";
        std::string out;
        // The offscreen driver gives a windowed start without a display, and timeout turns a hang
        // into a failure. Exit code 0 is the main point: a process killed by SIGBUS would not
        // return it.
        EXPECT_EQ(RunCommand("XDG_CACHE_HOME=" + cache + " SDL_VIDEODRIVER=offscreen timeout 120 " + Exe() +
                                 " --scene sled --seconds 1 --window 320x180 2>&1",
                             &out),
                  0)
            << cache << ": " << out;
        EXPECT_NE(out.find("the graphics driver starts with its shader cache off"), std::string::npos) << out;
    }
}

}  // namespace

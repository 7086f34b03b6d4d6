// libFuzzer targets for every file the game reads. One executable holds them all; the
// environment variable FUZZ_TARGET picks one (scripts/fuzz sets it, and each corpus replay test):
//
//   scene       a scene file, loaded with every engine and game component linked, then played
//   template    a template file, loaded, instantiated and played
//   input       an --input script
//   model       a model file, loaded and merged into one mesh
//   clip        an animation clip
//   controller  an animator controller, played on an object for a few frames
//   sound       a sound recipe, rendered
//   font        a TrueType file, loaded as a font and measured
//   project     project.json
//   settings    the settings store's SQLite file, opened, read and written through the store
//
// FUZZ_DICTIONARY=FILE writes the target's dictionary for libFuzzer's -dict and exits: for scene
// and template files every registered type, field and enum value name, the file format's own
// keys, the template and asset names and the project's tags and layers; for the other JSON
// targets the keys and texts of the seed corpus given as the last argument (scripts/fuzz).
//
// Any bytes either load or fail with an AssetError (or the documented error result); nothing
// else: no crash, no other exception, no sanitizer report, no half-built objects left behind.
// The engine's log is off unless FUZZ_LOG is set.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/animation.h"
#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/host.h"
#include "engine/log.h"
#include "engine/shared/json_asset.h"
#include "engine/platform/settings_store.h"
#include "engine/project.h"
#include "engine/registry.h"
#include "engine/render.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "tests/support/headless_env.h"

namespace fs = std::filesystem;

namespace {

enum class Target { Scene, Template, Input, Model, Clip, Controller, Sound, Font, Project, Settings };
Target g_target = Target::Scene;

std::string g_work;  // this process's scratch folder

void WriteBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", path.c_str());
        std::abort();
    }
}

// A copy of the shipped assets folder (scenes and templates refer to its files); fuzzed files are
// written into it.
std::string AssetsCopy() {
    std::string root = g_work + "/assets";
    fs::copy(SNOWBOUND_SOURCE_ASSETS, root, fs::copy_options::recursive);
    return root;
}

// One runtime with every backend, headless, for the process. Never destroyed: objects kept across
// scene loads (a rating prompt's canvas) would otherwise be torn down at exit after the engine's
// own registries of live canvases, cameras and animators, which are function statics made later.
engine::Runtime& Shared() {
    static engine::Runtime* runtime = [] {
        engine::RuntimeOptions o;
        o.headless = true;
        o.assetsRoot = AssetsCopy();
        o.dataDir = g_work + "/data";
        auto* r = new engine::Runtime(o);
        engine::Backends::InstallAll(*r);
        return r;
    }();
    return *runtime;
}

void Frames(engine::Runtime& r, int count) {
    for (int i = 0; i < count; ++i) r.Frame(1.0f / 60.0f);
}

// Back to an empty scene: the objects of the fuzzed file and whatever they made are gone.
void EmptyScene(engine::Runtime& r) { r.LoadSceneFromJson("empty.json", R"({"objects": []})"); }

void FuzzScene(std::string_view text) {
    engine::Runtime& r = Shared();
    std::size_t before = r.GetScene().Objects().size();
    try {
        r.LoadSceneFromJson("scenes/fuzz.json", text);
    } catch (const engine::AssetError&) {
        // A broken file leaves the scene as it was.
        if (r.GetScene().Objects().size() != before) std::abort();
        return;
    }
    Frames(r, 3);
    EmptyScene(r);
}

void FuzzTemplate(const std::uint8_t* data, std::size_t size) {
    engine::Runtime& r = Shared();
    WriteBytes(engine::Assets::PathOf("templates/fuzz.json"), data, size);
    std::size_t before = r.GetScene().Objects().size();
    engine::SceneObject* t = nullptr;
    try {
        t = &engine::Objects::LoadTemplate("fuzz");
    } catch (const engine::AssetError&) {
        if (r.GetScene().Objects().size() != before) std::abort();
        if (r.GetScene().FindTemplate("fuzz")) std::abort();
        return;
    }
    engine::Objects::Instantiate(*t);
    Frames(r, 3);
    r.GetScene().DestroyImmediate(*t);
    EmptyScene(r);
}

void FuzzInput(std::string_view text) {
    std::vector<engine::RecordedInput> events;
    std::string error;
    if (!engine::ParseRecordedInput(text, events, error) && error.empty()) std::abort();
}

void FuzzModel(const std::uint8_t* data, std::size_t size) {
    Shared();
    WriteBytes(engine::Assets::PathOf("models/fuzz.json"), data, size);
    try {
        engine::Assets::Load<engine::Mesh>("models/fuzz");
    } catch (const engine::AssetError&) {
    }
    engine::Assets::Clear();
}

void FuzzClip(std::string_view text) {
    Shared();
    const std::string file = "animations/clips/fuzz.json";
    try {
        auto clip = engine::AnimationClip::Parse(file, engine::json_asset::Parse(file, text));
        (void)clip->Length();
    } catch (const engine::AssetError&) {
    }
}

void FuzzController(std::string_view text) {
    engine::Runtime& r = Shared();
    const std::string file = "animations/fuzz.json";
    std::unique_ptr<engine::AnimatorController> controller;
    try {
        controller = engine::AnimatorController::Parse(file, engine::json_asset::Parse(file, text));
    } catch (const engine::AssetError&) {
        return;
    }
    engine::SceneObject& o = r.GetScene().NewObject("Animated");
    auto* animator = o.AddComponent<engine::Animator>();
    animator->SetController(controller.get());
    r.GetScene().Attach(o);
    Frames(r, 4);
    r.GetScene().DestroyImmediate(o);
}

void FuzzSound(std::string_view text) {
    const std::string file = "sounds/fuzz.json";
    try {
        auto clip = engine::AudioClip::FromRecipe(file, engine::json_asset::Parse(file, text));
        (void)clip->Length();
    } catch (const engine::AssetError&) {
    }
}

void FuzzFont(const std::uint8_t* data, std::size_t size) {
    const std::string path = g_work + "/fuzz.ttf";
    WriteBytes(path, data, size);
    try {
        auto font = engine::ui::Font::FromFiles("fonts/fuzz.json", {path});
        (void)font->Measure("Snowbound 1 234 \xe2\x98\x85", 32);
    } catch (const engine::AssetError&) {
    }
}

void FuzzProject(const std::uint8_t* data, std::size_t size) {
    const std::string root = g_work + "/project";
    fs::create_directories(root);
    WriteBytes(root + "/project.json", data, size);
    try {
        engine::ProjectSettings::Load(root);
    } catch (const engine::AssetError&) {
    }
}

void FuzzSettings(const std::uint8_t* data, std::size_t size) {
    const std::string dir = g_work + "/settings";
    fs::remove_all(dir);
    fs::create_directories(dir);
    WriteBytes(dir + "/" + engine::platform::SettingsStore::FileName, data, size);
    engine::platform::SettingsStore store(dir);
    (void)store.All();
    (void)store.Get("muted");
    store.Set("fuzz", 1);
    if (store.Get("fuzz") != 1) std::abort();
    store.Delete("fuzz");
}

// ---- dictionaries -------------------------------------------------------------------------

void JsonWords(const nlohmann::json& j, std::set<std::string>& out) {
    if (j.is_object()) {
        for (auto& [key, value] : j.items()) {
            out.insert(key);
            JsonWords(value, out);
        }
    } else if (j.is_array()) {
        for (const auto& e : j) JsonWords(e, out);
    } else if (j.is_string() && j.get_ref<const std::string&>().size() <= 64) {
        out.insert(j.get<std::string>());
    }
}

void FileWords(const fs::path& file, std::set<std::string>& out) {
    std::ifstream in(file, std::ios::binary);
    try {
        JsonWords(nlohmann::json::parse(in), out);
    } catch (const nlohmann::json::exception&) {
    }
}

void RegistryWords(std::set<std::string>& out) {
    for (const char* key : {"objects", "name", "tag", "layer", "active", "transform", "position", "rotation",
                            "scale", "components", "type", "enabled", "children", "template", "ref", "component",
                            "plane", "grid", "cells", "heights", "vertices", "indices", "comment"})
        out.insert(key);
    std::vector<const engine::FieldInfo*> fields;
    for (const engine::ComponentType* type : engine::Registry::All()) {
        out.insert(type->Name());
        fields.clear();
        type->AllFields(fields);
        for (const engine::FieldInfo* f : fields) {
            out.insert(f->name);
            for (std::string_view e : f->enumNames) out.insert(std::string(e));
        }
    }
    const fs::path assets = SNOWBOUND_SOURCE_ASSETS;
    FileWords(assets / "project.json", out);  // tags, layers, scene names
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(assets, ec)) {
        if (!e.is_regular_file()) continue;
        out.insert(e.path().stem().string());
        const fs::path templates = assets / "templates";
        if (e.path().string().rfind(templates.string(), 0) == 0)
            out.insert(fs::relative(e.path(), templates).replace_extension("").generic_string());
    }
}

// One libFuzzer dictionary entry: the word in quotes, with quotes, backslashes and bytes outside
// printable ASCII escaped.
std::string Entry(std::string_view word) {
    std::string line = "\"";
    for (unsigned char c : word) {
        if (c == '"' || c == '\\') {
            line += '\\';
            line += static_cast<char>(c);
        } else if (c < 0x20 || c > 0x7e) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            line += hex;
        } else {
            line += static_cast<char>(c);
        }
    }
    return line + "\"";
}

[[noreturn]] void WriteDictionary(const char* path, const char* corpus) {
    std::set<std::string> words;
    if (g_target == Target::Scene || g_target == Target::Template) RegistryWords(words);
    std::error_code ec;
    if (corpus && g_target != Target::Font && g_target != Target::Settings)
        for (const auto& e : fs::recursive_directory_iterator(corpus, ec))
            if (e.is_regular_file()) FileWords(e.path(), words);
    std::ofstream out(path, std::ios::trunc);
    for (const std::string& w : words) {
        if (w.empty()) continue;
        // The word alone, and as a JSON text (a key or a value as files write it).
        out << Entry(w) << "\n" << Entry("\"" + w + "\"") << "\n";
    }
    out.close();
    std::exit(out ? 0 : 2);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const char* name = std::getenv("FUZZ_TARGET");
    const std::string_view n = name ? name : "";
    static const std::pair<std::string_view, Target> names[] = {
        {"scene", Target::Scene}, {"template", Target::Template}, {"input", Target::Input},
        {"model", Target::Model}, {"clip", Target::Clip},         {"controller", Target::Controller},
        {"sound", Target::Sound}, {"font", Target::Font},         {"project", Target::Project},
        {"settings", Target::Settings}};
    bool found = false;
    for (const auto& [key, value] : names)
        if (key == n) {
            g_target = value;
            found = true;
        }
    if (!found) {
        std::fprintf(stderr,
                     "FUZZ_TARGET must be one of: scene template input model clip controller sound font "
                     "project settings\n");
        std::exit(2);
    }
    if (const char* dict = std::getenv("FUZZ_DICTIONARY"))
        WriteDictionary(dict, *argc > 1 && (*argv)[*argc - 1][0] != '-' ? (*argv)[*argc - 1] : nullptr);
    // Broken files are the point here: their error lines would only slow the runs down.
    if (!std::getenv("FUZZ_LOG")) engine::Log::SetLevel(engine::LogLevel::Off);
    testing_support::SetHeadlessEnvironment();
    std::string pattern = (fs::temp_directory_path() / "snowbound-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    g_work = pattern;
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(g_work, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    switch (g_target) {
        case Target::Scene: FuzzScene(text); break;
        case Target::Template: FuzzTemplate(data, size); break;
        case Target::Input: FuzzInput(text); break;
        case Target::Model: FuzzModel(data, size); break;
        case Target::Clip: FuzzClip(text); break;
        case Target::Controller: FuzzController(text); break;
        case Target::Sound: FuzzSound(text); break;
        case Target::Font: FuzzFont(data, size); break;
        case Target::Project: FuzzProject(data, size); break;
        case Target::Settings: FuzzSettings(data, size); break;
    }
    return 0;
}

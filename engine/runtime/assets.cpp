#include "engine/assets.h"

#include "engine/load_timing.h"
#include "engine/log.h"
#include "engine/shared/work_ahead.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <future>
#include <map>
#include <sstream>

namespace engine {
namespace {

namespace fs = std::filesystem;

struct BuiltInAssets {
    std::string root;     // empty: none found
    std::string looked;   // where an installed game keeps them, for the error
    std::string bakes;    // what the build baked: beside the installed assets, or in the build folder
};

// An installed game keeps its assets at a fixed path from the executable's folder
// (SNOWBOUND_INSTALLED_ASSETS, relative, so the installed tree can be moved as a whole). The
// source tree's folder serves only an executable inside the build folder: a copied or installed
// game must never read a checkout that happens to lie where it was built.
BuiltInAssets FindBuiltInAssets() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    const std::string buildBakes = std::string(SNOWBOUND_BUILD_DIR) + "/baked";
    if (ec) return {SNOWBOUND_SOURCE_ASSETS, {}, buildBakes};  // no /proc: only a developer's machine lacks it
    const fs::path installed = (exe.parent_path() / SNOWBOUND_INSTALLED_ASSETS).lexically_normal();
    if (fs::is_regular_file(installed / "project.json", ec))
        return {installed.string(), {}, (installed.parent_path() / "baked").string()};
    const fs::path build = fs::weakly_canonical(SNOWBOUND_BUILD_DIR, ec);
    const fs::path inside = fs::weakly_canonical(exe, ec).lexically_relative(build);
    if (!ec && !inside.empty() && *inside.begin() != "..") return {SNOWBOUND_SOURCE_ASSETS, {}, buildBakes};
    return {{}, installed.string(), {}};
}

const BuiltInAssets& BuiltIn() {
    static const BuiltInAssets found = FindBuiltInAssets();
    return found;
}

struct AssetState {
    std::string root = BuiltIn().root;
    std::map<std::string, Assets::Loader, std::less<>> loaders;
    // kind -> name -> asset
    std::map<std::string, std::map<std::string, std::unique_ptr<Asset>, std::less<>>, std::less<>> loaded;
    bool cacheFolderFixed = false;
    std::string cacheFolder;
    // "kind/name" -> a load running on a worker thread
    std::map<std::string, std::future<std::unique_ptr<Asset>>, std::less<>> ahead;
};
// Built on first use, so loaders can be registered from static initialisers in other source files
// whatever order those run in.
AssetState& State() {
    static AssetState state;
    return state;
}
}  // namespace

void Assets::RegisterLoader(std::string_view kind, Loader loader) {
    State().loaders[std::string(kind)] = std::move(loader);
}

bool Assets::HasLoader(std::string_view kind) {
    auto& l = State().loaders;
    return l.find(kind) != l.end();
}

Asset* Assets::Find(std::string_view kind, std::string_view name) {
    auto& loaded = State().loaded;
    auto k = loaded.find(kind);
    if (k == loaded.end()) return nullptr;
    auto n = k->second.find(name);
    return n == k->second.end() ? nullptr : n->second.get();
}

// The asset must not be null, since its name is written before it is stored. Adding under an
// existing kind and name destroys the earlier asset, which ends references to it; adding other
// names leaves references valid.
Asset& Assets::Add(std::string_view kind, std::string_view name, std::unique_ptr<Asset> asset) {
    asset->_assetName = name;
    auto& slot = State().loaded[std::string(kind)][std::string(name)];
    slot = std::move(asset);
    return *slot;
}

void Assets::LoadAhead(std::string_view kind, std::string_view name) {
    if (Find(kind, name)) return;
    auto& loaders = State().loaders;
    auto it = loaders.find(kind);
    if (it == loaders.end()) return;  // Load says so
    auto& ahead = State().ahead;
    std::string key = std::string(kind) + "/" + std::string(name);
    if (ahead.count(key)) return;
    ahead.emplace(std::move(key), WorkAhead(kWorkAhead, it->second, std::string(name)));
}

bool Assets::Ready(std::string_view kind, std::string_view name) {
    if (Find(kind, name)) return true;
    // No string is built for the look-up: callers ask every frame until it is ready.
    for (auto& [key, pending] : State().ahead)
        if (key.size() == kind.size() + 1 + name.size() && key.compare(0, kind.size(), kind) == 0 &&
            key[kind.size()] == '/' && key.compare(kind.size() + 1, name.size(), name) == 0)
            return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    return false;
}

Asset& Assets::Load(std::string_view kind, std::string_view name) {
    if (Asset* a = Find(kind, name)) return *a;
    auto& loaders = State().loaders;
    auto it = loaders.find(kind);
    if (it == loaders.end()) throw AssetError("no loader for assets of kind " + std::string(kind));
    const bool timed = Log::Level() == LogLevel::Debug;
    const double began = timed ? LoadTiming::MsSinceStart() : 0;
    std::unique_ptr<Asset> asset;
    auto& ahead = State().ahead;
    if (auto a = ahead.find(std::string(kind) + "/" + std::string(name)); a != ahead.end()) {
        // The entry is removed before get, so a load that throws leaves nothing behind and the
        // next Load runs the loader afresh.
        auto pending = std::move(a->second);
        ahead.erase(a);
        asset = pending.get();  // rethrows the loader's error
    } else {
        asset = it->second(name);
    }
    if (timed) {
        // Nested loads (a material's shader, a template's meshes) show up inside their parent's time.
        char what[128];
        // A string_view need not end in a zero byte, hence the explicit lengths. Text beyond 127
        // characters is cut off.
        std::snprintf(what, sizeof what, "%.*s %.*s loaded in %.1f ms", static_cast<int>(kind.size()), kind.data(),
                      static_cast<int>(name.size()), name.data(), LoadTiming::MsSinceStart() - began);
        LoadTiming::Mark(what);
    }
    // A loader reports a missing asset by returning null. Nothing is cached then, so a later Load
    // tries again.
    if (!asset) throw AssetError(std::string(kind) + " \"" + std::string(name) + "\" not found");
    return Add(kind, name, std::move(asset));
}

const std::string& Assets::BuiltInRoot() { return BuiltIn().root; }

std::string Assets::NoBuiltInRootMessage() {
    return "no assets folder at " + BuiltIn().looked + " (where the installed game keeps it): pass --assets DIR";
}

const std::string& Assets::Root() { return State().root; }
void Assets::SetRoot(std::string_view root) { State().root = root; }

std::string Assets::PathOf(std::string_view relative) {
    return State().root + "/" + std::string(relative);
}

std::string Assets::ReadText(std::string_view relative) {
    std::string path = PathOf(relative);
    // A pipe would block the load for good, a folder reads as nothing.
    std::error_code ec;
    if (const auto type = std::filesystem::status(path, ec).type();
        type != std::filesystem::file_type::regular && type != std::filesystem::file_type::not_found && !ec)
        throw AssetError(std::string(relative) + ": /: not a regular file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw AssetError(std::string(relative) + ": cannot be read");
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Destroys the cached assets, so references from Load or Find end here. Registered loaders and the
// root folder stay.
void Assets::Clear() {
    State().ahead.clear();  // waits for loads still running
    State().loaded.clear();
    State().cacheFolderFixed = false;
}

std::string Assets::CacheFolder() {
    if (State().cacheFolderFixed) return State().cacheFolder;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) return std::string(xdg) + "/snowbound";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.cache/snowbound";
    return {};
}

void Assets::SetCacheFolder(std::string_view folder) {
    State().cacheFolder = folder;
    State().cacheFolderFixed = true;
}

std::string Assets::BuiltBakeFolder() { return BuiltIn().bakes; }

void Assets::FixCacheFolder() {
    // Without this reset, CacheFolder would return the previously fixed folder instead of reading
    // the environment again.
    State().cacheFolderFixed = false;
    State().cacheFolder = CacheFolder();
    State().cacheFolderFixed = true;
}

}  // namespace engine

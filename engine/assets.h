// Named assets (meshes, materials, clips, controllers, fonts, sounds): loaded from the assets
// folder on first use and kept for the launch. Each backend registers a loader for its kind.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

// A file that cannot be used: the message reads "file: /json/pointer: what is wrong" (several
// problems are joined by new lines).
class AssetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Asset {
public:
    virtual ~Asset() = default;
    const std::string& AssetName() const { return _assetName; }

private:
    friend class Assets;
    std::string _assetName;
};

class Assets {
public:
    using Loader = std::function<std::unique_ptr<Asset>(std::string_view name)>;

    // `kind` is the asset type's AssetKind ("mesh", "material", "clip", ...).
    static void RegisterLoader(std::string_view kind, Loader loader);
    static bool HasLoader(std::string_view kind);
    // Loads on first use; throws AssetError when the asset is missing or broken.
    static Asset& Load(std::string_view kind, std::string_view name);
    // Runs the asset's loader on a worker thread now, for a Load later on this thread to take (with
    // the loader's error, if it failed). Only for loaders that read files and build their own
    // asset, touching nothing shared; does nothing for an asset loaded or begun already.
    static void LoadAhead(std::string_view kind, std::string_view name);
    // The asset is loaded, or its load ahead has finished: Load returns at once (or throws).
    static bool Ready(std::string_view kind, std::string_view name);
    template <class T>
    static T& Load(std::string_view name) {
        return static_cast<T&>(Load(T::AssetKind, name));
    }
    // Adds an asset made in code (tests, procedural assets) under a name.
    static Asset& Add(std::string_view kind, std::string_view name, std::unique_ptr<Asset> asset);
    static Asset* Find(std::string_view kind, std::string_view name);

    // The user's cache folder for what loading bakes ($XDG_CACHE_HOME/snowbound, else
    // ~/.cache/snowbound; empty when neither variable is set). A launch fixes it before any
    // loading thread starts (threads must not read the environment while the main thread may
    // change it); until then, and after Clear, each call reads the environment.
    static std::string CacheFolder();
    static void FixCacheFolder();
    // The game's own assets folder: the installed one beside the executable, else the source
    // tree's when the executable runs from the build folder; empty when neither is there (the
    // message says where it was looked for).
    static const std::string& BuiltInRoot();
    static std::string NoBuiltInRootMessage();
    // The assets folder (the built-in one unless --assets says otherwise).
    static const std::string& Root();
    static void SetRoot(std::string_view root);
    // Root()/relative, and the whole text of that file (throws AssetError if unreadable).
    static std::string PathOf(std::string_view relative);
    static std::string ReadText(std::string_view relative);
    // Forgets every loaded asset and the fixed cache folder (a new runtime; tests).
    static void Clear();
};

}  // namespace engine

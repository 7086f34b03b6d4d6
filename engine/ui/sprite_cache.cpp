// The generated sprites are kept in the user's cache folder ($XDG_CACHE_HOME/snowbound, else
// ~/.cache/snowbound), one file a shape (engine/shared/bake_cache.h). What draws them is code, so
// the key is the shape's name and size and the build id of the running program: a new build draws
// them anew once. A program without a build id keeps nothing.
#include <string>

#include "engine/assets.h"
#include "engine/shared/bake_cache.h"
#include "engine/ui/ui_internal.h"

namespace engine::ui::detail {

namespace {
constexpr std::uint32_t kMagic = 0x53505231;  // "SPR1"
constexpr std::uint32_t kVersion = 1;
}  // namespace

SpriteCacheKey SpriteCacheFor(std::string_view name, int size) {
    SpriteCacheKey at;
    if (bake_cache::BuildId().empty()) return at;
    const std::string dir = Assets::CacheFolder();
    if (dir.empty()) return at;
    bake_cache::Hash h;
    h.Add(&kVersion, sizeof kVersion);
    h.Add(name.data(), name.size());
    h.Add(&size, sizeof size);
    h.Add(bake_cache::BuildId());
    at.key = h.h;
    // The names are the generated shapes' own (letters only), never a file's or a player's.
    at.path = dir + "/sprite-" + std::string(name) + ".rgba";
    return at;
}

bool LoadCachedSprite(const SpriteCacheKey& at, int width, int height, std::vector<std::uint8_t>& rgba) {
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    std::vector<std::uint8_t> bytes;
    if (!bake_cache::Read(at.path, kMagic, kVersion, at.key, size, bytes) || bytes.size() != size) return false;
    rgba = std::move(bytes);
    return true;
}

void StoreCachedSprite(const SpriteCacheKey& at, int width, int height, const std::vector<std::uint8_t>& rgba) {
    if (rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) return;
    bake_cache::Write(at.path, kMagic, kVersion, at.key, rgba.data(), rgba.size());
}

}  // namespace engine::ui::detail

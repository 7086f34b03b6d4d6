// The baked signed-distance atlas of a font is kept in the user's cache folder
// ($XDG_CACHE_HOME/snowbound, else ~/.cache/snowbound), named by a hash of everything the bake
// reads: the font files' bytes, the bake parameters and the glyph list. The file is the one of
// engine/shared/bake_cache.h (checksummed, written through a temporary file): a missing, short,
// damaged or mismatched one is baked anew and rewritten; a cache that cannot be written only
// costs the next start its time. The build bakes the game's fonts into its own folder
// (snowbound --bake-fonts), which is read when the user's cache has none: a first launch bakes nothing.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/assets.h"
#include "engine/shared/bake_cache.h"
#include "engine/ui/ui_internal.h"

namespace engine::ui::detail {

namespace {

constexpr std::uint32_t kMagic = 0x53444632;  // "SDF2": the file of bake_cache.h, checksummed
constexpr std::uint32_t kVersion = 1;
constexpr int kLargestAtlas = 8192;

std::uint64_t BakeKey(const FontData& font) {
    bake_cache::Hash h;
    h.Add(kVersion);
    h.Add(FontData::BakeSize);
    h.Add(FontData::Padding);
    h.Add(FontData::OnEdge);
    h.Add(FontData::PixelDistScale);
    for (const auto& face : font.faces) {
        h.Add(face->bytes.size());
        h.Add(face->bytes.data(), face->bytes.size());
        h.Add(face->scale);
    }
    for (const Glyph& g : font.glyphs) {
        h.Add(g.codepoint);
        h.Add(g.face);
        h.Add(g.index);
    }
    return h.h;
}

struct GlyphRecord {
    float x0, y0, x1, y1, u0, v0, u1, v1;
    std::uint32_t hasBitmap;
};

// What the blob starts with; the glyph records and then the atlas follow.
struct Layout {
    std::uint32_t glyphs;
    std::int32_t width, height;
};

std::string FontFileIn(const std::string& dir, const FontData& font) {
    if (dir.empty()) return {};
    char name[64];
    std::snprintf(name, sizeof name, "font-%016llx.sdf", static_cast<unsigned long long>(BakeKey(font)));
    return (std::filesystem::path(dir) / name).string();
}

}  // namespace

std::string FontCachePath(const FontData& font) { return FontFileIn(Assets::CacheFolder(), font); }

// The user's cache first, then what the build baked (the same file: a first launch finds it there).
bool LoadBakedFont(FontData& font) {
    const std::uint64_t key = BakeKey(font);
    std::vector<std::uint8_t> blob;
    const std::size_t limit = sizeof(Layout) + font.glyphs.size() * sizeof(GlyphRecord) +
                              static_cast<std::size_t>(kLargestAtlas) * kLargestAtlas;
    auto read = [&](const std::string& path) {
        return bake_cache::Read(path, kMagic, kVersion, key, limit, blob) && blob.size() >= sizeof(Layout);
    };
    if (!read(FontCachePath(font)) && !read(FontFileIn(Assets::BuiltBakeFolder(), font))) return false;
    Layout l{};
    std::memcpy(&l, blob.data(), sizeof l);
    if (l.glyphs != font.glyphs.size() || l.width <= 0 || l.height <= 0 || l.width > kLargestAtlas ||
        l.height > kLargestAtlas)
        return false;
    const std::size_t atlasSize = static_cast<std::size_t>(l.width) * static_cast<std::size_t>(l.height);
    if (blob.size() != sizeof l + l.glyphs * sizeof(GlyphRecord) + atlasSize) return false;
    const std::uint8_t* at = blob.data() + sizeof l;
    for (Glyph& g : font.glyphs) {
        GlyphRecord r;
        std::memcpy(&r, at, sizeof r);
        at += sizeof r;
        g.x0 = r.x0, g.y0 = r.y0, g.x1 = r.x1, g.y1 = r.y1;
        g.u0 = r.u0, g.v0 = r.v0, g.u1 = r.u1, g.v1 = r.v1;
        g.hasBitmap = r.hasBitmap != 0;
    }
    font.atlasWidth = l.width;
    font.atlasHeight = l.height;
    font.atlas.assign(at, at + atlasSize);
    return true;
}

void StoreBakedFont(const FontData& font) {
    const Layout l{static_cast<std::uint32_t>(font.glyphs.size()), font.atlasWidth, font.atlasHeight};
    std::vector<std::uint8_t> blob(sizeof l + font.glyphs.size() * sizeof(GlyphRecord) + font.atlas.size());
    std::uint8_t* at = blob.data();
    std::memcpy(at, &l, sizeof l);
    at += sizeof l;
    for (const Glyph& g : font.glyphs) {
        const GlyphRecord r{g.x0, g.y0, g.x1, g.y1, g.u0, g.v0, g.u1, g.v1, g.hasBitmap ? 1u : 0u};
        std::memcpy(at, &r, sizeof r);
        at += sizeof r;
    }
    if (!font.atlas.empty()) std::memcpy(at, font.atlas.data(), font.atlas.size());
    bake_cache::Write(FontCachePath(font), kMagic, kVersion, BakeKey(font), blob.data(), blob.size());
}

}  // namespace engine::ui::detail

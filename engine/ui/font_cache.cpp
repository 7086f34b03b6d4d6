// The baked signed-distance atlas of a font is kept in the user's cache folder
// ($XDG_CACHE_HOME/snowbound, else ~/.cache/snowbound), named by a hash of everything the bake
// reads: the font files' bytes, the bake parameters and the glyph list. A missing, short or
// mismatched file is baked anew and rewritten (through a temporary file, so a reader never sees
// half of one); a cache that cannot be written only costs the next start its time.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "engine/assets.h"
#include "engine/ui/ui_internal.h"

namespace engine::ui::detail {

namespace {

constexpr std::uint32_t kMagic = 0x53444631;  // "SDF1"
constexpr std::uint32_t kVersion = 1;

struct Hash {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a
    void Add(const void* data, std::size_t n) {
        auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    }
    template <class T>
    void Add(const T& v) {
        Add(&v, sizeof v);
    }
};

std::uint64_t BakeKey(const FontData& font) {
    Hash h;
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

struct Header {
    std::uint32_t magic, version;
    std::uint64_t key;
    std::uint32_t glyphs;
    std::int32_t width, height;
};

}  // namespace

std::string FontCachePath(const FontData& font) {
    const std::string dir = Assets::CacheFolder();
    if (dir.empty()) return {};
    char name[64];
    std::snprintf(name, sizeof name, "font-%016llx.sdf", static_cast<unsigned long long>(BakeKey(font)));
    return (std::filesystem::path(dir) / name).string();
}

bool LoadBakedFont(FontData& font) {
    const std::string path = FontCachePath(font);
    if (path.empty()) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    Header h{};
    if (!in.read(reinterpret_cast<char*>(&h), sizeof h)) return false;
    if (h.magic != kMagic || h.version != kVersion || h.key != BakeKey(font) || h.glyphs != font.glyphs.size() ||
        h.width <= 0 || h.height <= 0 || h.width > 8192 || h.height > 8192)
        return false;
    std::vector<GlyphRecord> records(h.glyphs);
    std::vector<std::uint8_t> atlas(static_cast<std::size_t>(h.width) * static_cast<std::size_t>(h.height));
    if (!in.read(reinterpret_cast<char*>(records.data()), static_cast<std::streamsize>(records.size() * sizeof(GlyphRecord))) ||
        !in.read(reinterpret_cast<char*>(atlas.data()), static_cast<std::streamsize>(atlas.size())))
        return false;
    if (in.peek() != std::char_traits<char>::eof()) return false;  // not the file we wrote
    for (std::size_t k = 0; k < records.size(); ++k) {
        const GlyphRecord& r = records[k];
        Glyph& g = font.glyphs[k];
        g.x0 = r.x0, g.y0 = r.y0, g.x1 = r.x1, g.y1 = r.y1;
        g.u0 = r.u0, g.v0 = r.v0, g.u1 = r.u1, g.v1 = r.v1;
        g.hasBitmap = r.hasBitmap != 0;
    }
    font.atlasWidth = h.width;
    font.atlasHeight = h.height;
    font.atlas = std::move(atlas);
    return true;
}

void StoreBakedFont(const FontData& font) {
    const std::string path = FontCachePath(font);
    if (path.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const std::string temp = path + ".tmp" + std::to_string(static_cast<long long>(::getpid()));
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return;
        Header h{kMagic, kVersion, BakeKey(font), static_cast<std::uint32_t>(font.glyphs.size()), font.atlasWidth,
                 font.atlasHeight};
        out.write(reinterpret_cast<const char*>(&h), sizeof h);
        for (const Glyph& g : font.glyphs) {
            GlyphRecord r{g.x0, g.y0, g.x1, g.y1, g.u0, g.v0, g.u1, g.v1, g.hasBitmap ? 1u : 0u};
            out.write(reinterpret_cast<const char*>(&r), sizeof r);
        }
        out.write(reinterpret_cast<const char*>(font.atlas.data()), static_cast<std::streamsize>(font.atlas.size()));
        if (!out) {
            out.close();
            std::filesystem::remove(temp, ec);
            return;
        }
    }
    std::filesystem::rename(temp, path, ec);
    if (ec) std::filesystem::remove(temp, ec);
}

}  // namespace engine::ui::detail

// Fonts: TrueType files through stb_truetype, measured at once and baked into a signed-distance
// atlas at the first draw (so headless runs never rasterise).
#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>
#include <stb_truetype.h>

#include "engine/log.h"
#include "engine/platform/json_asset.h"
#include "engine/ui.h"
#include "engine/ui/ui_internal.h"

namespace engine::ui {

namespace detail {

FontFace::FontFace() : info(std::make_unique<stbtt_fontinfo>()) {}
FontFace::~FontFace() = default;

std::uint32_t NextCodepoint(std::string_view s, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    std::uint32_t cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        unsigned char n = byte(i + static_cast<std::size_t>(k));
        if ((n & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (n & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

const Glyph* FontData::Find(std::uint32_t cp) const {
    auto it = std::lower_bound(glyphs.begin(), glyphs.end(), cp,
                               [](const Glyph& g, std::uint32_t c) { return g.codepoint < c; });
    return it != glyphs.end() && it->codepoint == cp ? &*it : nullptr;
}

const Glyph& FontData::FindOrFallback(std::uint32_t cp) const {
    if (const Glyph* g = Find(cp)) return *g;
    if (cp == 0x00A0 || cp == 0x202F || cp == 0x2009)
        if (const Glyph* g = Find(' ')) return *g;
    if (const Glyph* g = Find('?')) return *g;
    return glyphs.front();
}

float FontData::Kerning(const Glyph& a, const Glyph& b) const {
    if (a.face != b.face) return 0;
    const FontFace& f = *faces[static_cast<std::size_t>(a.face)];
    return static_cast<float>(stbtt_GetGlyphKernAdvance(f.info.get(), a.index, b.index)) * f.scale;
}

float FontData::LineWidth(std::string_view text, std::size_t i, std::size_t& next) const {
    float width = 0;
    const Glyph* previous = nullptr;
    while (i < text.size()) {
        if (text[i] == '\n') {
            next = i + 1;
            return width;
        }
        const Glyph& g = FindOrFallback(NextCodepoint(text, i));
        if (previous) width += Kerning(*previous, g);
        width += g.advance;
        previous = &g;
    }
    next = text.size();
    return width;
}

void FontData::Bake() {
    if (baked) return;
    auto start = std::chrono::steady_clock::now();
    struct Bitmap {
        unsigned char* pixels;
        int w, h, xoff, yoff;
    };
    std::vector<Bitmap> bitmaps(glyphs.size());
    int totalArea = 0;
    for (std::size_t k = 0; k < glyphs.size(); ++k) {
        Glyph& g = glyphs[k];
        FontFace& f = *faces[static_cast<std::size_t>(g.face)];
        Bitmap& b = bitmaps[k];
        b.pixels = stbtt_GetGlyphSDF(f.info.get(), f.scale, g.index, Padding, static_cast<unsigned char>(OnEdge),
                                     PixelDistScale, &b.w, &b.h, &b.xoff, &b.yoff);
        if (!b.pixels) b.w = b.h = 0;
        totalArea += (b.w + 1) * (b.h + 1);
    }
    atlasWidth = 1024;
    // Shelf packing, rows top first.
    int x = 1, y = 1, rowHeight = 0;
    std::vector<std::pair<int, int>> places(glyphs.size());
    for (std::size_t k = 0; k < glyphs.size(); ++k) {
        const Bitmap& b = bitmaps[k];
        if (x + b.w + 1 > atlasWidth) {
            x = 1;
            y += rowHeight + 1;
            rowHeight = 0;
        }
        places[k] = {x, y};
        x += b.w + 1;
        rowHeight = std::max(rowHeight, b.h);
    }
    atlasHeight = 1;
    while (atlasHeight < y + rowHeight + 1) atlasHeight *= 2;
    atlas.assign(static_cast<std::size_t>(atlasWidth) * static_cast<std::size_t>(atlasHeight), 0);
    for (std::size_t k = 0; k < glyphs.size(); ++k) {
        Glyph& g = glyphs[k];
        Bitmap& b = bitmaps[k];
        auto [px, py] = places[k];
        for (int row = 0; row < b.h; ++row)
            std::copy_n(b.pixels + row * b.w, b.w,
                        atlas.begin() + static_cast<std::ptrdiff_t>((py + row) * atlasWidth + px));
        if (b.pixels) stbtt_FreeSDF(b.pixels, nullptr);
        g.hasBitmap = b.w > 0 && b.h > 0;
        g.x0 = static_cast<float>(b.xoff);
        g.x1 = static_cast<float>(b.xoff + b.w);
        g.y1 = static_cast<float>(-b.yoff);
        g.y0 = static_cast<float>(-(b.yoff + b.h));
        g.u0 = static_cast<float>(px) / static_cast<float>(atlasWidth);
        g.u1 = static_cast<float>(px + b.w) / static_cast<float>(atlasWidth);
        g.v0 = static_cast<float>(py) / static_cast<float>(atlasHeight);          // top row
        g.v1 = static_cast<float>(py + b.h) / static_cast<float>(atlasHeight);    // bottom row
    }
    (void)totalArea;
    baked = true;
    bakeMilliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace detail

namespace {

// The characters a label can show: Latin-1 and the punctuation that number grouping and
// typography use. Other characters draw as '?'.
std::vector<std::uint32_t> Charset() {
    std::vector<std::uint32_t> cps;
    for (std::uint32_t c = 32; c < 127; ++c) cps.push_back(c);
    for (std::uint32_t c = 160; c < 256; ++c) cps.push_back(c);
    for (std::uint32_t c : {0x2009u, 0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2022u, 0x2026u,
                            0x202Fu, 0x20ACu, 0x2190u, 0x2191u, 0x2192u, 0x2193u, 0x2605u, 0x2744u})
        cps.push_back(c);
    return cps;
}

const std::vector<std::string>& BuiltInFontFiles() {
    static const std::vector<std::string> files = {
        "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    };
    return files;
}

std::unique_ptr<Asset> LoadFont(std::string_view name) {
    std::string relative = "fonts/" + std::string(name) + ".json";
    std::string path = Assets::PathOf(relative);
    std::ifstream probe(path);
    if (!probe) {
        if (name == "default") return Font::FromFiles("built-in default font", BuiltInFontFiles());
        throw AssetError(relative + ": : no such font file");
    }
    nlohmann::json json = json_asset::Parse(relative, Assets::ReadText(relative));
    if (!json.is_object() || !json.contains("files") || !json["files"].is_array() || json["files"].empty())
        throw AssetError(relative + ": /files: expected a non-empty array of font file paths");
    std::vector<std::string> files;
    for (std::size_t i = 0; i < json["files"].size(); ++i) {
        const auto& f = json["files"][i];
        if (!f.is_string()) throw AssetError(relative + ": /files/" + std::to_string(i) + ": expected a path");
        std::string p = f.get<std::string>();
        files.push_back(!p.empty() && p[0] == '/' ? p : Assets::PathOf("fonts/" + p));
    }
    for (const auto& [key, value] : json.items())
        if (key != "files") throw AssetError(relative + ": " + json_asset::Child("", key) + ": unknown key");
    return Font::FromFiles(relative, files);
}

// stb_truetype trusts the file it is given: before it reads one, the table directory and every
// table must lie inside the bytes read, and the tables it needs must be there (an empty or cut
// file would otherwise be read past its end).
std::uint32_t ReadBigEndian(const unsigned char* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
    return v;
}

// The character map stb_truetype will use (the last Unicode one, as it picks) lies inside the cmap
// table, in a format it reads, with every array and lookup it follows inside the subtable.
bool CharacterMapInside(const unsigned char* data, std::uint32_t cmap, std::uint32_t cmapLength) {
    const std::uint64_t records = ReadBigEndian(data + cmap + 2, 2);
    if (cmapLength < 4 + 8 * records) return false;
    std::uint64_t chosen = 0;
    bool found = false;
    for (std::uint64_t i = 0; i < records; ++i) {
        const unsigned char* r = data + cmap + 4 + 8 * i;
        const std::uint32_t platform = ReadBigEndian(r, 2), encoding = ReadBigEndian(r + 2, 2);
        if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))) {
            chosen = ReadBigEndian(r + 4, 4);
            found = true;
        }
    }
    if (!found) return true;  // no Unicode map: stb_truetype refuses the font itself
    if (chosen + 8 > cmapLength) return false;
    const unsigned char* t = data + cmap + chosen;
    const std::uint64_t room = cmapLength - chosen;
    switch (ReadBigEndian(t, 2)) {
        case 0: {
            const std::uint64_t length = ReadBigEndian(t + 2, 2);
            return length >= 6 && length <= room;
        }
        case 6: return 10 + 2 * std::uint64_t{ReadBigEndian(t + 8, 2)} <= room;
        case 12:
        case 13: {
            if (room < 16) return false;
            const std::uint64_t length = ReadBigEndian(t + 4, 4);
            return length <= room && 16 + 12 * std::uint64_t{ReadBigEndian(t + 12, 4)} <= length;
        }
        case 4: {
            const std::uint64_t length = ReadBigEndian(t + 2, 2);
            if (length > room || length < 14) return false;
            const std::uint64_t segments = ReadBigEndian(t + 6, 2) / 2;
            if (segments == 0 || 16 + 8 * segments > length) return false;
            // The binary search trusts these three: only the values the format defines keep it
            // inside the arrays.
            std::uint64_t power = 1, log = 0;
            while (power * 2 <= segments) power *= 2, ++log;
            if (ReadBigEndian(t + 8, 2) / 2 != power || ReadBigEndian(t + 10, 2) != log ||
                ReadBigEndian(t + 12, 2) / 2 != segments - power)
                return false;
            for (std::uint64_t i = 0; i < segments; ++i) {
                const std::uint64_t end = ReadBigEndian(t + 14 + 2 * i, 2);
                const std::uint64_t start = ReadBigEndian(t + 16 + 2 * segments + 2 * i, 2);
                const std::uint64_t rangeAt = 16 + 6 * segments + 2 * i;
                const std::uint64_t range = ReadBigEndian(t + rangeAt, 2);
                if (range != 0 && start <= end && rangeAt + range + 2 * (end - start) + 2 > length) return false;
            }
            return true;
        }
        default: return false;  // formats stb_truetype does not read
    }
}

bool TablesInside(const std::vector<unsigned char>& bytes) {
    const std::size_t size = bytes.size();
    const unsigned char* data = bytes.data();
    if (size < 12) return false;
    std::size_t start = 0;
    if (std::equal(data, data + 4, "ttcf")) {
        if (size < 16) return false;
        start = ReadBigEndian(data + 12, 4);  // the first font of the collection
        if (start > size || size - start < 12) return false;
    }
    const unsigned char* font = data + start;
    if (ReadBigEndian(font, 4) != 0x00010000u && !std::equal(font, font + 4, "true")) return false;
    const std::size_t tables = ReadBigEndian(font + 4, 2);
    if ((size - start - 12) / 16 < tables) return false;
    // The tables stb_truetype reads for TrueType outlines, with the bytes it reads at fixed offsets.
    struct Needed {
        const char* tag;
        std::uint32_t minimum;
        std::uint32_t offset = 0, length = 0;
        bool found = false;
    } needed[] = {{"cmap", 4}, {"head", 54}, {"hhea", 36}, {"hmtx", 0}, {"loca", 0}, {"glyf", 0}, {"maxp", 6}};
    for (std::size_t i = 0; i < tables; ++i) {
        const unsigned char* record = font + 12 + 16 * i;
        const std::uint32_t offset = ReadBigEndian(record + 8, 4), length = ReadBigEndian(record + 12, 4);
        if (offset > size || length > size - offset) return false;
        for (Needed& n : needed)
            if (std::equal(record, record + 4, n.tag)) {
                if (length < n.minimum) return false;
                n.found = true;
                n.offset = offset;
                n.length = length;
            }
    }
    if (!std::all_of(std::begin(needed), std::end(needed), [](const Needed& n) { return n.found; })) return false;
    if (!CharacterMapInside(data, needed[0].offset, needed[0].length)) return false;
    const Needed &head = needed[1], &hhea = needed[2], &hmtx = needed[3], &loca = needed[4], &maxp = needed[6];
    // Glyph offsets (one more than there are glyphs) and the horizontal metrics of every glyph.
    const std::uint64_t glyphs = ReadBigEndian(data + maxp.offset + 4, 2);
    const std::uint64_t longMetrics = ReadBigEndian(data + hhea.offset + 34, 2);
    const std::uint64_t locaEntry = ReadBigEndian(data + head.offset + 50, 2) ? 4 : 2;
    if (loca.length < (glyphs + 1) * locaEntry) return false;
    if (longMetrics == 0 || longMetrics > glyphs) return false;
    return hmtx.length >= 4 * longMetrics + 2 * (glyphs - longMetrics);
}

const bool fontLoaderRegistered = [] {
    Assets::RegisterLoader(Font::AssetKind, LoadFont);
    return true;
}();

}  // namespace

Font::Font() : _data(std::make_unique<detail::FontData>()) {}
Font::~Font() = default;

std::unique_ptr<Font> Font::FromFiles(std::string_view file, const std::vector<std::string>& paths) {
    auto font = std::make_unique<Font>();
    detail::FontData& d = *font->_data;
    d.file = file;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::ifstream in(paths[i], std::ios::binary);
        std::string where = std::string(file) + ": /files/" + std::to_string(i) + ": ";
        if (!in) throw AssetError(where + "cannot read " + paths[i]);
        auto face = std::make_unique<detail::FontFace>();
        face->path = paths[i];
        face->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!TablesInside(face->bytes) ||
            !stbtt_InitFont(face->info.get(), face->bytes.data(), stbtt_GetFontOffsetForIndex(face->bytes.data(), 0)))
            throw AssetError(where + "not a TrueType font: " + paths[i]);
        face->scale = stbtt_ScaleForPixelHeight(face->info.get(), detail::FontData::BakeSize);
        d.faces.push_back(std::move(face));
    }
    if (d.faces.empty()) throw AssetError(std::string(file) + ": /files: no font files");
    const detail::FontFace& first = *d.faces.front();
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(first.info.get(), &ascent, &descent, &gap);
    d.ascent = static_cast<float>(ascent) * first.scale;
    d.descent = static_cast<float>(descent) * first.scale;
    d.lineGap = static_cast<float>(gap) * first.scale;
    for (std::uint32_t cp : Charset()) {
        for (std::size_t f = 0; f < d.faces.size(); ++f) {
            detail::FontFace& face = *d.faces[f];
            int index = stbtt_FindGlyphIndex(face.info.get(), static_cast<int>(cp));
            if (index <= 0 || index >= face.info->numGlyphs) continue;  // none, or past the glyph tables
            detail::Glyph g;
            g.codepoint = cp;
            g.face = static_cast<int>(f);
            g.index = index;
            int advance = 0, bearing = 0;
            stbtt_GetGlyphHMetrics(face.info.get(), index, &advance, &bearing);
            g.advance = static_cast<float>(advance) * face.scale;
            d.glyphs.push_back(g);
            break;
        }
    }
    if (!d.Find('?')) throw AssetError(std::string(file) + ": /files: the fonts have no '?' glyph");
    return font;
}

Font& Font::Default() { return Assets::Load<Font>("default"); }

Vector2 Font::Measure(std::string_view text, float size, float lineSpacing) const {
    const detail::FontData& d = *_data;
    float k = size / detail::FontData::BakeSize;
    float widest = 0;
    int lines = 0;
    std::size_t i = 0;
    do {
        std::size_t next = 0;
        widest = std::max(widest, d.LineWidth(text, i, next));
        i = next;
        ++lines;
    } while (i < text.size());
    if (!text.empty() && text.back() == '\n') ++lines;
    return {widest * k, static_cast<float>(lines) * d.LineHeight() * k * lineSpacing};
}

}  // namespace engine::ui

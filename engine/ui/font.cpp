// Fonts: TrueType files through stb_truetype, measured at once and baked into a signed-distance
// atlas at the first draw (so headless runs never rasterise).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <iterator>

#include <nlohmann/json.hpp>
#include <stb_truetype.h>

#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/shared/json_asset.h"
#include "engine/shared/work_ahead.h"
#include "engine/text.h"
#include "engine/ui.h"
#include "engine/ui/ui_internal.h"

namespace engine::ui {

namespace detail {

FontFace::FontFace() : info(std::make_unique<stbtt_fontinfo>()) {}
FontFace::~FontFace() = default;

// Decodes the UTF-8 sequence at i and moves i past it; the caller must make sure that i <
// s.size(). Malformed input yields U+FFFD and moves on by a single byte, so loops over a text
// always advance and pick up again at the next valid lead byte.
std::uint32_t NextCodepoint(std::string_view s, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    // The number of continuation bytes the lead byte announces; -1 for a byte that cannot start a
    // sequence, such as a stray continuation byte.
    int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // extra bytes. E2 82 AC gives 0x2, then 0x82, then 0x20AC.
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

// Binary search, so glyphs must stay sorted by codepoint. FromFiles gets that order from Charset,
// whose list ascends.
const Glyph* FontData::Find(std::uint32_t cp) const {
    auto it = std::lower_bound(glyphs.begin(), glyphs.end(), cp,
                               [](const Glyph& g, std::uint32_t c) { return g.codepoint < c; });
    return it != glyphs.end() && it->codepoint == cp ? &*it : nullptr;
}

const Glyph* FontData::FindDrawn(std::uint32_t cp) const {
    if (const Glyph* g = Find(cp)) return g;
    // The no-break, narrow no-break and thin spaces borrow the plain space when no face has them,
    // so FirstMissing does not report them either.
    if (cp == 0x00A0 || cp == 0x202F || cp == 0x2009) return Find(' ');
    return nullptr;
}

const Glyph& FontData::FindOrFallback(std::uint32_t cp) const {
    if (const Glyph* g = FindDrawn(cp)) return *g;
    // A text the checks did not see (made at run time): say so once per character.
    if (std::find(warnedMissing.begin(), warnedMissing.end(), cp) == warnedMissing.end()) {
        warnedMissing.push_back(cp);
        Log::Warning(file + ": no glyph for " + CodepointName(cp) + ", drawn as '?'");
    }
    // FromFiles refuses a font without '?', so a font it built finds its fallback here.
    if (const Glyph* g = Find('?')) return *g;
    return glyphs.front();
}

std::string CodepointName(std::uint32_t cp) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
    return name;
}

float FontData::Kerning(const Glyph& a, const Glyph& b) const {
    // Glyph indices count within one face, so a pair from two faces has no kerning entry to look
    // up.
    if (a.face != b.face) return 0;
    const FontFace& f = *faces[static_cast<std::size_t>(a.face)];
    return static_cast<float>(stbtt_GetGlyphKernAdvance(f.info.get(), a.index, b.index)) * f.scale;
}

// Measures from i up to the next newline or the end, in pixels at BakeSize. next receives the
// start of the following line, past the newline, or text.size() when the text ends.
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
    // Waits for a bake already started by BakeAhead, and get() rethrows what it threw. get() also
    // leaves the future invalid, so a later call skips this. BakeHere then returns at once if that
    // bake succeeded.
    if (_bakeAhead.valid()) _bakeAhead.get();
    BakeHere();
}

void FontData::BakeAhead() {
    // The valid() test keeps a second task from starting while the first one's result is
    // uncollected. The task holds this, so the FontData must not move or go away before it ends.
    if (!baked && !_bakeAhead.valid()) _bakeAhead = WorkAhead(kWorkAhead, [this] { BakeHere(); });
}

// Long on purpose: cache look-up, distance fields, shelf packing and the cache write of one atlas,
// in the order they depend on each other; it runs once per font.
void FontData::BakeHere() {
    if (baked) return;
    auto start = std::chrono::steady_clock::now();
    // A cache hit skips rasterising and packing altogether; fromCache records which way the atlas
    // came about.
    fromCache = LoadBakedFont(*this);
    if (fromCache) {
        baked = true;
        bakeMilliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        return;
    }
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
        // stb_truetype sizes the distance field's buffers from the outline's point count and the
        // glyph box without checking either (an int product of the box's pixel sides): a damaged
        // outline, an inverted box or one far larger than any letter leaves the glyph empty.
        stbtt_vertex* shape = nullptr;
        // The outline is fetched just for its point count, so it is freed straight away.
        const int points = stbtt_GetGlyphShape(f.info.get(), g.index, &shape);
        stbtt_FreeShape(f.info.get(), shape);
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        const bool boxed = stbtt_GetGlyphBox(f.info.get(), g.index, &x0, &y0, &x1, &y1) != 0;
        b = Bitmap{nullptr, 0, 0, 0, 0};
        // The box is in font units, hence the scaling before it is compared with a limit in
        // pixels. A glyph without a box, such as a space, passes and simply gets no pixels from
        // the call below.
        const bool boxSane = !boxed || (x0 <= x1 && y0 <= y1 && (x1 - x0) * f.scale <= MaxGlyphPixels &&
                                        (y1 - y0) * f.scale <= MaxGlyphPixels);
        if (points >= 0 && points <= MaxGlyphPoints && boxSane)
            b.pixels = stbtt_GetGlyphSDF(f.info.get(), f.scale, g.index, Padding, static_cast<unsigned char>(OnEdge),
                                         PixelDistScale, &b.w, &b.h, &b.xoff, &b.yoff);
        // Keeps a glyph without pixels in the packing as a zero-sized entry, so bitmaps, places
        // and glyphs share the same index.
        if (!b.pixels) b.w = b.h = 0;
        totalArea += (b.w + 1) * (b.h + 1);
    }
    atlasWidth = 1024;
    // Shelf packing, rows top first.
    int x = 1, y = 1, rowHeight = 0;
    std::vector<std::pair<int, int>> places(glyphs.size());
    for (std::size_t k = 0; k < glyphs.size(); ++k) {
        const Bitmap& b = bitmaps[k];
        // Starts a new shelf when the glyph and its one-pixel gap no longer fit. At x = 990 a
        // glyph 40 wide needs 1031 of 1024 columns, so it goes to x = 1, below the tallest glyph
        // of the finished row.
        if (x + b.w + 1 > atlasWidth) {
            x = 1;
            y += rowHeight + 1;
            rowHeight = 0;
        }
        places[k] = {x, y};
        x += b.w + 1;
        rowHeight = std::max(rowHeight, b.h);
    }
    // The height is the smallest power of two that holds the last shelf: with y = 300 and
    // rowHeight = 50, 351 rows are needed and 512 are taken.
    atlasHeight = 1;
    while (atlasHeight < y + rowHeight + 1) atlasHeight *= 2;
    // Zero fill leaves the gaps between glyphs at the far-outside value of the distance field.
    atlas.assign(static_cast<std::size_t>(atlasWidth) * static_cast<std::size_t>(atlasHeight), 0);
    for (std::size_t k = 0; k < glyphs.size(); ++k) {
        Glyph& g = glyphs[k];
        Bitmap& b = bitmaps[k];
        auto [px, py] = places[k];
        for (int row = 0; row < b.h; ++row)
            std::copy_n(b.pixels + row * b.w, b.w,
                        atlas.begin() + static_cast<std::ptrdiff_t>((py + row) * atlasWidth + px));
        // Only after the rows are copied, as the atlas keeps its own copy of the pixels.
        if (b.pixels) stbtt_FreeSDF(b.pixels, nullptr);
        g.hasBitmap = b.w > 0 && b.h > 0;
        g.x0 = static_cast<float>(b.xoff);
        g.x1 = static_cast<float>(b.xoff + b.w);
        // stb_truetype counts yoff downwards from the baseline, while the glyph box here has y
        // going up. With yoff = -30 and h = 40 the top y1 is 30 and the bottom y0 is -10.
        g.y1 = static_cast<float>(-b.yoff);
        g.y0 = static_cast<float>(-(b.yoff + b.h));
        g.u0 = static_cast<float>(px) / static_cast<float>(atlasWidth);
        g.u1 = static_cast<float>(px + b.w) / static_cast<float>(atlasWidth);
        g.v0 = static_cast<float>(py) / static_cast<float>(atlasHeight);          // top row
        g.v1 = static_cast<float>(py + b.h) / static_cast<float>(atlasHeight);    // bottom row
    }
    (void)totalArea;
    baked = true;
    StoreBakedFont(*this);
    bakeMilliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace detail

namespace {

// The characters a label can show: Latin-1 and the punctuation that number grouping and
// typography use. Other characters draw as '?'.
std::vector<std::uint32_t> Charset() {
    // The list must ascend, because the glyphs are stored in this order and Find searches them by
    // halves. A new character belongs in its numeric place, not at the end.
    std::vector<std::uint32_t> cps;
    for (std::uint32_t c = 32; c < 127; ++c) cps.push_back(c);
    for (std::uint32_t c = 160; c < 256; ++c) cps.push_back(c);
    for (std::uint32_t c : {0x2009u, 0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2022u, 0x2026u,
                            0x202Fu, 0x20ACu, 0x2190u, 0x2191u, 0x2192u, 0x2193u, 0x2605u, 0x2713u, 0x2744u})
        cps.push_back(c);
    return cps;
}

// The order matters: FromFiles takes a character from the first face that has it, and the line
// metrics from the first file.
const std::vector<std::string>& BuiltInFontFiles() {
    static const std::vector<std::string> files = {
        "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    };
    return files;
}

// A run that draws will want the atlas at its first label: it is baked (or read from the cache)
// beside the rest of the loading. Headless runs never bake.
std::unique_ptr<Font> BakingAhead(std::unique_ptr<Font> font) {
    const Runtime* runtime = Runtime::CurrentOrNull();
    if (runtime && !runtime->Headless()) font->Data().BakeAhead();
    return font;
}

std::unique_ptr<Asset> LoadFont(std::string_view name) {
    std::string relative = "fonts/" + std::string(name) + ".json";
    std::string path = Assets::PathOf(relative);
    std::ifstream probe(path);
    // Only "default" can do without a description file; any other missing name is an error.
    if (!probe) {
        if (name == "default") return BakingAhead(Font::FromFiles("built-in default font", BuiltInFontFiles()));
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
        // A path starting with '/' is used as it stands; others are looked up in the fonts folder
        // of the assets.
        files.push_back(!p.empty() && p[0] == '/' ? p : Assets::PathOf("fonts/" + p));
    }
    // Rejecting other keys turns a misspelt one into an error instead of a setting that silently
    // does nothing.
    for (const auto& [key, value] : json.items())
        if (key != "files") throw AssetError(relative + ": " + json_asset::Child("", key) + ": unknown key");
    return BakingAhead(Font::FromFiles(relative, files));
}

// The variable exists for its initialiser, which registers the loader during static
// initialisation.
const bool fontLoaderRegistered = [] {
    Assets::RegisterLoader(Font::AssetKind, LoadFont);
    return true;
}();

}  // namespace

Font::Font() : _data(std::make_unique<detail::FontData>()) {}
Font::~Font() = default;

// Loads the faces and the metrics of the whole character set but draws nothing, so text can be
// measured before any atlas exists. Unreadable or damaged files throw an AssetError naming the
// entry in /files.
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
        // stb_truetype keeps a pointer into these bytes rather than a copy, so they must live
        // unchanged as long as info does; FontFace holds both.
        face->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::string why;
        // Comes before any stb_truetype call on the bytes, since that library does not check
        // offsets against the file size.
        if (!detail::CheckTrueType(face->bytes, why)) throw AssetError(where + paths[i] + ": " + why);
        const int offset = stbtt_GetFontOffsetForIndex(face->bytes.data(), 0);
        if (offset < 0 || !stbtt_InitFont(face->info.get(), face->bytes.data(), offset))
            throw AssetError(where + paths[i] + ": not a TrueType font");
        face->scale = stbtt_ScaleForPixelHeight(face->info.get(), detail::FontData::BakeSize);
        d.faces.push_back(std::move(face));
    }
    if (d.faces.empty()) throw AssetError(std::string(file) + ": /files: no font files");
    // Line height follows the first face alone, so a character borrowed from a later face does not
    // change the spacing of its line.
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
            // Index 0 means the face lacks the character, so the next face is tried. One found
            // only in the second file gets face = 1.
            if (index == 0) continue;
            if (index >= face.info->numGlyphs)
                throw AssetError(std::string(file) + ": /files/" + std::to_string(f) + ": " + face.path +
                                 ": the character map names glyph " + std::to_string(index) + " of " +
                                 std::to_string(face.info->numGlyphs));
            if (std::string why; !detail::CheckTrueTypeGlyph(face.bytes, index, why))
                throw AssetError(std::string(file) + ": /files/" + std::to_string(f) + ": " + face.path + ": " + why);
            detail::Glyph g;
            g.codepoint = cp;
            g.face = static_cast<int>(f);
            g.index = index;
            int advance = 0, bearing = 0;
            stbtt_GetGlyphHMetrics(face.info.get(), index, &advance, &bearing);
            g.advance = static_cast<float>(advance) * face.scale;
            d.glyphs.push_back(g);
            // The first face with the character wins; going on would store the same codepoint once
            // per face.
            break;
        }
    }
    if (!d.Find('?')) throw AssetError(std::string(file) + ": /files: the fonts have no '?' glyph");
    return font;
}

Font& Font::Default() { return Assets::Load<Font>("default"); }

void Font::Bake() { _data->Bake(); }

// Returns the first character that would be drawn as a fallback, or 0 when there is none. Newlines
// are skipped because they break the line and need no glyph. Malformed UTF-8 shows up as U+FFFD,
// which Charset does not list.
std::uint32_t Font::FirstMissing(std::string_view utf8) const {
    for (std::size_t i = 0; i < utf8.size();) {
        if (utf8[i] == '\n') {
            ++i;
            continue;
        }
        const std::uint32_t cp = detail::NextCodepoint(utf8, i);
        if (!_data->FindDrawn(cp)) return cp;
    }
    return 0;
}

namespace {
// --check-assets: every text a file shows and every fixed text of the code, in the font it is
// drawn with (the code's texts in the default font, the one the advert card and labels use).
// A font that does not load is reported by the font check itself; its texts are not checked.
void CheckTexts(std::string_view file, const std::vector<SceneObject*>& roots, std::vector<std::string>& problems) {
    // A null in stands for a text of the code, which has no component to name its font and so is
    // checked in the default one.
    auto check = [&](const std::string& where, std::string_view text, const Text* in) {
        const Font* font = nullptr;
        try {
            font = in ? &in->GetFont() : &Font::Default();
        } catch (const AssetError&) {
            return;
        }
        if (std::uint32_t cp = font->FirstMissing(text))
            problems.push_back(where + ": \"" + std::string(text) + "\" has " + detail::CodepointName(cp) +
                               ", which the font " + font->AssetName() + " cannot draw");
    };
    // An empty file name selects the fixed texts of the code; otherwise the Text components under
    // the roots are checked.
    if (file.empty()) {
        for (std::string_view text : engine::Text::CodeTexts()) check("code", text, nullptr);
        return;
    }
    std::vector<Text*> texts;
    for (SceneObject* root : roots) {
        texts.clear();
        root->GetComponentsInChildren(texts, true);
        for (const Text* t : texts) check(std::string(file) + ": " + t->Object().Path(), t->GetText(), t);
    }
}

const bool textCheckRegistered = [] {
    AssetChecks::Register(CheckTexts);
    return true;
}();
}  // namespace

Vector2 Font::Measure(std::string_view text, float size, float lineSpacing) const {
    const detail::FontData& d = *_data;
    // Widths and line height are stored at BakeSize, so one factor scales both to the wanted size.
    float k = size / detail::FontData::BakeSize;
    float widest = 0;
    int lines = 0;
    std::size_t i = 0;
    // The body runs at least once, so an empty text still measures one line high.
    do {
        std::size_t next = 0;
        widest = std::max(widest, d.LineWidth(text, i, next));
        i = next;
        ++lines;
    } while (i < text.size());
    // The loop ends once a final newline is consumed, so the empty line after it is added here:
    // "a\n" counts 1 in the loop and 2 in the end.
    if (!text.empty() && text.back() == '\n') ++lines;
    return {widest * k, static_cast<float>(lines) * d.LineHeight() * k * lineSpacing};
}

}  // namespace engine::ui

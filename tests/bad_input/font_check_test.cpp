// Font files broken where stb_truetype would read outside them (it checks no offsets): each is
// refused at load with what is wrong, and a font that loads can be measured and baked.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/ui.h"
#include "engine/ui/ui_internal.h"
#include "support/harness.h"

using namespace testing_support;

namespace {

// Takes a real TrueType font apart by byte offset, breaks one thing at a time and loads the result
// through the engine. Ttf holds the whole file as a string and finds its way from the table
// directory to single glyphs, so a case can overwrite exactly one field. LoadProblem turns a load
// into text: the AssetError message, or empty when the font loaded, measured and baked. One test
// pairs chosen damage with the expected message; the other scatters random bytes and accepts
// either outcome. Both start each trial from a fresh copy of the real font.
const char* kRealFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Big-endian fields of a TrueType file, and its tables by tag.
struct Ttf {
    std::string bytes;
    std::uint32_t U16(std::size_t o) const {
        // The casts to unsigned char stop a byte of 0x80 or more from being sign-extended: FF FE
        // must read as 65534, not as a negative number with all its high bits set.
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[o]) << 8 | static_cast<unsigned char>(bytes[o + 1]));
    }
    std::uint32_t U32(std::size_t o) const { return U16(o) << 16 | U16(o + 2); }
    // Keeps only the low 16 bits of v, so 0x12345 would be stored as 0x2345. The file never
    // changes length.
    void Put16(std::size_t o, std::uint32_t v) {
        bytes[o] = static_cast<char>(v >> 8);
        bytes[o + 1] = static_cast<char>(v);
    }
    void Put32(std::size_t o, std::uint32_t v) {
        Put16(o, v >> 16);
        Put16(o + 2, v & 0xFFFF);
    }
    bool Has(const char* tag) const {
        // The directory starts after a 12-byte header that has the table count at byte 4; each
        // record is 16 bytes and begins with its four-letter tag.
        for (std::size_t i = 0; i < U16(4); ++i)
            if (bytes.compare(12 + 16 * i, 4, tag) == 0) return true;
        return false;
    }
    // Offset of the table directory record for `tag`.
    std::size_t Record(const char* tag) const {
        for (std::size_t i = 0; i < U16(4); ++i)
            if (bytes.compare(12 + 16 * i, 4, tag) == 0) return 12 + 16 * i;
        // ADD_FAILURE marks the test as failed without ending it, so a value still has to be
        // returned.
        ADD_FAILURE() << "no " << tag;
        return 0;
    }
    // In a directory record the word at +8 is the table's offset from the start of the file and
    // the one at +12 is its length.
    std::size_t Table(const char* tag) const { return U32(Record(tag) + 8); }
    bool LongLoca() const { return U16(Table("head") + 50) == 1; }
    std::uint32_t NumGlyphs() const { return U16(Table("maxp") + 4); }
    // The loca table has one entry more than there are glyphs, so g may equal NumGlyphs(), which
    // gives the end of the last glyph. Short entries hold half the offset: a stored 300 means byte
    // 600 of glyf.
    std::size_t GlyphStart(std::uint32_t g) const {
        const std::size_t loca = Table("loca");
        return LongLoca() ? U32(loca + 4 * g) : 2 * U16(loca + 2 * g);
    }
    // Calls f(offset in file, length) for every glyph with an outline.
    void EachGlyph(const std::function<void(std::uint32_t, std::size_t, std::size_t)>& f) const {
        const std::size_t glyf = Table("glyf");
        for (std::uint32_t g = 0; g < NumGlyphs(); ++g) {
            // A glyph without an outline, such as a space, has equal start and end entries and is
            // skipped.
            std::size_t a = GlyphStart(g), z = GlyphStart(g + 1);
            if (z > a) f(g, glyf + a, z - a);
        }
    }
    // Leaves the format 4 character map as the only Unicode one (the others become Macintosh
    // maps, which are not read) and returns its offset.
    std::size_t OnlyCmap4() {
        const std::size_t cmap = Table("cmap");
        std::size_t map = 0;
        // Encoding records are 8 bytes each after a 4-byte header: platform, encoding, then an
        // offset counted from the start of cmap. The first format 4 map found is kept and
        // relabelled platform 3, encoding 1 (Windows Unicode); a later one is demoted like the
        // rest. A map of 0 can stand for "none yet" because no subtable lies at the start of the
        // file.
        for (std::size_t i = 0; i < U16(cmap + 2); ++i) {
            std::size_t r = cmap + 4 + 8 * i;
            if (U16(cmap + U32(r + 4)) == 4 && map == 0) {
                map = cmap + U32(r + 4);
                Put16(r, 3);
                Put16(r + 2, 1);
            } else {
                Put16(r, 1);
            }
        }
        EXPECT_NE(map, 0u) << "the font has a format 4 map";
        return map;
    }
};

// Reuses one file name, so each call replaces the font of the call before. Only AssetError becomes
// a returned message; another exception type escapes and fails the test.
std::string LoadProblem(const TempDir& dir, const std::string& bytes) {
    const std::string path = dir.File("font.ttf");
    WriteFile(path, bytes);
    try {
        auto font = engine::ui::Font::FromFiles("fonts/test.json", {path});
        font->Measure("Snowbound ?", 32, 1);
        font->Data().Bake();
    } catch (const engine::AssetError& e) {
        return e.what();
    }
    return "";
}

TEST(FontCheck, TablesThatPointOutsideTheFileAreRefused) {
    Harness h;
    TempDir dir;
    const Ttf real{ReadFile(kRealFont)};
    // If the untouched font were refused, the refusals below would prove nothing about the damage,
    // so the test stops here.
    ASSERT_EQ(LoadProblem(dir, real.bytes), "") << "the real font loads";
    struct Case {
        const char* what;
        std::function<void(Ttf&)> breakIt;
        const char* says;
    };
    const Case cases[] = {
        {"table count", [](Ttf& f) { f.Put16(4, 0xFFFF); }, "truncated table directory"},
        {"table offset", [](Ttf& f) { f.Put32(f.Record("glyf") + 8, static_cast<std::uint32_t>(f.bytes.size())); },
         "truncated: a table lies beyond the end of the file"},
        {"table length", [](Ttf& f) { f.Put32(f.Record("cmap") + 12, 0xFFFFFFF0u); }, "truncated: a table lies beyond"},
        {"missing table", [](Ttf& f) { f.bytes.replace(f.Record("loca"), 4, "xxxx"); }, "no loca table"},
        {"glyph count", [](Ttf& f) { f.Put16(f.Table("maxp") + 4, 0); }, "the font has no glyphs"},
        {"metrics count", [](Ttf& f) { f.Put16(f.Table("hhea") + 34, 0xFFFF); }, "truncated hmtx table"},
        {"glyph location", [](Ttf& f) {
             // The entry at index NumGlyphs() is the end of the last glyph. In the short format
             // 0xFFFF stands for byte 131070.
             const std::size_t loca = f.Table("loca");
             const std::uint32_t last = f.NumGlyphs();
             if (f.LongLoca()) f.Put32(loca + 4 * last, 0x7FFFFFFF);
             else f.Put16(loca + 2 * last, 0xFFFF);
         }, "lies outside the glyf table"},
        {"location format", [](Ttf& f) { f.Put16(f.Table("head") + 50, 7); }, "unknown glyph location format"},
        {"character map offset", [](Ttf& f) {
             const std::size_t cmap = f.Table("cmap");
             for (std::size_t i = 0; i < f.U16(cmap + 2); ++i) f.Put32(cmap + 4 + 8 * i + 4, 0x00FFFFFF);
         }, "the character map is outside the cmap table"},
        // The first record renamed: stb_truetype reads the first of two cmap tables (found by the fuzzer).
        {"table listed twice", [](Ttf& f) { f.bytes.replace(12, 4, "cmap"); }, "map"},
        {"character map search", [](Ttf& f) { f.Put16(f.OnlyCmap4() + 8, 0xFFFE); }, "search fields do not match"},
        {"character map glyphs", [](Ttf& f) {
             const std::size_t map = f.OnlyCmap4();
             // The field at +6 holds twice the segment count. After the end codes, a 2-byte pad
             // and the start codes come the deltas, at 16 + 4 * segments. A delta of 0xF000 turns
             // character 0x41 into glyph 0xF041, or 61505, in a segment that maps directly. The
             // last segment, the closing one, is left alone.
             const std::size_t segments = f.U16(map + 6) / 2;
             for (std::size_t s = 0; s + 1 < segments; ++s) f.Put16(map + 16 + segments * 4 + 2 * s, 0xF000);
         }, "the character map names glyph"},
        {"outline points", [](Ttf& f) {
             f.EachGlyph([&](std::uint32_t, std::size_t at, std::size_t) {
                 // A positive contour count means a simple outline; composites have a negative
                 // one, hence the signed cast. The end points follow the 10-byte header, so with 3
                 // contours the last is at +14, and 0xFFFE there claims 65535 points.
                 if (static_cast<std::int16_t>(f.U16(at)) > 0) f.Put16(at + 10 + 2 * (f.U16(at) - 1), 0xFFFE);
             });
         }, "is truncated"},
        {"ascent below descent", [](Ttf& f) { f.Put16(f.Table("hhea") + 4, 0xFC00); }, "the ascent is not above the descent"},
        {"units per em", [](Ttf& f) { f.Put16(f.Table("head") + 18, 1); }, "units per em outside 16 to 16384"},
        {"inverted glyph box", [](Ttf& f) {
             f.EachGlyph([&](std::uint32_t, std::size_t at, std::size_t) { f.Put16(at + 6, 0x8000); });  // xMax below xMin
         }, "has an inverted bounding box"},
        {"kerning lookup list", [](Ttf& f) { f.Put16(f.Table("GPOS") + 8, 0xFFF0); }, "the GPOS table points outside itself"},
        {"kerning class records", [](Ttf& f) {
             // Every pair-kerning subtable of class format claims 65535 x 65535 records.
             const std::size_t gpos = f.Table("GPOS"), list = gpos + f.U16(gpos + 8);
             for (std::size_t i = 0; i < f.U16(list); ++i) {
                 const std::size_t lookup = list + f.U16(list + 2 + 2 * i);
                 if (f.U16(lookup) != 2) continue;
                 for (std::size_t k = 0; k < f.U16(lookup + 4); ++k) {
                     const std::size_t table = lookup + f.U16(lookup + 6 + 2 * k);
                     if (f.U16(table) != 2) continue;
                     // Value formats 4 and 0 make each record a single 2-byte advance. The claimed
                     // size is then 65535 * 65535 * 2 = 8589672450 bytes, which does not fit in 32
                     // bits.
                     f.Put16(table + 4, 4);
                     f.Put16(table + 6, 0);
                     f.Put16(table + 12, 0xFFFF);
                     f.Put16(table + 14, 0xFFFF);
                 }
             }
         }, "the GPOS table points outside itself"},
        {"kerning pairs", [](Ttf& f) { f.Put16(f.Table("kern") + 10, 0xFFFF); }, "truncated kern table"},
        {"composite loop", [](Ttf& f) {
             f.EachGlyph([&](std::uint32_t g, std::size_t at, std::size_t length) {
                 // One component with word arguments needs 18 bytes: a 10-byte header, flags,
                 // glyph index and two 2-byte arguments. Shorter outlines are left as they are.
                 if (length < 18) return;
                 f.Put16(at, 0xFFFF);     // a composite
                 f.Put16(at + 10, 0x0001);  // one component, word arguments
                 f.Put16(at + 12, g);     // ... of itself
             });
         }, "contains itself"},
    };
    for (const Case& c : cases) {
        Ttf broken = real;
        c.breakIt(broken);
        const std::string problem = LoadProblem(dir, broken.bytes);
        // rfind with position 0 matches only at the start, so the message must open with the font
        // asset, the entry in its file list and the path.
        EXPECT_EQ(problem.rfind("fonts/test.json: /files/0: " + dir.File("font.ttf") + ": ", 0), 0u) << c.what << ": " << problem;
        EXPECT_NE(problem.find(c.says), std::string::npos) << c.what << ": " << problem;
    }
}

// Random damage to the parts of the file the checks read: every outcome is a load error or a
// font that measures and bakes.
TEST(FontCheck, RandomDamageToTheTablesNeverCrashes) {
    Harness h;
    TempDir dir;
    const Ttf real{ReadFile(kRealFont)};
    // The first region is the header with the whole directory. Table regions are cut to 4096 bytes
    // so that the hits fall on the leading fields, and a region must not be empty because its
    // length is used as a divisor.
    std::vector<std::pair<std::size_t, std::size_t>> regions = {{0, 12 + 16 * real.U16(4)}};
    for (const char* tag : {"head", "hhea", "maxp", "cmap", "loca", "kern", "GPOS"})
        if (real.Has(tag))
            regions.push_back({real.Table(tag), std::min<std::size_t>(real.U32(real.Record(tag) + 12), 4096)});
    // A fixed seed makes every run produce the same damaged files, so a failure can be repeated.
    std::mt19937 rng(14);
    int loaded = 0, refused = 0;
    for (int run = 0; run < 60; ++run) {
        Ttf broken = real;
        for (int k = 0; k < 4; ++k) {
            auto [start, length] = regions[rng() % regions.size()];
            broken.bytes[start + rng() % length] = static_cast<char>(rng());
        }
        (LoadProblem(dir, broken.bytes).empty() ? loaded : refused)++;
    }
    // Only refusals are required, since a changed byte may be harmless. A crash would end the
    // whole test program.
    EXPECT_GT(refused, 0) << loaded << " loaded";
}

}  // namespace

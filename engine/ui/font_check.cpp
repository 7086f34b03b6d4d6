// stb_truetype trusts the file it is given: every offset it follows is read without a bounds
// check. Before a face reaches it, the tables it reads are checked here: the table directory, the
// metrics tables, the character map it picks, the glyph locations, each outline the game's
// character set uses (composites included, with a depth limit) and the old-style kerning table.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ui/ui_internal.h"

namespace engine::ui::detail {
namespace {

class Bytes {
public:
    explicit Bytes(const std::vector<unsigned char>& b) : _b(b) {}
    std::uint64_t Size() const { return _b.size(); }
    bool Has(std::uint64_t offset, std::uint64_t length) const {
        return offset <= _b.size() && length <= _b.size() - offset;
    }
    std::uint32_t U8(std::uint64_t o) const { return _b[o]; }
    std::uint32_t U16(std::uint64_t o) const { return static_cast<std::uint32_t>(_b[o] << 8 | _b[o + 1]); }
    std::int32_t S16(std::uint64_t o) const { return static_cast<std::int16_t>(U16(o)); }
    std::uint32_t U32(std::uint64_t o) const { return U16(o) << 16 | U16(o + 2); }

private:
    const std::vector<unsigned char>& _b;
};

struct Table {
    std::uint64_t offset = 0, length = 0;
    bool present = false;
};

struct Face {
    Table cmap, head, hhea, hmtx, maxp, loca, glyf, kern, gpos;
    std::uint32_t numGlyphs = 0;
    bool longLoca = false;
};

bool Fail(std::string& why, const std::string& what) {
    why = what;
    return false;
}

std::uint64_t GlyphOffset(const Bytes& b, const Face& f, std::uint32_t glyph) {
    return f.longLoca ? b.U32(f.loca.offset + 4ull * glyph) : 2ull * b.U16(f.loca.offset + 2ull * glyph);
}

bool CheckGlyph(const Bytes& b, const Face& f, std::uint32_t glyph, int depth, std::string& why) {
    if (glyph >= f.numGlyphs) return Fail(why, "a composite glyph names glyph " + std::to_string(glyph));
    if (depth > 8) return Fail(why, "composite glyphs nested too deeply");
    const std::uint64_t start = GlyphOffset(b, f, glyph), end = GlyphOffset(b, f, glyph + 1);
    if (start == end) return true;  // no outline (a space)
    const std::uint64_t at = f.glyf.offset + start, length = end - start;
    if (length < 10) return Fail(why, "glyph " + std::to_string(glyph) + " is truncated");
    // The bitmap made for a glyph is sized from this box: an inverted one gives a negative size.
    if (b.S16(at + 2) > b.S16(at + 6) || b.S16(at + 4) > b.S16(at + 8))
        return Fail(why, "glyph " + std::to_string(glyph) + " has an inverted bounding box");
    const std::int32_t contours = b.S16(at);
    std::uint64_t p = 10;
    if (contours >= 0) {
        const auto n = static_cast<std::uint64_t>(contours);
        if (p + 2 * n + 2 > length) return Fail(why, "glyph " + std::to_string(glyph) + " is truncated");
        std::uint64_t points = 0;
        for (std::uint64_t c = 0; c < n; ++c) {
            const std::uint64_t last = b.U16(at + p + 2 * c) + 1ull;
            if (last < points) return Fail(why, "glyph " + std::to_string(glyph) + " has contours out of order");
            points = last;
        }
        p += 2 * n;
        p += 2 + b.U16(at + p);  // instructions
        // Flags (with repeats), then the x and y coordinates they announce.
        std::uint64_t xBytes = 0, yBytes = 0;
        for (std::uint64_t i = 0; i < points;) {
            if (p >= length) return Fail(why, "glyph " + std::to_string(glyph) + " is truncated");
            const unsigned flags = b.U8(at + p);
            ++p;
            std::uint64_t repeat = 1;
            if (flags & 8) {
                if (p >= length) return Fail(why, "glyph " + std::to_string(glyph) + " is truncated");
                repeat += b.U8(at + p);
                ++p;
            }
            xBytes += repeat * ((flags & 2) ? 1 : (flags & 16) ? 0 : 2);
            yBytes += repeat * ((flags & 4) ? 1 : (flags & 32) ? 0 : 2);
            i += repeat;
        }
        if (p + xBytes + yBytes > length) return Fail(why, "glyph " + std::to_string(glyph) + " is truncated");
        return true;
    }
    for (bool more = true; more;) {
        if (p + 4 > length) return Fail(why, "glyph " + std::to_string(glyph) + " is truncated");
        const std::uint32_t flags = b.U16(at + p), component = b.U16(at + p + 2);
        p += 4;
        p += (flags & 1) ? 4 : 2;
        p += (flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0;
        if (p > length) return Fail(why, "glyph " + std::to_string(glyph) + " is truncated");
        if (component == glyph) return Fail(why, "glyph " + std::to_string(glyph) + " contains itself");
        if (!CheckGlyph(b, f, component, depth + 1, why)) return false;
        more = (flags & 0x20) != 0;
    }
    return true;
}

// A table of the directory into its slot. Of a tag listed twice stb_truetype reads the first, so
// the first is the one checked (and the one the glyph checks read).
void Take(Face& f, const std::string& name, const Table& t) {
    Table* slot = name == "cmap"   ? &f.cmap
                  : name == "head" ? &f.head
                  : name == "hhea" ? &f.hhea
                  : name == "hmtx" ? &f.hmtx
                  : name == "maxp" ? &f.maxp
                  : name == "loca" ? &f.loca
                  : name == "glyf" ? &f.glyf
                  : name == "kern" ? &f.kern
                  : name == "GPOS" ? &f.gpos
                                   : nullptr;
    if (slot && !slot->present) *slot = t;
}

// The character map subtable stb_truetype will use (the last Unicode one, as it picks).
bool CheckCmap(const Bytes& b, const Face& f, std::string& why) {
    const std::uint64_t cmap = f.cmap.offset;
    if (f.cmap.length < 4) return Fail(why, "the cmap table is truncated");
    const std::uint64_t records = b.U16(cmap + 2);
    if (4 + 8 * records > f.cmap.length) return Fail(why, "the cmap table is truncated");
    std::uint64_t map = 0;
    for (std::uint64_t i = 0; i < records; ++i) {
        const std::uint64_t r = cmap + 4 + 8 * i;
        const std::uint32_t platform = b.U16(r), encoding = b.U16(r + 2);
        if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))) map = cmap + b.U32(r + 4);
    }
    if (map == 0) return Fail(why, "no Unicode character map");
    const std::uint64_t end = cmap + f.cmap.length;
    if (map + 4 > end) return Fail(why, "the character map is outside the cmap table");
    const std::uint32_t format = b.U16(map);
    auto within = [&](std::uint64_t length) { return map + length <= end; };
    switch (format) {
        case 0: return within(6 + 256) || Fail(why, "the character map is truncated");
        case 6: {
            if (!within(10)) return Fail(why, "the character map is truncated");
            return within(10 + 2ull * b.U16(map + 8)) || Fail(why, "the character map is truncated");
        }
        case 4: {
            if (!within(14)) return Fail(why, "the character map is truncated");
            const std::uint64_t segments = b.U16(map + 6) / 2;
            if (segments == 0 || !within(16 + 8 * segments)) return Fail(why, "the character map is truncated");
            // The binary search steps by these header fields: they must be the ones the segment
            // count implies, or the search walks off the table.
            std::uint64_t power = 1;
            while (power * 2 <= segments) power *= 2;
            std::uint64_t log = 0;
            while ((1ull << log) < power) ++log;
            if (b.U16(map + 8) != 2 * power || b.U16(map + 10) != log || b.U16(map + 12) != 2 * segments - 2 * power)
                return Fail(why, "the character map's search fields do not match its segments");
            // Segments whose glyphs are listed: every entry they can reach must be in the file.
            for (std::uint64_t s = 0; s < segments; ++s) {
                const std::uint64_t endCode = b.U16(map + 14 + 2 * s), startCode = b.U16(map + 16 + segments * 2 + 2 * s);
                const std::uint64_t rangeAt = map + 16 + segments * 6 + 2 * s;
                const std::uint64_t range = b.U16(rangeAt);
                if (range == 0 || endCode < startCode) continue;
                if (!b.Has(rangeAt + range, 2 * (endCode - startCode) + 2))
                    return Fail(why, "the character map points outside the file");
            }
            return true;
        }
        case 12:
        case 13: {
            if (!within(16)) return Fail(why, "the character map is truncated");
            return within(16 + 12ull * b.U32(map + 12)) || Fail(why, "the character map is truncated");
        }
        default: return Fail(why, "unsupported character map format " + std::to_string(format));
    }
}

// Pair kerning in GPOS, as far as stb_truetype reads it: lookups of type 2, their coverage
// tables, pair sets (format 1) and class definitions and records (format 2). Offsets are 16-bit
// from nested tables, but class records can reach far; every read must stay in the table.
// Long on purpose: it follows the table's own nesting (lookup list, lookups, subtables, coverage,
// pair sets or classes), each step checking the bounds the next read relies on.
bool CheckGpos(const Bytes& b, const Table& gpos, std::string& why) {
    const std::uint64_t base = gpos.offset, size = gpos.length;
    auto in = [&](std::uint64_t at, std::uint64_t length) { return at <= size && length <= size - at; };
    auto bad = [&] { return Fail(why, "the GPOS table points outside itself"); };
    if (!in(0, 10)) return bad();
    if (b.U16(base) != 1 || b.U16(base + 2) != 0) return true;  // another version: not read
    const std::uint64_t list = b.U16(base + 8);
    if (!in(list, 2)) return bad();
    const std::uint64_t lookups = b.U16(base + list);
    if (!in(list + 2, 2 * lookups)) return bad();
    // The largest index a coverage table can give, or false when it is malformed.
    auto coverage = [&](std::uint64_t at, std::uint64_t& maxIndex) {
        if (!in(at, 4)) return false;
        const std::uint32_t format = b.U16(base + at), count = b.U16(base + at + 2);
        maxIndex = 0;
        if (format == 1) {
            maxIndex = count;
            return in(at + 4, 2ull * count);
        }
        if (format == 2) {
            if (!in(at + 4, 6ull * count)) return false;
            for (std::uint64_t r = 0; r < count; ++r) {
                const std::uint64_t rec = base + at + 4 + 6 * r;
                const std::uint64_t first = b.U16(rec), last = b.U16(rec + 2), index = b.U16(rec + 4);
                if (last >= first) maxIndex = std::max(maxIndex, index + (last - first) + 1);
            }
        }
        return true;  // other formats are not read
    };
    auto classDef = [&](std::uint64_t at) {
        if (!in(at, 2)) return false;
        const std::uint32_t format = b.U16(base + at);
        if (format == 1) return in(at, 6) && in(at + 6, 2ull * b.U16(base + at + 4));
        if (format == 2) return in(at, 4) && in(at + 4, 6ull * b.U16(base + at + 2));
        return true;
    };
    for (std::uint64_t i = 0; i < lookups; ++i) {
        const std::uint64_t lookup = list + b.U16(base + list + 2 + 2 * i);
        if (!in(lookup, 6)) return bad();
        if (b.U16(base + lookup) != 2) continue;
        const std::uint64_t subtables = b.U16(base + lookup + 4);
        if (!in(lookup + 6, 2 * subtables)) return bad();
        for (std::uint64_t k = 0; k < subtables; ++k) {
            const std::uint64_t table = lookup + b.U16(base + lookup + 6 + 2 * k);
            if (!in(table, 8)) return bad();
            std::uint64_t maxIndex = 0;
            if (!coverage(table + b.U16(base + table + 2), maxIndex)) return bad();
            const std::uint32_t format = b.U16(base + table);
            if (b.U16(base + table + 4) != 4 || b.U16(base + table + 6) != 0) continue;  // not read
            if (format == 1) {
                if (!in(table, 10)) return bad();
                const std::uint64_t sets = b.U16(base + table + 8);
                if (!in(table + 10, 2 * std::max(sets, maxIndex))) return bad();
                for (std::uint64_t s = 0; s < sets; ++s) {
                    const std::uint64_t set = table + b.U16(base + table + 10 + 2 * s);
                    if (!in(set, 2) || !in(set + 2, 4ull * b.U16(base + set))) return bad();
                }
            } else if (format == 2) {
                if (!in(table, 16)) return bad();
                if (!classDef(table + b.U16(base + table + 8)) || !classDef(table + b.U16(base + table + 10)))
                    return bad();
                const std::uint64_t class1 = b.U16(base + table + 12), class2 = b.U16(base + table + 14);
                if (!in(table + 16, 2 * class1 * class2)) return bad();
            }
        }
    }
    return true;
}

}  // namespace

// Long on purpose: the checks run in the order the file is read (directory, required tables,
// metrics, glyph locations, character map, kerning); every later read relies on an earlier bound.
bool CheckTrueType(const std::vector<unsigned char>& bytes, std::string& why) {
    const Bytes b(bytes);
    if (b.Size() < 12) return Fail(why, "not a TrueType font (too short)");
    std::uint64_t font = 0;
    const std::uint32_t tag = b.U32(0);
    if (tag == 0x74746366u) {  // "ttcf": the first font of a collection
        if (b.Size() < 16) return Fail(why, "not a TrueType font (truncated collection)");
        font = b.U32(12);
        if (!b.Has(font, 12)) return Fail(why, "not a TrueType font (truncated collection)");
    }
    const std::uint32_t version = b.U32(font);
    if (version != 0x00010000u && version != 0x74727565u /* true */) {
        if (version == 0x4F54544Fu /* OTTO */) return Fail(why, "CFF (PostScript) outlines are not supported");
        return Fail(why, "not a TrueType font");
    }
    const std::uint64_t tables = b.U16(font + 4);
    if (!b.Has(font + 12, 16 * tables)) return Fail(why, "not a TrueType font (truncated table directory)");
    Face f;
    for (std::uint64_t i = 0; i < tables; ++i) {
        const std::uint64_t r = font + 12 + 16 * i;
        Table t{b.U32(r + 8), b.U32(r + 12), true};
        if (!b.Has(t.offset, t.length)) return Fail(why, "truncated: a table lies beyond the end of the file");
        const std::string name(reinterpret_cast<const char*>(bytes.data() + r), 4);
        Take(f, name, t);
    }
    for (auto [table, name] : {std::pair{&f.cmap, "cmap"}, {&f.head, "head"}, {&f.hhea, "hhea"}, {&f.hmtx, "hmtx"},
                               {&f.maxp, "maxp"}, {&f.loca, "loca"}, {&f.glyf, "glyf"}})
        if (!table->present) return Fail(why, std::string("not a TrueType font (no ") + name + " table)");
    if (f.head.length < 54 || f.hhea.length < 36 || f.maxp.length < 6)
        return Fail(why, "truncated head, hhea or maxp table");
    // The bake scales outlines by its pixel size over the em: a tiny em would make glyph bitmaps of
    // any size. 16 to 16384 are the units the format allows.
    const std::uint32_t unitsPerEm = b.U16(f.head.offset + 18);
    if (unitsPerEm < 16 || unitsPerEm > 16384) return Fail(why, "units per em outside 16 to 16384");
    const std::uint32_t locaFormat = b.U16(f.head.offset + 50);
    if (locaFormat > 1) return Fail(why, "unknown glyph location format");
    f.longLoca = locaFormat == 1;
    f.numGlyphs = b.U16(f.maxp.offset + 4);
    if (f.numGlyphs == 0) return Fail(why, "the font has no glyphs");
    // The bake's scale is its pixel height over ascent minus descent: it must be positive.
    if (b.S16(f.hhea.offset + 4) <= b.S16(f.hhea.offset + 6)) return Fail(why, "the ascent is not above the descent");
    const std::uint64_t longMetrics = b.U16(f.hhea.offset + 34);
    if (longMetrics == 0) return Fail(why, "no horizontal metrics");
    const std::uint64_t shortMetrics = f.numGlyphs > longMetrics ? f.numGlyphs - longMetrics : 0;
    if (4 * longMetrics + 2 * shortMetrics > f.hmtx.length) return Fail(why, "truncated hmtx table");
    if ((f.numGlyphs + 1ull) * (f.longLoca ? 4 : 2) > f.loca.length) return Fail(why, "truncated loca table");
    for (std::uint32_t g = 0; g < f.numGlyphs; ++g) {
        const std::uint64_t a = GlyphOffset(b, f, g), z = GlyphOffset(b, f, g + 1);
        if (a > z || z > f.glyf.length) return Fail(why, "glyph " + std::to_string(g) + " lies outside the glyf table");
    }
    if (!CheckCmap(b, f, why)) return false;
    if (f.gpos.present && !CheckGpos(b, f.gpos, why)) return false;
    if (f.kern.present && f.kern.length >= 4 && b.U16(f.kern.offset + 2) >= 1) {
        if (f.kern.length < 18) return Fail(why, "truncated kern table");
        if (18 + 6ull * b.U16(f.kern.offset + 10) > f.kern.length) return Fail(why, "truncated kern table");
    }
    return true;
}

bool CheckTrueTypeGlyph(const std::vector<unsigned char>& bytes, int glyph, std::string& why) {
    // Only called after CheckTrueType passed: the tables are where it found them.
    const Bytes b(bytes);
    std::uint64_t font = b.U32(0) == 0x74746366u ? b.U32(12) : 0;
    Face f;
    const std::uint64_t tables = b.U16(font + 4);
    for (std::uint64_t i = 0; i < tables; ++i) {
        const std::uint64_t r = font + 12 + 16 * i;
        Table t{b.U32(r + 8), b.U32(r + 12), true};
        const std::string name(reinterpret_cast<const char*>(bytes.data() + r), 4);
        Take(f, name, t);
    }
    f.longLoca = b.U16(f.head.offset + 50) == 1;
    f.numGlyphs = b.U16(f.maxp.offset + 4);
    return CheckGlyph(b, f, static_cast<std::uint32_t>(glyph), 0, why);
}

}  // namespace engine::ui::detail

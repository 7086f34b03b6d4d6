// Private parts of the UI: font and sprite data, the GL quad renderer, the layout walk.
#pragma once

#include <array>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui.h"

struct stbtt_fontinfo;

namespace engine::ui::detail {

// The control a tap at `p` would reach (the topmost by drawing order), or null.
Button* TopmostButtonAt(Vector2 p);
Slider* TopmostSliderOver(Vector2 p);
// A control or FocusPoint that was disabled or deleted can no longer have the focus.
void ForgetFocus(const Component* c);

// Whether a font file's tables are safe to hand to stb_truetype; `why` says what is wrong.
bool CheckTrueType(const std::vector<unsigned char>& bytes, std::string& why);
// One glyph's outline (and the glyphs a composite is made of), in a file CheckTrueType passed.
bool CheckTrueTypeGlyph(const std::vector<unsigned char>& bytes, int glyph, std::string& why);

struct FontFace {
    std::string path;
    std::vector<unsigned char> bytes;
    std::unique_ptr<stbtt_fontinfo> info;
    float scale = 1;  // font units -> bake pixels
    FontFace();
    ~FontFace();
};

struct Glyph {
    std::uint32_t codepoint = 0;
    int face = 0;
    int index = 0;          // glyph index in its face
    float advance = 0;      // bake pixels
    // Quad relative to the pen on the baseline, bake pixels, y up; uv in the atlas.
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    bool hasBitmap = false;
};

struct FontData {
    static constexpr float BakeSize = 48;
    static constexpr int Padding = 6;
    static constexpr float OnEdge = 128;
    static constexpr float PixelDistScale = 128.0f / Padding;
    // More outline points than any glyph of a real font has: the bake leaves such a glyph empty.
    static constexpr int MaxGlyphPoints = 1 << 16;
    // Wider or taller than any letter baked at BakeSize: left empty by the bake.
    static constexpr float MaxGlyphPixels = 16 * BakeSize;

    std::string file;
    std::vector<std::unique_ptr<FontFace>> faces;
    std::vector<Glyph> glyphs;  // sorted by codepoint
    mutable std::vector<std::uint32_t> warnedMissing;  // characters already reported missing
    float ascent = 0, descent = 0, lineGap = 0;  // bake pixels of the first face
    // Signed distance atlas (R8, rows top first), made at the first draw.
    bool baked = false;
    int atlasWidth = 0, atlasHeight = 0;
    std::vector<std::uint8_t> atlas;
    unsigned texture = 0;
    double bakeMilliseconds = 0;

    const Glyph* Find(std::uint32_t cp) const;
    // The glyph that draws cp (no-break spaces draw as a space), or null when there is none.
    const Glyph* FindDrawn(std::uint32_t cp) const;
    // FindDrawn, else '?' (saying once per character that it is missing).
    const Glyph& FindOrFallback(std::uint32_t cp) const;
    float Kerning(const Glyph& a, const Glyph& b) const;  // bake pixels
    // The atlas and the glyphs' quads, waiting for a bake begun ahead if there is one.
    void Bake();
    // Begins the bake (or the cache read) on a worker thread, so the atlas is ready by the first
    // draw. Until Bake returns, only the measuring side (advances, kerning, look-ups) may be used:
    // the worker writes the atlas and the glyphs' quads, nothing else.
    void BakeAhead();
    float LineHeight() const { return ascent - descent + lineGap; }
    bool fromCache = false;  // the last Bake read the atlas from the cache file
    // Width of one line (up to '\n' or the end) in bake pixels; `next` gets the index after it.
    float LineWidth(std::string_view text, std::size_t start, std::size_t& next) const;

private:
    void BakeHere();
    // Last, so it goes first: a bake still running is waited for while the faces it reads live.
    std::future<void> _bakeAhead;
};

struct SpriteData {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // rows bottom first
    // A generated shape's pixels, until Pixels() takes them: drawn (or read from the cache) on a
    // worker thread from the load on in a windowed run, only when asked for headless.
    std::future<std::vector<std::uint8_t>> pending;
    unsigned texture = 0;
    // The pixels, waiting for the generated ones if they are not there yet.
    const std::vector<std::uint8_t>& Pixels() {
        if (pending.valid()) rgba = pending.get();
        return rgba;
    }
};

// Decodes one UTF-8 code point at text[i], advancing i (bad bytes give U+FFFD).
std::uint32_t NextCodepoint(std::string_view text, std::size_t& i);
// "U+2713".
std::string CodepointName(std::uint32_t cp);

// Generated shapes, or null for an unknown name. `async`: drawn on a worker thread, else when
// their pixels are first asked for.
std::unique_ptr<Sprite> GenerateSprite(std::string_view name, bool async = false);

// The generated shapes are kept in the user's cache folder (sprite_cache.cpp), keyed by the
// shape's name, its size and the build of the program that draws it.
struct SpriteCacheKey {
    std::string path;  // empty: no cache (no cache folder, or a program without a build id)
    std::uint64_t key = 0;
};
SpriteCacheKey SpriteCacheFor(std::string_view name, int size);
// The cached pixels (exactly width * height * 4 bytes) when the file is whole and for this key.
bool LoadCachedSprite(const SpriteCacheKey& at, int width, int height, std::vector<std::uint8_t>& rgba);
void StoreCachedSprite(const SpriteCacheKey& at, int width, int height, const std::vector<std::uint8_t>& rgba);

// The smaller levels of a square power-of-two RGBA8 texture, made as Mesa's software driver makes
// them; false for other shapes (the caller leaves those to glGenerateMipmap). levels[i] is mip
// level i + 1, down to 1x1.
bool MakeMipmaps(int width, int height, const std::vector<std::uint8_t>& rgba,
                 std::vector<std::vector<std::uint8_t>>& levels);

struct Vertex {
    float x, y;
    float u, v;
    std::uint8_t color[4];
    std::uint8_t color2[4];
    float lx, ly;             // position relative to the rect centre, pixels
    float mode, a, b, c;      // 0 plain, 1 text (a: outline threshold), 2 rounded (a, b: half size, c: radius)
    float fillAmount, fillStart, fillDirection, textured;  // textured 0: the white texture
};

class Renderer {
public:
    static Renderer* Instance();
    static void SetInstance(Renderer* r);

    Renderer();
    ~Renderer();
    bool Initialise();
    bool Ready() const { return _ready; }

    // Saves the GL state that drawing changes, sets the UI's.
    void Begin(int screenWidth, int screenHeight);
    // Draws what is queued and restores the saved state.
    void End();

    // A quad given by its four screen corners (ll, ul, ur, lr) with matching local positions.
    struct QuadStyle {
        unsigned texture = 0;  // 0: white
        Color color;
        Color color2{0, 0, 0, 0};
        float mode = 0, a = 0, b = 0, c = 0;
        float fillAmount = 2, fillStart = 0, fillDirection = -1;
    };
    void Quad(const Vector2 corners[4], const Vector2 uv[4], const Vector2 local[4], const QuadStyle& style);
    void DrawImage(const Image& image, const Matrix4& world, const Rect& rect);
    // Whether DrawImage would cover every pixel of a `width` x `height` screen opaquely, so that
    // nothing drawn before it shows: a solid, square-cornered, unfilled rectangle at full alpha.
    static bool CoversScreen(const Image& image, const Matrix4& world, const Rect& rect, int width, int height);
    // Draws such an image as a clear of the whole screen to its colour: the same pixels, without
    // a program the driver must compile first.
    void ClearToCover(const Image& image);
    void DrawText(const Text& text, const Matrix4& world, const Rect& rect);
    // Text with an explicit font and style in a rect of the given space.
    void DrawTextRaw(FontData& font, std::string_view text, const Matrix4& world, const Rect& rect, float size,
                     TextAlignment alignment, float lineSpacing, const Color& color, float outlineWidth,
                     const Color& outlineColor, Vector2 shadowOffset, const Color& shadowColor);
    unsigned FontTexture(FontData& font);
    unsigned SpriteTexture(SpriteData& sprite);
    int ScreenWidth() const { return _screenWidth; }
    int ScreenHeight() const { return _screenHeight; }
    bool InFrame() const { return _inFrame; }
    // Ends the batch being queued: what follows is drawn with other state.
    void Flush();
    std::int64_t DrawCalls() const { return _drawCalls; }

    // The frame's queue so far (CachedLayer keeps a copy of it to compare the next frame with):
    // the batches in the order they were made, each in a group of one program and texture.
    struct Box {
        float x0, y0, x1, y1;
    };
    struct Group {
        int variant;
        unsigned texture;
        Box box;             // around every batch in it
        std::uint32_t count;      // vertices
        std::uint32_t start = 0;  // where Submit writes them
    };
    struct Batch {
        std::uint32_t group, first, count;  // first: in _queued
    };
    const std::vector<Group>& QueuedGroups() const { return _groups; }
    const std::vector<Batch>& QueuedBatches() const { return _batches; }
    const std::vector<Vertex>& QueuedVertices() const { return _queued; }
    // Draws every queued batch: their vertices in one write, then a draw per group.
    void Submit();
    // Forgets the queue: nothing of it is drawn.
    void DropQueue() {
        _queued.clear();
        _groups.clear();
        _batches.clear();
    }

private:
    void TextPass(FontData& font, std::string_view text, const Matrix4& world, const Rect& rect, float size,
                  TextAlignment alignment, float lineSpacing, const Color& color, float outlineThreshold,
                  const Color& outlineColor, Vector2 offset);

    unsigned Program(int variant);
    bool UseVariant(int variant);

    // A program per kind of quad, by bits: 1 text, 2 textured, 4 rounded corners, 8 radial fill.
    struct Variant {
        unsigned program = 0;
        int screen = -1;  // its uScreen
        bool failed = false;
    };
    std::array<Variant, 16> _variants{};
    int _variant = -1;  // the one being queued this frame, -1 none yet
    bool _ready = false;
    unsigned _vao = 0, _vbo = 0, _white = 0;
    unsigned _boundTexture = 0;  // the texture being queued
    unsigned _glTexture = 0;     // the texture bound in GL
    int _glVariant = -1;         // the program in use in GL, -1 none of ours yet
    // The frame's batches are queued and drawn together (at the end, or before a clear), in one
    // buffer write: the software driver allocates for every write and for every draw. A batch
    // joins the last group of its program and texture when nothing queued after that group
    // overlaps it on screen, so it is drawn in that group's call with the same pixels.
    std::vector<Group> _groups;
    std::vector<Batch> _batches;
    std::vector<Vertex> _queued;
    std::vector<Vertex> _ordered;   // _queued group by group, as written
    std::vector<std::uint32_t> _cursor;  // scratch of Submit
    std::vector<Vertex> _vertices;  // the batch being made
    // The vertex buffer's capacity and how many vertices this frame's submits wrote into it: each
    // submit writes after the last (the software driver allocates for every buffer (re)made).
    std::size_t _vboVertices = 0, _vboUsed = 0;
    int _screenWidth = 0, _screenHeight = 0;
    bool _inFrame = false;
    std::int64_t _drawCalls = 0;
    struct Saved;
    std::unique_ptr<Saved> _saved;
};

// The baked atlas in the user's cache folder (font_cache.cpp): where it lives (empty: no cache
// folder), reading it into `font` (false: missing or not for this font), and writing it.
std::string FontCachePath(const FontData& font);
bool LoadBakedFont(FontData& font);
void StoreBakedFont(const FontData& font);

}  // namespace engine::ui::detail

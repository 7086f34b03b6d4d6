// Sprites: generated shapes (so the game ships no image files for its simple marks) or PNG files
// from assets/sprites/.
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <future>

#include <stb_image.h>

#include "engine/runtime.h"
#include "engine/ui.h"
#include "engine/shared/work_ahead.h"
#include "engine/ui/ui_internal.h"

namespace engine::ui {

namespace {

// Supplies sprites by name, either as one of a few shapes computed here or as a PNG. A loader
// registered at program start asks GenerateSprite first and reads the file if the name is no
// shape. Shapes are yes-or-no tests on points in a square from -1 to 1, which Rasterise turns into
// antialiased alpha. Their pixels are made through WorkAhead and cached, so a generated sprite can
// be returned before its pixels exist.
float SegmentDistance(Vector2 p, Vector2 a, Vector2 b) {
    Vector2 ab = b - a;
    // Clamped to the ends of the segment: from (0,0) to (2,0), the point (3,1) gives t = 1 and is
    // measured from the end point. a and b must differ, or this divides by zero.
    float t = math::Clamp01(glm::dot(p - a, ab) / glm::dot(ab, ab));
    return glm::length(p - (a + ab * t));
}

// Inside a convex polygon given counter-clockwise.
bool InsideConvex(Vector2 p, std::initializer_list<Vector2> poly) {
    const Vector2* v = poly.begin();
    std::size_t n = poly.size();
    for (std::size_t i = 0; i < n; ++i) {
        Vector2 a = v[i], b = v[(i + 1) % n];
        // The cross product is negative when p lies to the right of the edge. Points on an edge
        // count as inside; a clockwise polygon would turn its own interior away.
        if ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) < 0) return false;
    }
    return true;
}

bool InsideStar(Vector2 p) {
    // Five-pointed star: inside when the point is inside the inner pentagon or one of the points.
    float angle = std::atan2(p.y, p.x) - math::Pi / 2;
    float r = glm::length(p);
    float sector = 2 * math::Pi / 5;
    // Folds the angle onto the nearest point of the star: 80 degrees becomes (80 + 36) mod 72 - 36
    // = 8, that is 8 degrees from the point at 72.
    float a = std::fmod(std::fabs(angle) + sector / 2, sector) - sector / 2;  // -sector/2..sector/2 from a point
    float outer = 0.95f, inner = 0.38f;
    // Edge from the point (angle 0, radius outer) to the valley (angle sector/2, radius inner).
    Vector2 tip(outer, 0), valley(inner * std::cos(sector / 2), inner * std::sin(sector / 2));
    // Mirrored as well, so one edge stands for all ten.
    Vector2 q(r * std::cos(std::fabs(a)), r * std::sin(std::fabs(a)));
    // The centre gives a positive cross product here, so the side with values from 0 up is the
    // inside.
    return (valley.x - tip.x) * (q.y - tip.y) - (valley.y - tip.y) * (q.x - tip.x) >= 0;
}

bool InsideSnowflake(Vector2 p) {
    const float w = 0.07f;
    // Every stroke lies within 0.92 + w of the centre: the corners of the square are empty.
    if (p.x * p.x + p.y * p.y > 1.0f) return false;
    // Worked out once. Initialising a local static is thread-safe in C++, which matters because
    // shapes may be drawn off the loading thread.
    static const std::array<Vector2, 6> dirs = [] {
        std::array<Vector2, 6> d;
        for (int arm = 0; arm < 6; ++arm) {
            float a = static_cast<float>(arm) * math::Pi / 3 + math::Pi / 2;
            d[static_cast<std::size_t>(arm)] = Vector2(std::cos(a), std::sin(a));
        }
        return d;
    }();
    for (const Vector2& dir : dirs) {
        Vector2 side(-dir.y, dir.x);
        if (SegmentDistance(p, {0, 0}, dir * 0.92f) < w) return true;
        for (float at : {0.45f, 0.7f}) {
            Vector2 base = dir * at;
            // The inner pair of branches is longer than the outer. Both lean about 45 degrees to
            // either side of the arm.
            float len = at < 0.5f ? 0.28f : 0.2f;
            if (SegmentDistance(p, base, base + (dir * 0.7f + side * 0.7f) * len) < w * 0.8f) return true;
            if (SegmentDistance(p, base, base + (dir * 0.7f - side * 0.7f) * len) < w * 0.8f) return true;
        }
    }
    return false;
}

// Square and a power of two, which lets the renderer's MakeMipmaps build the smaller levels.
constexpr int kGeneratedSize = 128;

std::vector<std::uint8_t> Rasterise(bool (*inside)(Vector2)) {
    const int size = kGeneratedSize, samples = 4;
    // White everywhere, so the image's colour alone tints the shape. The loop writes just the
    // alpha.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size * size * 4), 255);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            int hits = 0;
            for (int sy = 0; sy < samples; ++sy)
                for (int sx = 0; sx < samples; ++sx) {
                    // Sample centres, four by four in a pixel, mapped to -1..1. Row 0 is the
                    // bottom of the shape, as y grows upwards.
                    Vector2 p((static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / samples) / size * 2 - 1,
                              (static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / samples) / size * 2 - 1);
                    hits += inside(p) ? 1 : 0;
                }
            // Coverage as alpha: 16 hits give 255, and 8 give 2040 / 16 = 127 in whole numbers.
            rgba[static_cast<std::size_t>((y * size + x) * 4 + 3)] =
                static_cast<std::uint8_t>(hits * 255 / (samples * samples));
        }
    return rgba;
}

bool InsideCircle(Vector2 p) { return glm::length(p) <= 0.95f; }
bool InsideRing(Vector2 p) {
    float r = glm::length(p);
    return r <= 0.95f && r >= 0.72f;
}
// Corners run counter-clockwise, as InsideConvex requires.
bool InsideTriangle(Vector2 p) { return InsideConvex(p, {{-0.9f, -0.8f}, {0.9f, -0.8f}, {0, 0.9f}}); }
bool InsideArrow(Vector2 p) {
    // The head starts at 0.05 and the shaft reaches 0.1, so the two overlap and leave no seam.
    return InsideConvex(p, {{-0.85f, 0.05f}, {0.85f, 0.05f}, {0, 0.95f}}) ||
           InsideConvex(p, {{-0.32f, -0.95f}, {0.32f, -0.95f}, {0.32f, 0.1f}, {-0.32f, 0.1f}});
}

using Shape = bool (*)(Vector2);
struct NamedShape {
    std::string_view name;
    Shape inside;
};
constexpr NamedShape kShapes[] = {{"circle", InsideCircle},   {"ring", InsideRing},   {"triangle", InsideTriangle},
                                  {"arrow", InsideArrow},     {"star", InsideStar},   {"snowflake", InsideSnowflake}};

// The cached pixels, else the shape drawn and cached for the next start.
std::vector<std::uint8_t> CachedOrDrawn(const detail::SpriteCacheKey& at, Shape inside) {
    std::vector<std::uint8_t> rgba;
    if (detail::LoadCachedSprite(at, kGeneratedSize, kGeneratedSize, rgba)) return rgba;
    rgba = Rasterise(inside);
    detail::StoreCachedSprite(at, kGeneratedSize, kGeneratedSize, rgba);
    return rgba;
}

std::unique_ptr<Asset> LoadSprite(std::string_view name) {
    // Only a run that draws needs the pixels: there they are made beside the rest of the loading.
    const Runtime* runtime = Runtime::CurrentOrNull();
    // A shape's name wins over a PNG of the same name. Without a drawing run the work is deferred,
    // so it costs nothing unless the pixels are asked for.
    if (auto generated = detail::GenerateSprite(name, runtime && !runtime->Headless())) return generated;
    std::string relative = "sprites/" + std::string(name) + ".png";
    std::string path = Assets::PathOf(relative);
    int w = 0, h = 0, channels = 0;
    // stb_image gives the top row first; flipped, files match the bottom-up rows of Rasterise.
    stbi_set_flip_vertically_on_load(1);
    // The final 4 asks for RGBA whatever the file holds; channels receives the file's own count
    // and is not needed.
    unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &channels, 4);
    if (!pixels) throw AssetError(relative + ": : not a generated shape and no readable PNG (" +
                                  std::string(stbi_failure_reason() ? stbi_failure_reason() : "missing") + ")");
    // Copied, because stb_image's memory has to be released with its own function.
    std::vector<std::uint8_t> rgba(pixels, pixels + static_cast<std::size_t>(w * h * 4));
    stbi_image_free(pixels);
    return Sprite::FromPixels(w, h, std::move(rgba));
}

const bool spriteLoaderRegistered = [] {
    Assets::RegisterLoader(Sprite::AssetKind, LoadSprite);
    return true;
}();

}  // namespace

namespace detail {

std::unique_ptr<Sprite> GenerateSprite(std::string_view name, bool async) {
    for (const NamedShape& shape : kShapes) {
        if (shape.name != name) continue;
        auto s = std::make_unique<Sprite>();
        SpriteData& d = s->Data();
        // The size is known at once, so Width and Height work while the pixels are still pending.
        d.width = d.height = kGeneratedSize;
        // The cache folder is looked up here, on the loading thread.
        d.pending = WorkAhead(async ? kWorkAhead : std::launch::deferred, CachedOrDrawn,
                              SpriteCacheFor(name, kGeneratedSize), shape.inside);
        return s;
    }
    // Null means the name is no shape, not that something failed; LoadSprite then tries the file.
    return nullptr;
}

}  // namespace detail

Sprite::Sprite() : _data(std::make_unique<detail::SpriteData>()) {}
Sprite::~Sprite() = default;

// Takes width * height * 4 bytes of RGBA, bottom row first like the other sprites here.
std::unique_ptr<Sprite> Sprite::FromPixels(int width, int height, std::vector<std::uint8_t> rgba) {
    auto s = std::make_unique<Sprite>();
    s->_data->width = width;
    s->_data->height = height;
    s->_data->rgba = std::move(rgba);
    return s;
}

int Sprite::Width() const { return _data->width; }
int Sprite::Height() const { return _data->height; }

}  // namespace engine::ui

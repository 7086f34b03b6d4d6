// The UI drawn for real on an offscreen GL context (Mesa): colours where images are, fills that
// stop where they should, text that shows, the overlay on top, and the caller's GL state intact.
// Writes ui_drawing.png next to the test for a look.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include "engine/math.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "engine/ui/ui_internal.h"

namespace {

struct Pixel {
    int r, g, b;
};

class GlWindow {
public:
    GlWindow(int w, int h) : _w(w), _h(h) {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        _window = SDL_CreateWindow("ui", 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (_window) _context = SDL_GL_CreateContext(_window);
        if (_context) SDL_GL_MakeCurrent(_window, _context);
    }
    ~GlWindow() {
        if (_context) SDL_GL_DeleteContext(_context);
        if (_window) SDL_DestroyWindow(_window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    bool Ok() const { return _context != nullptr; }
    void Read() {
        _pixels.assign(static_cast<std::size_t>(_w * _h * 4), 0);
        glReadPixels(0, 0, _w, _h, GL_RGBA, GL_UNSIGNED_BYTE, _pixels.data());
    }
    Pixel At(int x, int y) const {
        const unsigned char* p = &_pixels[static_cast<std::size_t>((y * _w + x) * 4)];
        return {p[0], p[1], p[2]};
    }
    void Save(const std::string& path) const {
        std::vector<unsigned char> flipped(_pixels.size());
        for (int y = 0; y < _h; ++y)
            std::copy_n(&_pixels[static_cast<std::size_t>(y * _w * 4)], _w * 4, &flipped[static_cast<std::size_t>((_h - 1 - y) * _w * 4)]);
        stbi_write_png(path.c_str(), _w, _h, 4, flipped.data(), _w * 4);
    }

private:
    int _w, _h;
    SDL_Window* _window = nullptr;
    SDL_GLContext _context = nullptr;
    std::vector<unsigned char> _pixels;
};

bool Near(Pixel p, int r, int g, int b, int tolerance = 12) {
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}

const char* kScene = R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
  {"name": "Panel", "components": [{"type": "RectTransform", "_anchoredPosition": [-300, 0], "_sizeDelta": [400, 400]},
     {"type": "Image", "_color": [1, 1, 1, 1], "_cornerRadius": 40}]},
  {"name": "Clock", "components": [{"type": "RectTransform", "_anchoredPosition": [-300, 0], "_sizeDelta": [300, 300]},
     {"type": "Image", "_color": [1, 0, 0, 1], "_sprite": "circle", "_fillMethod": "Radial", "_fillAmount": 0.25}]},
  {"name": "Bar", "components": [{"type": "RectTransform", "_anchoredPosition": [250, -200], "_sizeDelta": [500, 60]},
     {"type": "Image", "_color": [0, 0.6, 0, 1], "_fillMethod": "Horizontal", "_fillAmount": 0.5}]},
  {"name": "Title", "components": [{"type": "RectTransform", "_anchoredPosition": [250, 120], "_sizeDelta": [600, 160]},
     {"type": "Text", "_text": "Merry\nSnowbound 1,234", "_fontSize": 64, "_color": [1, 0.85, 0.2, 1],
      "_outlineWidth": 4, "_outlineColor": [0.1, 0.1, 0.3, 1], "_shadowOffset": [4, -4]}]},
  {"name": "Star", "components": [{"type": "RectTransform", "_anchorMin": [1, 1], "_anchorMax": [1, 1], "_pivot": [1, 1],
     "_anchoredPosition": [-20, -20], "_sizeDelta": [100, 100]}, {"type": "Image", "_sprite": "star", "_color": [1, 0.9, 0.1, 1]}]}
]}]})";

TEST(UiDrawing, ImagesFillsTextAndTheOverlayLandWhereTheLayoutPutsThem) {
    const int W = 1280, H = 720;
    GlWindow gl(W, H);
    if (!gl.Ok()) GTEST_SKIP() << "no GL context: " << SDL_GetError();

    engine::RuntimeOptions ro;
    ro.headless = false;
    ro.screenWidth = W;
    ro.screenHeight = H;
    engine::Runtime runtime(ro);
    engine::Backends::InstallAll(runtime);
    runtime.SetScreenSize(W, H);
    runtime.LoadSceneFromJson("drawing.json", kScene);

    // The 3D renderer's state as the UI finds it: depth on, its own blend, some program.
    glViewport(0, 0, W, H);
    glClearColor(0.2f, 0.4f, 0.8f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    runtime.Frame(1.0f / 60);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST)) << "the UI restores the state it changed";
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // The advert card's way in: immediate calls after the UI has drawn.
    ASSERT_TRUE(engine::ui::Overlay::Available());
    engine::ui::Overlay::DrawRect({1100, 20, 160, 60}, {0.1f, 0.1f, 0.1f, 0.9f}, 12);
    engine::ui::Overlay::DrawText("Skip", {1100, 20, 160, 60}, 32, {1, 1, 1, 1});
    gl.Read();
    RecordProperty("font_bake_ms", std::to_string(engine::ui::Font::Default().Data().bakeMilliseconds));
    std::printf("font atlas baked in %.1f ms, %lld UI draw calls\n", engine::ui::Font::Default().Data().bakeMilliseconds,
                static_cast<long long>(engine::ui::detail::Renderer::Instance()->DrawCalls()));
    const char* dir = std::getenv("SNOWBOUND_BUILD_DIR");
    gl.Save(std::string(dir ? dir : "/tmp") + "/ui_drawing.png");

    // Panel (white, rounded) centred at (340, 360); its corner is cut round.
    EXPECT_TRUE(Near(gl.At(340 - 190, 360 + 50), 255, 255, 255)) << "panel body";
    EXPECT_TRUE(Near(gl.At(340 - 198, 360 + 198), 51, 102, 204)) << "rounded corner shows the background";
    // Radial fill of a quarter from the top, clockwise: the upper-right quarter of the circle only.
    EXPECT_TRUE(Near(gl.At(340 + 60, 360 + 60), 255, 0, 0)) << "filled quarter";
    EXPECT_TRUE(Near(gl.At(340 - 60, 360 + 60), 255, 255, 255)) << "unfilled: the panel behind";
    EXPECT_TRUE(Near(gl.At(340 + 60, 360 - 60), 255, 255, 255));
    // Horizontal fill of one half: the bar spans x 640..1140 at y 160.
    EXPECT_TRUE(Near(gl.At(640 + 240, 160), 0, 153, 0));
    EXPECT_TRUE(Near(gl.At(640 + 260, 160), 51, 102, 204));
    // The text draws something in its rect, in its colours.
    int textPixels = 0;
    for (int y = 400; y < 560; y += 2)
        for (int x = 600; x < 1180; x += 2)
            if (!Near(gl.At(x, y), 51, 102, 204, 4)) ++textPixels;
    EXPECT_GT(textPixels, 1500);
    // The star sits in the top-right corner; the overlay's card covers the bottom-right.
    EXPECT_TRUE(Near(gl.At(W - 70, H - 70), 255, 230, 25, 20)) << "star centre";
    EXPECT_TRUE(Near(gl.At(1105, 25), 28, 31, 38, 12)) << "overlay rect over the background";
}

// A rotated rect draws turned with everything inside it. The menu's arrow is turned by Euler
// (0, 180, a): the half turn about y mirrors it, so its tip must point where a says, clockwise
// from up, not the other way.
TEST(UiDrawing, RotatedRectsTurnTheirChildrenWithThem) {
    const int W = 1280, H = 720;
    GlWindow gl(W, H);
    if (!gl.Ok()) GTEST_SKIP() << "no GL context: " << SDL_GetError();
    engine::RuntimeOptions ro;
    ro.headless = false;
    ro.screenWidth = W;
    ro.screenHeight = H;
    engine::Runtime runtime(ro);
    engine::Backends::InstallAll(runtime);
    runtime.SetScreenSize(W, H);
    runtime.LoadSceneFromJson("rotated.json", R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Arrow", "components": [{"type": "RectTransform", "_sizeDelta": [40, 200]}, {"type": "Image", "_color": [1, 0, 0, 1]}],
       "children": [{"name": "Tip", "components": [{"type": "RectTransform", "_anchorMin": [0.5, 1], "_anchorMax": [0.5, 1],
         "_pivot": [0.5, 1], "_sizeDelta": [40, 40]}, {"type": "Image", "_color": [0, 1, 0, 1]}]}]}]}]})");
    engine::Transform& arrow = engine::Objects::Find("Canvas/Arrow")->GetTransform();
    struct Case {
        float a;
        float dx, dy;  // the tip's direction on screen, y up
    } cases[] = {{0, 0, 1}, {90, 1, 0}, {180, 0, -1}, {-90, -1, 0}, {45, 0.7071f, 0.7071f}, {-135, -0.7071f, -0.7071f}};
    for (const Case& c : cases) {
        SCOPED_TRACE("a = " + std::to_string(c.a));
        arrow.SetRotation(engine::math::Euler(0, 180, c.a));
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        runtime.Frame(1.0f / 60);
        gl.Read();
        auto at = [&](float along) {
            return gl.At(static_cast<int>(std::lround(640 + c.dx * along)), static_cast<int>(std::lround(360 + c.dy * along)));
        };
        EXPECT_TRUE(Near(at(80), 0, 255, 0)) << "the tip, ahead";
        EXPECT_TRUE(Near(at(-80), 255, 0, 0)) << "the tail, behind";
        EXPECT_TRUE(Near(at(0), 255, 0, 0)) << "the body, at the centre";
        EXPECT_TRUE(Near(gl.At(static_cast<int>(std::lround(640 - c.dy * 60)), static_cast<int>(std::lround(360 + c.dx * 60))), 0, 0, 0))
            << "nothing across the arrow";
    }
}

}  // namespace

namespace {

// The sprites' smaller levels are made on the CPU because the driver would compile a shader for
// glGenerateMipmap at start-up: they must be the driver's own, byte for byte, at every level.
TEST(UiDrawing, MipmapsMadeOnTheCpuAreTheDriversOwn) {
    GlWindow gl(64, 64);
    if (!gl.Ok()) GTEST_SKIP() << "no GL context: " << SDL_GetError();
    std::vector<std::vector<std::uint8_t>> images;
    std::uint32_t seed = 12345;
    std::vector<std::uint8_t> noise(128 * 128 * 4);
    for (auto& b : noise) b = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    images.push_back(noise);
    images.push_back(engine::ui::detail::GenerateSprite("snowflake")->Data().Pixels());
    for (const auto& rgba : images) {
        std::vector<std::vector<std::uint8_t>> levels;
        ASSERT_TRUE(engine::ui::detail::MakeMipmaps(128, 128, rgba, levels));
        ASSERT_EQ(levels.size(), 7u);  // 64 down to 1
        GLuint tex = 0;
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 128, 128, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glGenerateMipmap(GL_TEXTURE_2D);
        for (std::size_t i = 0; i < levels.size(); ++i) {
            const int side = 128 >> (i + 1);
            std::vector<std::uint8_t> driver(static_cast<std::size_t>(side * side * 4));
            glGetTexImage(GL_TEXTURE_2D, static_cast<GLint>(i + 1), GL_RGBA, GL_UNSIGNED_BYTE, driver.data());
            EXPECT_TRUE(driver == levels[i]) << "level " << i + 1;
        }
        glDeleteTextures(1, &tex);
    }
    std::vector<std::vector<std::uint8_t>> levels;
    EXPECT_FALSE(engine::ui::detail::MakeMipmaps(128, 64, std::vector<std::uint8_t>(128 * 64 * 4), levels));
    EXPECT_FALSE(engine::ui::detail::MakeMipmaps(96, 96, std::vector<std::uint8_t>(96 * 96 * 4), levels));
    EXPECT_FALSE(engine::ui::detail::MakeMipmaps(128, 128, std::vector<std::uint8_t>(10), levels));
}

}  // namespace

// The UI draws a frame's batches together, and a batch joins an earlier one of its program and
// texture when nothing between them overlaps it: fewer draws, the same pixels. Quads that do
// overlap keep their order.
TEST(UiDrawing, BatchesJoinOnlyPastWhatTheyDoNotOverlap) {
    const int W = 320, H = 120;
    GlWindow gl(W, H);
    if (!gl.Ok()) GTEST_SKIP() << "no GL context: " << SDL_GetError();
    using engine::ui::detail::Renderer;
    Renderer renderer;
    ASSERT_TRUE(renderer.Initialise());
    GLuint textures[2];
    glGenTextures(2, textures);
    const unsigned char white[4] = {255, 255, 255, 255};
    for (GLuint t : textures) {
        glBindTexture(GL_TEXTURE_2D, t);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    struct Square {
        float x, y, size;
        int texture;
        engine::Color color;
    };
    // Draws the squares, alternating textures, and returns the UI's draw calls for them.
    auto draw = [&](const std::vector<Square>& squares) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        const std::int64_t before = renderer.DrawCalls();
        renderer.Begin(W, H);
        for (const Square& s : squares) {
            const engine::Vector2 corners[4] = {
                {s.x, s.y}, {s.x, s.y + s.size}, {s.x + s.size, s.y + s.size}, {s.x + s.size, s.y}};
            const engine::Vector2 uv[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
            const engine::Vector2 local[4] = {};
            Renderer::QuadStyle style;
            style.texture = textures[s.texture];
            style.color = s.color;
            renderer.Quad(corners, uv, local, style);
        }
        renderer.End();
        gl.Read();
        return renderer.DrawCalls() - before;
    };
    const engine::Color red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1}, yellow{1, 1, 0, 1};

    // Apart: the two textures' squares are drawn in a call each.
    EXPECT_EQ(draw({{10, 10, 50, 0, red}, {80, 10, 50, 1, green}, {150, 10, 50, 0, blue}, {220, 10, 50, 1, yellow}}), 2);
    EXPECT_TRUE(Near(gl.At(35, 35), 255, 0, 0));
    EXPECT_TRUE(Near(gl.At(105, 35), 0, 255, 0));
    EXPECT_TRUE(Near(gl.At(175, 35), 0, 0, 255));
    EXPECT_TRUE(Near(gl.At(245, 35), 255, 255, 0));

    // Each over the last: the blue square may not move before the green one it covers.
    EXPECT_EQ(draw({{10, 10, 60, 0, red}, {40, 10, 60, 1, green}, {70, 10, 60, 0, blue}}), 3);
    EXPECT_TRUE(Near(gl.At(25, 40), 255, 0, 0));
    EXPECT_TRUE(Near(gl.At(55, 40), 0, 255, 0)) << "green over red";
    EXPECT_TRUE(Near(gl.At(85, 40), 0, 0, 255)) << "blue over green";

    // A square that overlaps only a later group's neighbour still joins past what it misses.
    EXPECT_EQ(draw({{10, 10, 40, 0, red}, {200, 10, 40, 1, green}, {60, 10, 40, 0, blue}, {215, 20, 40, 0, yellow}}), 3);
    EXPECT_TRUE(Near(gl.At(80, 30), 0, 0, 255));
    EXPECT_TRUE(Near(gl.At(230, 40), 255, 255, 0)) << "yellow over green";
    glDeleteTextures(2, textures);
}

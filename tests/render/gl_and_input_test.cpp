// The real window backend on SDL's offscreen driver (CTest sets SDL_VIDEODRIVER=offscreen):
// GL drawing read back through a screenshot, and SDL events turned into the frame's input.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stb_image.h>

#include <memory>

#include "engine/camera.h"
#include "engine/input.h"
#include "engine/render.h"
#include "engine/runtime.h"
#include "tests/support/harness.h"

using namespace engine;

namespace {

// Starts a real runtime with a small 320 x 180 window; the pixel and position numbers in the tests
// below follow from that size. The data folder is declared before the runtime, so it is destroyed
// after it and outlasts anything the runtime does while shutting down.
struct WindowedRun {
    testing_support::TempDir data;
    std::unique_ptr<Runtime> runtime;
    explicit WindowedRun(const std::string& screenshot = "") {
        RuntimeOptions o;
        o.headless = false;
        o.offscreen = true;  // no display needed
        o.dataDir = data.Path();
        o.screenWidth = 320;
        o.screenHeight = 180;
        // The time of 0 makes the screenshot due in the first frame, so a test can read the file
        // after a single call to Frame.
        if (!screenshot.empty()) o.screenshots = {{screenshot, 0.0f}};
        runtime = std::make_unique<Runtime>(o);
        Backends::InstallAll(*runtime);
    }
    void Frame() { runtime->Frame(1.0f / 60.0f); }
};

// Holds a copy of the colour, so it can still be compared once the image has been freed.
struct Pixel {
    int r, g, b;
};

TEST(GlRenderer, DrawsLitShapesWhereTheCameraSeesThem) {
    testing_support::TempDir out;
    const std::string png = out.File("shot.png");
    WindowedRun run(png);
    run.runtime->LoadSceneFromJson("gl.json", R"({"objects": [
      {"name": "Cam", "tag": "MainCamera", "transform": {"position": [0, 0, -6]},
       "components": [{"type": "Camera", "_clearFlags": "SolidColor", "_backgroundColor": [0, 0, 1]}]},
      {"name": "Right", "transform": {"position": [2, 0, 0], "rotation": [20, 30, 0]},
       "components": [{"type": "MeshRenderer", "_mesh": "box", "_color": [1, 0, 0]}]},
      {"name": "Left", "transform": {"position": [-2, 0, 0], "rotation": [20, 30, 0]},
       "components": [{"type": "MeshRenderer", "_mesh": "sphere", "_color": [0, 1, 0]}]},
      {"name": "Below", "transform": {"position": [0, -2, 0]},
       "components": [{"type": "MeshRenderer", "_mesh": "box", "_material": "unlit", "_color": [1, 1, 0]}]}
    ]})");
    run.Frame();
    int w = 0, h = 0, n = 0;
    // The final 3 asks for RGB whatever the file holds, which the stride of three bytes per pixel
    // below relies on.
    unsigned char* data = stbi_load(png.c_str(), &w, &h, &n, 3);
    ASSERT_NE(data, nullptr) << "no screenshot at " << png;
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 180);
    auto at = [&](const Vector3& world) {
        // Screen y grows upward; image rows grow downward.
        Vector3 s = Camera::Main()->WorldToScreenPoint(world);
        // Screen y = 0 is the bottom and lands in row 179, the last of 180; y = 179.5 lands in row
        // 0. The point must lie on the screen, as nothing here checks the range.
        int x = static_cast<int>(s.x), y = h - 1 - static_cast<int>(s.y);
        const unsigned char* p = data + (y * w + x) * 3;
        return Pixel{p[0], p[1], p[2]};
    };
    // The first three are the centres of the shapes, which project well inside their outlines. The
    // last is empty space above them.
    Pixel right = at({2, 0, 0}), left = at({-2, 0, 0}), below = at({0, -2, 0}), corner = at({0, 2.4f, 0});
    stbi_image_free(data);
    // Lighting scales the colour, so the lit shapes get loose bounds that only show which channel
    // dominates; the unlit box and the background can be held to fixed values.
    EXPECT_GT(right.r, 100);
    EXPECT_LT(right.g, 60);
    EXPECT_GT(left.g, 100);
    EXPECT_LT(left.r, 60);
    EXPECT_EQ(below.r, 255);  // unlit: exactly its colour (no fog this close)
    EXPECT_EQ(below.g, 255);
    EXPECT_LT(below.b, 5);
    EXPECT_EQ(corner.b, 255);  // the background
    EXPECT_EQ(corner.r, 0);
}

TEST(SdlInput, TouchPhasesFollowTheFingerFromTheBottomLeft) {
    WindowedRun run;
    // SDL copies the event into its queue, so the local may go out of scope. The same touch and
    // finger ids on each event make them one finger's story rather than several touches.
    auto finger = [](Uint32 type, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 7;
        e.tfinger.fingerId = 42;
        e.tfinger.x = x;
        e.tfinger.y = y;
        SDL_PushEvent(&e);
    };
    // One row per frame, in order, since each phase depends on the frame before. SDL gives finger
    // positions as fractions from the top left: (0.25, 0.25) becomes 0.25 * 320 = 80 and (1 -
    // 0.25) * 180 = 135. A lifted finger is still listed for one frame as Ended and is gone in the
    // next.
    struct Step {
        Uint32 event;  // 0: no event this frame
        float x, y;
        int count;
        TouchPhase phase;
        Vector2 position;
    } steps[] = {
        {SDL_FINGERDOWN, 0.25f, 0.25f, 1, TouchPhase::Began, {80, 135}},
        {0, 0, 0, 1, TouchPhase::Stationary, {80, 135}},
        {SDL_FINGERMOTION, 0.5f, 0.5f, 1, TouchPhase::Moved, {160, 90}},
        {SDL_FINGERUP, 0.5f, 0.5f, 1, TouchPhase::Ended, {160, 90}},
        {0, 0, 0, 0, TouchPhase::Ended, {0, 0}},
    };
    int i = 0;
    for (const Step& s : steps) {
        if (s.event) finger(s.event, s.x, s.y);
        run.Frame();
        ASSERT_EQ(Input::TouchCount(), s.count) << "step " << i;
        // With no touches there is nothing to fetch; the phase and position in the last row are
        // fillers.
        if (s.count) {
            Touch t = Input::GetTouch(0);
            EXPECT_EQ(t.phase, s.phase) << "step " << i;
            EXPECT_NEAR(t.position.x, s.position.x, 1e-3f) << "step " << i;
            EXPECT_NEAR(t.position.y, s.position.y, 1e-3f) << "step " << i;
        }
        ++i;
    }
}

TEST(SdlInput, AMousePressCountsOnceAndTheBackKeyComesFromEscapeOrBack) {
    WindowedRun run;
    auto button = [](Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    };
    button(SDL_MOUSEBUTTONDOWN, 10, 20);
    run.Frame();
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_NEAR(Input::MousePosition().x, 10, 1e-3f);
    // The event's y of 20 counts from the top, so it reads as 180 - 20 = 160 from the bottom.
    EXPECT_NEAR(Input::MousePosition().y, 160, 1e-3f);
    // Later frames bring no new event: the button stays held, but the press itself must not be
    // reported again.
    for (int f = 0; f < 3; ++f) {
        run.Frame();
        EXPECT_FALSE(Input::GetMouseButtonDown(0)) << "frame " << f;
        EXPECT_TRUE(Input::GetMouseButton(0));
    }
    button(SDL_MOUSEBUTTONUP, 10, 20);
    run.Frame();
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetMouseButton(0));

    for (SDL_Keycode key : {SDLK_ESCAPE, SDLK_AC_BACK}) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = key;
        SDL_PushEvent(&e);
        run.Frame();
        EXPECT_TRUE(Input::BackKeyDown()) << key;
        // Reuses the event with its key unchanged. Releasing between the two keys means the second
        // press is seen as a new one, not as a key already down.
        e.type = SDL_KEYUP;
        SDL_PushEvent(&e);
        run.Frame();
        EXPECT_FALSE(Input::BackKeyDown()) << key;
    }
}

TEST(SdlWindow, ClosingTheWindowQuitsCleanly) {
    WindowedRun run;
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    // The quit event is only queued until a frame runs and handles it, so the request is checked
    // after the frame.
    run.Frame();
    EXPECT_TRUE(run.runtime->QuitRequested());
    EXPECT_EQ(run.runtime->ExitCode(), 0);
}

}  // namespace

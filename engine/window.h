// The game window as the render backend sees it: the platform backend (SDL) owns the window, the
// GL context and the event loop; the renderer draws into the current context and asks the window
// to show the frame. Game code does not use this header (it sees the screen through Runtime's
// screen size and engine/device.h).
#pragma once

#include "engine/runtime.h"

namespace engine {

class WindowBackend : public Subsystem {
public:
    // A GL 3.3 core context is current on the main thread.
    virtual bool HasGL() const = 0;
    // Drawable size in pixels (high-DPI aware); the runtime's screen size follows it.
    virtual int DrawableWidth() const = 0;
    virtual int DrawableHeight() const = 0;
    // Shows the back buffer, then waits out the frame limiter.
    virtual void SwapBuffers() = 0;
    // Offscreen (no display): nothing is shown, frames only feed screenshots.
    virtual bool Offscreen() const = 0;
    // The time a frame may take at the target frame rate (60 fps where none is set).
    virtual double FrameBudgetMs() const = 0;
};

}  // namespace engine

// Apart from the rest of the window code: the X11 headers define macros (None, Bool, Status)
// that would clash with ordinary names.
#include "server_window_size.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace engine {

bool ServerWindowSize(SDL_Window* window, int& width, int& height) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    XWindowAttributes a;
    if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &a) || a.width <= 0 || a.height <= 0)
        return false;
    width = a.width;
    height = a.height;
    return true;
#else
    (void)window, (void)width, (void)height;
    return false;
#endif
}

}  // namespace engine

// The size a window really has, asked of the display server where SDL's own figure can be a
// request nobody granted.
#pragma once

struct SDL_Window;

namespace engine {

// On X11: the window's size on the server (its drawable is as large); false elsewhere.
bool ServerWindowSize(SDL_Window* window, int& width, int& height);

}  // namespace engine

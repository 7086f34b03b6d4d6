// The browser build's GL: WebGL 2, which is OpenGL ES 3.0. The engine includes the desktop's
// loader header by name; here that name gives the GLES 3 declarations instead.
#pragma once

#include <GLES3/gl3.h>

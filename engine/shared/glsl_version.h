// The first lines of every GLSL program, so one source serves both builds: GLSL 3.30 core on
// the desktop, GLSL ES 3.00 in the browser (WebGL 2), which also wants the precisions declared.
#pragma once

namespace engine::gl {

#ifdef __EMSCRIPTEN__
inline constexpr const char* kVersionLine =
    "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2D;\n";
#else
inline constexpr const char* kVersionLine = "#version 330 core\n";
#endif

}  // namespace engine::gl

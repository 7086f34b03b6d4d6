// Compiling and linking GL programs: one piece of code for the 3D renderer and the UI. Header
// only, so the UI library uses it without linking the renderer; include it only from .cpp files
// that draw through epoxy.
#pragma once

#include <epoxy/gl.h>

#include <string>

namespace engine::gl {

namespace detail {

inline GLuint CompileStage(GLenum stage, const char* source, std::string& log) {
    GLuint s = glCreateShader(stage);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (ok) return s;
    char buf[2048];
    glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
    log = buf;
    glDeleteShader(s);
    return 0;
}

}  // namespace detail

// The linked program, or 0 with the failing step ("vertex stage", "fragment stage", "link") and
// the driver's log in `error`. Nothing is left behind on failure.
inline GLuint BuildProgram(const char* vertex, const char* fragment, std::string& error) {
    std::string log;
    GLuint v = detail::CompileStage(GL_VERTEX_SHADER, vertex, log);
    if (!v) {
        error = "vertex stage: " + log;
        return 0;
    }
    GLuint f = detail::CompileStage(GL_FRAGMENT_SHADER, fragment, log);
    if (!f) {
        glDeleteShader(v);
        error = "fragment stage: " + log;
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (ok) return p;
    char buf[2048];
    glGetProgramInfoLog(p, sizeof buf, nullptr, buf);
    error = std::string("link: ") + buf;
    glDeleteProgram(p);
    return 0;
}

}  // namespace engine::gl

#include "engine/ui/cached_layer.h"

#include <cstring>
#include <string>

#include <epoxy/gl.h>

#include "engine/log.h"
#include "engine/shared/full_screen_pass.h"
#include "engine/shared/gl_program.h"
#include "engine/shared/glsl_version.h"

namespace engine::ui::detail {

namespace {

// The picture holds the interface premultiplied by its alpha (the UI's blending, alpha added as
// one over the rest, makes it so over a clear of zero): laid over the view it gives what the
// quads drawn over the view give, to the rounding of the picture's bytes.
const char* kFragmentShader = R"(
in vec2 vUv;
uniform sampler2D uView;
uniform sampler2D uInterface;
out vec4 fragColor;
void main() {
    vec4 view = texture(uView, vUv);
#ifdef INTERFACE
    vec4 ui = texture(uInterface, vUv);  // at its pixels' centres: unfiltered (texelFetch costs far more)
    fragColor = ui + view * (1.0 - ui.a);
#else
    fragColor = view;
#endif
}
)";

unsigned MakeProgram(bool withInterface) {
    const std::string head = std::string(gl::kVersionLine) + (withInterface ? "#define INTERFACE\n" : "");
    std::string error;
    const GLuint p = gl::BuildProgram((head + gl::kFullScreenTriangleVs).c_str(), (head + kFragmentShader).c_str(), error);
    if (!p) {
        Log::Warning("ui: the interface's picture: " + error + "; drawn quad by quad");
        return 0;
    }
    GLint saved = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &saved);
    glUseProgram(p);
    glUniform1i(glGetUniformLocation(p, "uView"), 0);
    if (withInterface) glUniform1i(glGetUniformLocation(p, "uInterface"), 1);
    glUseProgram(static_cast<GLuint>(saved));
    return p;
}

}  // namespace

CachedLayer::CachedLayer() {
    _lastVertices.reserve(6 * 4096);
    _lastGroups.reserve(256);
    _lastBatches.reserve(256);
}

bool CachedLayer::Start(Renderer& renderer, scene_image::View& view) {
    if (!view.pending) return false;
    if (_failed || view.width != renderer.ScreenWidth() || view.height != renderer.ScreenHeight() ||
        !MakeTarget(view.width, view.height)) {
        // The view scaled up under the quads, drawn as always; without even that program the
        // render backend scales it up itself from the next frame on.
        if (_upscale) {
            Compose(view, false);
            view.pending = false;
        }
        if (_failed) scene_image::SetComposer(false);
        return false;
    }
    return true;
}

bool CachedLayer::SameAsLast(const Renderer& renderer) const {
    const auto& groups = renderer.QueuedGroups();
    const auto& batches = renderer.QueuedBatches();
    const auto& vertices = renderer.QueuedVertices();
    if (!_lastKnown || groups.size() != _lastGroups.size() || batches.size() != _lastBatches.size() ||
        vertices.size() != _lastVertices.size())
        return false;
    // A group's box and count follow from its batches' vertices; its program and texture do not.
    for (std::size_t k = 0; k < groups.size(); ++k)
        if (groups[k].variant != _lastGroups[k].variant || groups[k].texture != _lastGroups[k].texture) return false;
    return std::memcmp(batches.data(), _lastBatches.data(), batches.size() * sizeof(Renderer::Batch)) == 0 &&
           std::memcmp(vertices.data(), _lastVertices.data(), vertices.size() * sizeof(Vertex)) == 0;
}

void CachedLayer::Finish(Renderer& renderer, scene_image::View& view) {
    renderer.Flush();  // the last batch joins the queue
    const bool still = SameAsLast(renderer);
    _stillFrames = still ? _stillFrames + 1 : 0;
    if (still && _kept) {
        renderer.DropQueue();
        Compose(view, true);
    } else if (_stillFrames >= kStillFramesBeforeKeeping) {
        // Standing still long enough: worth a picture.
        GLfloat clear[4] = {0, 0, 0, 0};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
        renderer.Submit();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        Compose(view, true);
        _kept = true;
    } else {
        if (!still) {
            _lastGroups.assign(renderer.QueuedGroups().begin(), renderer.QueuedGroups().end());
            _lastBatches.assign(renderer.QueuedBatches().begin(), renderer.QueuedBatches().end());
            _lastVertices.assign(renderer.QueuedVertices().begin(), renderer.QueuedVertices().end());
            _lastKnown = true;
        }
        Compose(view, false);
        renderer.Submit();
        _kept = false;
    }
    view.pending = false;
}

// The view scaled up over the window, with the picture over it or alone; the UI's blending is
// switched back on after.
void CachedLayer::Compose(const scene_image::View& view, bool withInterface) {
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glDisable(GL_BLEND);
    glUseProgram(withInterface ? _compose : _upscale);
    if (withInterface) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, _color);
    }
    glActiveTexture(GL_TEXTURE0);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, view.texture);
    GLint vao = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    glBindVertexArray(_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(static_cast<GLuint>(vao));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    if (withInterface) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
    }
    glUseProgram(static_cast<GLuint>(program));  // the renderer knows what it left bound
    glEnable(GL_BLEND);
}

// The window-sized texture the picture is drawn into, and the programs; false (and quad by quad
// from then on) where the driver cannot make them.
bool CachedLayer::MakeTarget(int width, int height) {
    if (!_fbo) {
        _upscale = MakeProgram(false);
        _compose = _upscale ? MakeProgram(true) : 0;
        if (!_compose) {
            _failed = true;
            return false;
        }
        glGenFramebuffers(1, &_fbo);
        glGenTextures(1, &_color);
        glGenVertexArrays(1, &_vao);
    }
    if (width == _width && height == _height) return true;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, _color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _color, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        Log::Warning("ui: no texture for the interface's picture; drawn quad by quad");
        _failed = true;
        return false;
    }
    _width = width, _height = height;
    _kept = false;
    return true;
}

}  // namespace engine::ui::detail

// The UI's own GL drawing: a program per kind of quad (solid, rounded, sprite, signed-distance
// text, radial fill), one streaming vertex buffer written once a frame, batches grouped by
// program and texture where nothing between them overlaps. Every piece of GL state it touches is
// saved in Begin and put back in End, so the 3D renderer never sees it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <epoxy/gl.h>

#include "engine/load_timing.h"
#include "engine/log.h"
#include "engine/shared/gl_program.h"
#include "engine/shared/glsl_version.h"
#include "engine/ui/ui_internal.h"

namespace engine::ui::detail {

namespace {

// Turns images and text into screen-space quads and draws them in as few GL calls as their
// overlaps allow. DrawImage and TextPass work out corners, texture coordinates and a style; Quad
// picks a program variant and appends six vertices to _vertices. Flush closes that run and assigns
// it to a group, still without touching GL, and Submit sorts the runs by group, uploads them and
// draws. Initialise has to succeed before Begin, and drawing belongs between Begin and End. The
// pointer below is the shared instance: it is not owned here, and the destructor clears it.
Renderer* g_instance = nullptr;

// Both start with the build's GLSL version line (engine/shared/glsl_version.h).
const char* kVertexShader = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aColor2;
layout(location = 4) in vec2 aLocal;
layout(location = 5) in vec4 aShape;
layout(location = 6) in vec4 aFill;
uniform vec2 uScreen;
// What is the same at all four corners of a quad is flat: llvmpipe then interpolates nothing
// for it per pixel.
out vec2 vUv;
flat out vec4 vColor;
flat out vec4 vColor2;
out vec2 vLocal;
flat out vec4 vShape;
flat out vec4 vFill;
void main() {
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
    vUv = aUv; vColor = aColor; vColor2 = aColor2; vLocal = aLocal; vShape = aShape; vFill = aFill;
}
)";

// One source, compiled per kind of quad (the defines of ProgramVariant): the software driver runs
// every branch of a shader for every pixel, so one program for all kinds made each pixel of a
// button pay for text edges, rounded corners and the radial fill's arc tangent.
const char* kFragmentShader = R"(
in vec2 vUv;
flat in vec4 vColor;
flat in vec4 vColor2;
in vec2 vLocal;
flat in vec4 vShape;
flat in vec4 vFill;  // amount, start, direction, textured (0: the white texture, not sampled)
uniform sampler2D uTexture;
out vec4 oColor;
const float TAU = 6.28318530718;
void main() {
    vec4 c;
#ifdef TEXT
    float d = texture(uTexture, vUv).r;
    float w = max(fwidth(d) * 0.7, 1e-4);
    float fillA = smoothstep(0.5 - w, 0.5 + w, d);
    if (vShape.y > 0.0) {
        float outlineA = smoothstep(0.5 - vShape.y - w, 0.5 - vShape.y + w, d);
        vec4 outline = vec4(vColor2.rgb, vColor2.a * outlineA);
        vec4 body = vec4(vColor.rgb, vColor.a);
        c = mix(outline, body, fillA);
        c.a = mix(outline.a, body.a, fillA);
    } else {
        c = vec4(vColor.rgb, vColor.a * fillA);
    }
#else
#ifdef TEXTURED
    c = vColor * texture(uTexture, vUv);
#else
    c = vColor;
#endif
#ifdef ROUNDED
    vec2 q = abs(vLocal) - vShape.yz + vec2(vShape.w);
    float dist = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - vShape.w;
    c.a *= clamp(0.5 - dist, 0.0, 1.0);
#endif
#endif
    // No discard: blending leaves the target as it was where the alpha is 0, and a shader that
    // can discard costs llvmpipe more per pixel.
#ifdef RADIAL
    float a = atan(vLocal.y, vLocal.x);
    float rel = mod((a - vFill.y) * vFill.z, TAU);
    if (rel > vFill.x * TAU) c.a = 0.0;
#endif
    oColor = vec4(c.rgb, max(c.a, 0.0));
}
)";

// The program variant's defines, by its bits (ProgramVariant).
std::string VariantDefines(int variant) {
    // The bits are the ones Quad computes, and the same number indexes _variants. Text excludes
    // bits 2 and 4, so the highest value Quad can ask for is 14: a textured, rounded, radially
    // filled quad.
    std::string d;
    if (variant & 1) d += "#define TEXT\n";
    if (variant & 2) d += "#define TEXTURED\n";
    if (variant & 4) d += "#define ROUNDED\n";
    if (variant & 8) d += "#define RADIAL\n";
    return d;
}

// Rounds to the nearest byte after clamping, so 0.5 becomes 127.5 and then 128. Colours above 1
// that come out of Multiply are cut here.
void ToBytes(const Color& c, std::uint8_t out[4]) {
    auto b = [](float v) { return static_cast<std::uint8_t>(std::lround(math::Clamp01(v) * 255.0f)); };
    out[0] = b(c.r), out[1] = b(c.g), out[2] = b(c.b), out[3] = b(c.a);
}

// Component by component, alpha included, so a tint with alpha 0.5 halves the opacity of what it
// tints.
Color Multiply(const Color& a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// Takes x and y of the transformed point and drops z and w: there is no perspective division, so
// the matrix has to be affine.
Vector2 Apply(const Matrix4& m, float x, float y) {
    Vector4 p = m * Vector4(x, y, 0, 1);
    return {p.x, p.y};
}

// Fills levels 1 and up of the texture bound now; level 0 is the caller's. It returns false before
// making any GL call when MakeMipmaps refuses the size, so NewTexture can still fall back to
// glGenerateMipmap.
bool UploadMipmaps(int width, int height, const std::uint8_t* pixels) {
    std::vector<std::vector<std::uint8_t>> levels;
    if (!MakeMipmaps(width, height, std::vector<std::uint8_t>(pixels, pixels + static_cast<std::size_t>(width) *
                                                                               static_cast<std::size_t>(height) * 4),
                     levels))
        return false;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // levels[0] is GL level 1, hence the shift by i + 1: a width of 128 gives 64, 32 and so on
        // down to 1. One side serves for both dimensions because MakeMipmaps accepts squares only.
        const GLsizei side = std::max(1, width >> (i + 1));
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i + 1), GL_RGBA8, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     levels[i].data());
    }
    return true;
}

// A clamped, linearly filtered texture from tightly packed bytes; `rebind` is bound again after.
GLuint NewTexture(GLint internalFormat, GLenum format, int width, int height, const void* pixels, bool mipmaps,
                  GLuint rebind) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // Rows are packed without padding. With GL's default alignment of 4, a one-byte-per-texel
    // atlas whose width is not a multiple of 4 would be read skewed. End puts back the value Begin
    // saved.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    // The driver would compile a blit shader for glGenerateMipmap at the first texture, a large
    // share of the first frame on software GL; the same levels made here cost a fraction of a ms.
    if (mipmaps && !(format == GL_RGBA && UploadMipmaps(width, height, static_cast<const std::uint8_t*>(pixels))))
        glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The callers pass _glTexture, so a texture made in the middle of a frame leaves GL bound to
    // what Submit believes is bound. Without this Submit could skip a bind it needs.
    glBindTexture(GL_TEXTURE_2D, rebind);
    return tex;
}

}  // namespace

// Mesa's software driver makes each level with a bilinear blit of the one below: at exactly half
// size that is two rounded 8-bit halfway blends, across and then up. Matching it byte for byte
// keeps every sprite looking as it did with glGenerateMipmap (tests/ui/drawing_test.cpp checks it).
bool MakeMipmaps(int width, int height, const std::vector<std::uint8_t>& rgba,
                 std::vector<std::vector<std::uint8_t>>& levels) {
    // Cleared first, so a refused size leaves levels empty and not holding an earlier result.
    levels.clear();
    // A power of two has a single bit set: 128 & 127 is 0, while 96 & 95 is 64 and is refused.
    // Every halving below is then exact. A 1x1 image is refused too, having no smaller level.
    if (width != height || width < 2 || (width & (width - 1)) != 0 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        return false;
    // The midpoint of two bytes with ties rounded up, whichever comes first: 10 and 13 give 10 +
    // (512 >> 8) = 12, and 13 and 10 give 13 + (-256 >> 8) = 12.
    auto halfway = [](int a, int b) { return a + (((b - a) * 128 + 128) >> 8); };
    const std::vector<std::uint8_t>* below = &rgba;
    for (std::size_t size = static_cast<std::size_t>(width); size > 1; size /= 2) {
        const std::size_t half = size / 2;
        std::vector<std::uint8_t> level(half * half * 4);
        for (std::size_t y = 0; y < half; ++y)
            for (std::size_t x = 0; x < half; ++x)
                for (std::size_t c = 0; c < 4; ++c) {
                    // low is the left texel of the lower row in a 2x2 block and low[4] the same
                    // channel of its right neighbour, four bytes on. high is the texel one full
                    // row further.
                    const std::uint8_t* low = &(*below)[((2 * y) * size + 2 * x) * 4 + c];
                    const std::uint8_t* high = low + size * 4;
                    level[(y * half + x) * 4 + c] =
                        static_cast<std::uint8_t>(halfway(halfway(low[0], low[4]), halfway(high[0], high[4])));
                }
        levels.push_back(std::move(level));
        // Taken again after each push_back, which may move the vectors and leave an older pointer
        // dangling.
        below = &levels.back();
    }
    return true;
}

// The GL state found by Begin and put back by End. There is one set per renderer, so Begin and End
// pairs cannot nest: a second Begin would overwrite what the first one saved.
struct Renderer::Saved {
    GLint program = 0, vao = 0, arrayBuffer = 0, activeTexture = 0, texture = 0;
    GLboolean blend = 0, depthTest = 0, cullFace = 0, scissor = 0, depthMask = 0;
    GLint blendSrcRgb = 0, blendDstRgb = 0, blendSrcAlpha = 0, blendDstAlpha = 0, blendEqRgb = 0, blendEqAlpha = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    GLint unpackAlignment = 4;
};

Renderer* Renderer::Instance() { return g_instance; }
void Renderer::SetInstance(Renderer* r) { g_instance = r; }

Renderer::Renderer() : _saved(std::make_unique<Saved>()) {
    // Six vertices make a quad, so this is room for 4096 quads before the vectors have to grow.
    // Submit and Flush clear them without giving the memory back.
    _vertices.reserve(6 * 4096);
    _queued.reserve(6 * 4096);
    _ordered.reserve(6 * 4096);
    _groups.reserve(256);
    _batches.reserve(256);
    _cursor.reserve(256);
}

Renderer::~Renderer() {
    // Another renderer may have been set as the instance since; that one must stay.
    if (g_instance == this) g_instance = nullptr;
    // GL objects go with the context; deleting them here could touch a context that is gone.
}

// The program of one kind of quad, built the first time it is drawn (0 if it cannot be).
unsigned Renderer::Program(int variant) {
    Variant& v = _variants[static_cast<std::size_t>(variant)];
    // A failure is remembered, so a shader that does not build is compiled and logged once and not
    // again for each quad that asks for it.
    if (v.program || v.failed) return v.program;
    std::string error;
    const std::string head = std::string(gl::kVersionLine) + VariantDefines(variant);
    const GLuint p = gl::BuildProgram((head + kVertexShader).c_str(), (head + kFragmentShader).c_str(), error);
    if (!p) {
        Log::Error("ui: shader: " + error);
        v.failed = true;
        return 0;
    }
    v.screen = glGetUniformLocation(p, "uScreen");
    // UseVariant can bring us here in the middle of a frame, while Submit relies on _glVariant
    // naming the program in use. Setting the sampler needs glUseProgram, so the current program is
    // put back after it.
    GLint savedProgram = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &savedProgram);
    glUseProgram(p);
    // The sampler reads texture unit 0, the one Begin makes active. In variants that do not
    // sample, the location may be -1, which GL ignores.
    glUniform1i(glGetUniformLocation(p, "uTexture"), 0);
    glUseProgram(static_cast<GLuint>(savedProgram));
    v.program = p;
    return p;
}

// Queues what follows with the program of `variant` (ending the batch of the last one); false
// when it has none, so its quads are left out.
bool Renderer::UseVariant(int variant) {
    if (variant == _variant) return _variants[static_cast<std::size_t>(variant)].program != 0;
    // Flush labels the waiting vertices with _variant, so it has to run before _variant changes.
    Flush();
    // On failure _variant keeps its old value, and quads of the previous kind can go on being
    // queued.
    if (!Program(variant)) return false;
    _variant = variant;
    return true;
}

bool Renderer::Initialise() {
    if (_ready) return true;
    // The plainest program now: a driver that cannot build it cannot draw the interface at all.
    if (!Program(0)) return false;

    // These bindings are saved here because Initialise does not rely on Begin having run.
    GLint savedVao = 0, savedBuffer = 0, savedTexture = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &savedVao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &savedBuffer);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &savedTexture);
    glGenVertexArrays(1, &_vao);
    glGenBuffers(1, &_vbo);
    glBindVertexArray(_vao);
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    // The locations 0 to 6 below must match the layout qualifiers in kVertexShader, and the
    // component counts must match the fields of Vertex.
    const GLsizei stride = sizeof(Vertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, u)));
    glEnableVertexAttribArray(2);
    // GL_TRUE normalises: the bytes written by ToBytes reach the shader as 0 to 1.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(Vertex, color)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(Vertex, color2)));
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, lx)));
    glEnableVertexAttribArray(5);
    // Four floats read from mode onwards, so mode, a, b and c must stay next to each other in
    // Vertex. In the shader they are aShape.x, y, z and w: y is the outline threshold for text and
    // half the width for rounded quads.
    glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, mode)));
    glEnableVertexAttribArray(6);
    // Also four neighbours: fillAmount, fillStart, fillDirection and textured.
    glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, fillAmount)));
    glBindVertexArray(static_cast<GLuint>(savedVao));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(savedBuffer));

    // One white texel stands for "no texture". Quad puts it in place of texture 0 and then picks
    // an untextured variant, so batches still have a texture name to be grouped by.
    glGenTextures(1, &_white);
    glBindTexture(GL_TEXTURE_2D, _white);
    const std::uint8_t white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(savedTexture));
    _ready = true;
    return true;
}

void Renderer::Begin(int w, int h) {
    Saved& s = *_saved;
    glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.arrayBuffer);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeTexture);
    // The 2D binding belongs to a texture unit, so the caller's active unit is noted first and the
    // binding saved next is that of unit 0. End undoes the two in reverse.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
    s.blend = glIsEnabled(GL_BLEND);
    s.depthTest = glIsEnabled(GL_DEPTH_TEST);
    s.cullFace = glIsEnabled(GL_CULL_FACE);
    s.scissor = glIsEnabled(GL_SCISSOR_TEST);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthMask);
    glGetIntegerv(GL_BLEND_SRC_RGB, &s.blendSrcRgb);
    glGetIntegerv(GL_BLEND_DST_RGB, &s.blendDstRgb);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &s.blendSrcAlpha);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &s.blendDstAlpha);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &s.blendEqRgb);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &s.blendEqAlpha);
    glGetIntegerv(GL_VIEWPORT, s.viewport);
    // NewTexture changes this when a font or sprite is first drawn during the frame.
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &s.unpackAlignment);

    _screenWidth = w;
    _screenHeight = h;
    _variant = -1;  // chosen by the first quad
    // No variant is -1, so the first group Submit draws sets its program and uScreen. That is also
    // how a new screen size reaches the programs, as the uniform is written only when the variant
    // changes.
    _glVariant = -1;
    glBindVertexArray(_vao);
    // A vertex array does not hold the GL_ARRAY_BUFFER binding, and Submit uploads through it.
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Alpha has its own factors so that the target's alpha adds up as coverage: 0.5 over 0.5 gives
    // 0.5 + 0.5 * 0.5 = 0.75. Using the source alpha as its factor would give 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    // A world matrix with a negative scale turns the winding of a quad around; with culling on it
    // could vanish.
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_FALSE);
    glViewport(0, 0, w, h);
    // Two records that differ during the frame: _boundTexture belongs to the quads being queued,
    // _glTexture is what GL really has bound.
    _boundTexture = _glTexture = _white;
    glBindTexture(GL_TEXTURE_2D, _white);
    _vboUsed = 0;
    _inFrame = true;
}

// Ends the current run: all of _vertices share _variant and _boundTexture, so it must run before
// either changes. It makes no GL call, and an empty run leaves no trace.
void Renderer::Flush() {
    if (_vertices.empty()) return;
    Box box{_vertices[0].x, _vertices[0].y, _vertices[0].x, _vertices[0].y};
    for (const Vertex& v : _vertices) {
        box.x0 = std::min(box.x0, v.x), box.y0 = std::min(box.y0, v.y);
        box.x1 = std::max(box.x1, v.x), box.y1 = std::max(box.y1, v.y);
    }
    // A pixel's margin: quads that only touch stay in their order.
    auto overlap = [](const Box& a, const Box& b) {
        // With the margin, x ranges 0..10 and 11..20 count as overlapping, while 0..10 and 12..20
        // do not.
        return a.x0 <= b.x1 + 1 && b.x0 <= a.x1 + 1 && a.y0 <= b.y1 + 1 && b.y0 <= a.y1 + 1;
    };
    // One past the end means that no group has been found to join.
    std::size_t group = _groups.size();
    // From the newest group back to the oldest. Joining group k draws the run before every group
    // after k, so each of those has to be passed without overlap. Say a solid group is followed by
    // a text group: a new solid quad clear of the text joins the first, and one that touches the
    // text starts a third.
    for (std::size_t k = _groups.size(); k-- > 0;) {
        const Group& g = _groups[k];
        // Tested before the overlap: a run is appended behind what its own group holds, so
        // overlapping that group is harmless.
        if (g.variant == _variant && g.texture == _boundTexture) {
            group = k;
            break;
        }
        if (overlap(g.box, box)) break;  // drawn after it, it must stay after it
    }
    const auto n = static_cast<std::uint32_t>(_vertices.size());
    if (group == _groups.size()) {
        // The start is filled in by Submit, once the counts are final.
        _groups.push_back({_variant, _boundTexture, box, n, 0});
    } else {
        Group& g = _groups[group];
        // The box spans the gaps between its quads too. That can prevent a later merge but cannot
        // let one through that would change the picture.
        g.box = {std::min(g.box.x0, box.x0), std::min(g.box.y0, box.y0), std::max(g.box.x1, box.x1),
                 std::max(g.box.y1, box.y1)};
        g.count += n;
    }
    // Recorded before the insert below, while _queued.size() is still where this run will begin.
    _batches.push_back({static_cast<std::uint32_t>(group), static_cast<std::uint32_t>(_queued.size()), n});
    _queued.insert(_queued.end(), _vertices.begin(), _vertices.end());
    _vertices.clear();
}

// Draws everything queued so far. It may run several times in a frame, since ClearToCover calls it
// as well as End, and needs the buffer and vertex array that Begin bound.
void Renderer::Submit() {
    Flush();
    if (_queued.empty()) return;
    // The groups' vertices one after the other, each group's batches in their order.
    std::uint32_t at = 0;
    // A counting sort. For runs of A with 6 vertices, B with 12 and A with 6, the groups start at
    // 0 and 12; the second run of A is copied to 6 and B to 12. The cursors keep the runs of a
    // group in the order they were queued.
    _cursor.clear();
    for (Group& g : _groups) {
        g.start = at;
        _cursor.push_back(at);
        at += g.count;
    }
    _ordered.resize(_queued.size());
    for (const Batch& b : _batches) {
        std::copy_n(_queued.begin() + b.first, b.count, _ordered.begin() + _cursor[b.group]);
        _cursor[b.group] += b.count;
    }
    const std::size_t n = _ordered.size();
    // Grows to the largest of what is needed, double the old size and the minimum. With 20000
    // used, 10000 more and room for 24576, the new size is 49152. New storage holds nothing yet,
    // so writing starts again at 0.
    if (_vboUsed + n > _vboVertices) {
        // Grows during warm-up; the frame's earlier draws keep the data they were given.
        _vboVertices = std::max({_vboUsed + n, _vboVertices * 2, std::size_t{6 * 4096}});
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_vboVertices * sizeof(Vertex)), nullptr, GL_STREAM_DRAW);
        _vboUsed = 0;
    }
    // Written behind the data of earlier Submits in this frame, so their vertices are not
    // overwritten.
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(_vboUsed * sizeof(Vertex)),
                    static_cast<GLsizeiptr>(n * sizeof(Vertex)), _ordered.data());
    for (const Group& g : _groups) {
        // _glVariant and _glTexture carry over from one Submit to the next within a frame, so
        // whatever changes the program or the binding in between has to restore it, as Program and
        // NewTexture do.
        if (g.variant != _glVariant) {
            const Variant& v = _variants[static_cast<std::size_t>(g.variant)];
            glUseProgram(v.program);
            glUniform2f(v.screen, static_cast<float>(_screenWidth), static_cast<float>(_screenHeight));
            _glVariant = g.variant;
        }
        if (g.texture != _glTexture) {
            glBindTexture(GL_TEXTURE_2D, g.texture);
            _glTexture = g.texture;
        }
        // g.start counts from the beginning of this upload, so the vertices already in the buffer
        // are added. For the same reason _vboUsed moves on only after the loop.
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(_vboUsed + g.start), static_cast<GLsizei>(g.count));
        ++_drawCalls;
    }
    _vboUsed += n;
    _queued.clear();
    _groups.clear();
    _batches.clear();
}

void Renderer::End() {
    // First, while the UI's own state is still set: the last quads are drawn here.
    Submit();
    Saved& s = *_saved;
    glUseProgram(static_cast<GLuint>(s.program));
    glBindVertexArray(static_cast<GLuint>(s.vao));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(s.arrayBuffer));
    // Unit 0 is still active at this point and its binding is the one saved; the caller's active
    // unit comes back after it.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(s.texture));
    glActiveTexture(static_cast<GLenum>(s.activeTexture));
    if (s.blend) glEnable(GL_BLEND); else glDisable(GL_BLEND);
    if (s.depthTest) glEnable(GL_DEPTH_TEST); else glDisable(GL_DEPTH_TEST);
    if (s.cullFace) glEnable(GL_CULL_FACE); else glDisable(GL_CULL_FACE);
    if (s.scissor) glEnable(GL_SCISSOR_TEST); else glDisable(GL_SCISSOR_TEST);
    glDepthMask(s.depthMask);
    glBlendFuncSeparate(static_cast<GLenum>(s.blendSrcRgb), static_cast<GLenum>(s.blendDstRgb),
                        static_cast<GLenum>(s.blendSrcAlpha), static_cast<GLenum>(s.blendDstAlpha));
    glBlendEquationSeparate(static_cast<GLenum>(s.blendEqRgb), static_cast<GLenum>(s.blendEqAlpha));
    glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
    glPixelStorei(GL_UNPACK_ALIGNMENT, s.unpackAlignment);
    _inFrame = false;
}

unsigned Renderer::FontTexture(FontData& font) {
    // Baked and uploaded when first drawn, then kept in the font. Bake has to come before the
    // upload, which reads the atlas and its size.
    if (font.texture) return font.texture;
    font.Bake();
    if (Log::Level() == LogLevel::Debug) {
        char what[96];
        std::snprintf(what, sizeof what, "font atlas %s in %.1f ms", font.fromCache ? "read" : "baked",
                      font.bakeMilliseconds);
        LoadTiming::Mark(what);
    }
    font.texture = NewTexture(GL_R8, GL_RED, font.atlasWidth, font.atlasHeight, font.atlas.data(), false, _glTexture);
    return font.texture;
}

unsigned Renderer::SpriteTexture(SpriteData& sprite) {
    // Made once and kept in the sprite: while this name is set, later changes to the pixels do not
    // reach the screen.
    if (sprite.texture) return sprite.texture;
    sprite.texture =
        NewTexture(GL_RGBA8, GL_RGBA, sprite.width, sprite.height, sprite.Pixels().data(), true, _glTexture);
    return sprite.texture;
}

// Corners go round the quad, and uv and local follow the same order. The two triangles are 0 1 2
// and 0 2 3, sharing the diagonal from 0 to 2.
void Renderer::Quad(const Vector2 corners[4], const Vector2 uv[4], const Vector2 local[4], const QuadStyle& style) {
    unsigned texture = style.texture ? style.texture : _white;
    // mode is a float because it travels in the vertex: near 1 is text, above 1.5 is rounded, the
    // rest is plain. Ranges are compared in place of exact values.
    const bool text = style.mode > 0.5f && style.mode < 1.5f;
    // A sprite with rounded corners gives 2 | 4 = 6. Text gives 1 although it has an atlas,
    // because the TEXT branch of the shader samples it itself.
    const int variant = (text ? 1 : 0) | (!text && texture != _white ? 2 : 0) | (!text && style.mode > 1.5f ? 4 : 0) |
                        (style.fillAmount < 1.0f ? 8 : 0);
    // Before the texture check: if the variant changes, the waiting run is flushed while
    // _boundTexture is still its own texture.
    if (!UseVariant(variant)) return;
    if (texture != _boundTexture) {
        Flush();
        _boundTexture = texture;
    }
    // The colours are the same at every corner: converted once per quad.
    std::uint8_t color[4], color2[4];
    ToBytes(style.color, color);
    ToBytes(style.color2, color2);
    Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        v[i].x = corners[i].x, v[i].y = corners[i].y;
        v[i].u = uv[i].x, v[i].v = uv[i].y;
        std::memcpy(v[i].color, color, sizeof color);
        std::memcpy(v[i].color2, color2, sizeof color2);
        v[i].lx = local[i].x, v[i].ly = local[i].y;
        v[i].mode = style.mode, v[i].a = style.a, v[i].b = style.b, v[i].c = style.c;
        v[i].fillAmount = style.fillAmount, v[i].fillStart = style.fillStart, v[i].fillDirection = style.fillDirection;
        v[i].textured = texture != _white ? 1.0f : 0.0f;
    }
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i : order) _vertices.push_back(v[i]);
}

void Renderer::DrawImage(const Image& image, const Matrix4& world, const Rect& rect) {
    Color color = Multiply(image.GetColor(), image.Tint());
    if (color.a <= 0) return;
    float fill = image.FillAmount();
    FillMethod method = image.GetFillMethod();
    // An empty fill would give a quad without area, so it ends here; images without a fill method
    // ignore the amount.
    if (method != FillMethod::None && fill <= 0) return;
    float x0 = rect.x, y0 = rect.y, x1 = rect.x + rect.width, y1 = rect.y + rect.height;
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    int origin = image.FillOrigin();
    // The texture coordinates are cut along with the edge, so the sprite is cropped and not
    // squeezed. For x 100, width 200 and fill 0.25, origin 0 gives x 100..150 with u 0..0.25, and
    // any other origin gives x 250..300 with u 0.75..1.
    if (method == FillMethod::Horizontal) {
        if (origin == 0) x1 = x0 + rect.width * fill, u1 = fill;
        else x0 = x1 - rect.width * fill, u0 = 1 - fill;
    } else if (method == FillMethod::Vertical) {
        if (origin == 0) y1 = y0 + rect.height * fill, v1 = fill;
        else y0 = y1 - rect.height * fill, v0 = 1 - fill;
    }
    // Local positions in pixels from the full rect's centre, for rounded corners and radial fill.
    float sx = glm::length(Vector3(world[0])), sy = glm::length(Vector3(world[1]));
    Vector2 centre = rect.Center();
    // Lower left, upper left, upper right, lower right, as y grows upwards on the screen. The uv
    // and local arrays below must keep this order.
    Vector2 corners[4] = {Apply(world, x0, y0), Apply(world, x0, y1), Apply(world, x1, y1), Apply(world, x1, y0)};
    Vector2 uv[4] = {{u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}};
    Vector2 local[4] = {{(x0 - centre.x) * sx, (y0 - centre.y) * sy},
                        {(x0 - centre.x) * sx, (y1 - centre.y) * sy},
                        {(x1 - centre.x) * sx, (y1 - centre.y) * sy},
                        {(x1 - centre.x) * sx, (y0 - centre.y) * sy}};
    QuadStyle style;
    style.color = color;
    if (Sprite* sprite = image.GetSprite()) style.texture = SpriteTexture(sprite->Data());
    // Half sizes and radius in pixels, for the shader's distance to a rounded box. The radius may
    // not exceed half of either side: at scale 1, a 200 by 40 rectangle with radius 30 gets a =
    // 100, b = 20 and c = 20, a pill.
    if (image.CornerRadius() > 0) {
        style.mode = 2;
        style.a = rect.width * 0.5f * sx;
        style.b = rect.height * 0.5f * sy;
        style.c = std::min({image.CornerRadius() * std::min(sx, sy), style.a, style.b});
    }
    // A full circle needs no cut, so it stays out of the radial variant and its arc tangent per
    // pixel.
    if (method == FillMethod::Radial && fill < 1) {
        // Angles of the origins 0 to 3: top, right, bottom, left. The mask on the index keeps any
        // other origin inside the table.
        static constexpr float starts[4] = {math::Pi / 2, 0, -math::Pi / 2, math::Pi};
        style.fillAmount = fill;
        style.fillStart = starts[origin & 3];
        // The shader keeps pixels whose turn from the start, times this sign, is within the
        // amount. From the top, clockwise, with 0.25: the right-hand direction is (0 - pi/2) * -1
        // = pi/2, just a quarter turn, so the upper right quarter shows.
        style.fillDirection = image.FillClockwise() ? -1.0f : 1.0f;
    }
    Quad(corners, uv, local, style);
}

// Tells whether the image would paint every pixel of the screen in one opaque colour, so that a
// clear can take its place. Whatever it does not recognise gets false.
bool Renderer::CoversScreen(const Image& image, const Matrix4& world, const Rect& rect, int width, int height) {
    std::uint8_t color[4];
    ToBytes(Multiply(image.GetColor(), image.Tint()), color);
    // Opacity is judged on the byte that would be drawn: an alpha of 0.999 rounds to 255 and
    // counts as opaque.
    if (color[3] != 255 || image.GetSprite() || image.CornerRadius() > 0) return false;
    if (image.GetFillMethod() != FillMethod::None && image.FillAmount() < 1) return false;
    if (world[0][1] != 0 || world[1][0] != 0) return false;  // turned: not an upright rectangle
    // With no rotation two opposite corners define the rectangle. The min and max below allow for
    // a negative scale, which swaps them.
    const Vector2 a = Apply(world, rect.x, rect.y), b = Apply(world, rect.x + rect.width, rect.y + rect.height);
    return std::min(a.x, b.x) <= 0 && std::min(a.y, b.y) <= 0 && std::max(a.x, b.x) >= static_cast<float>(width) &&
           std::max(a.y, b.y) >= static_cast<float>(height);
}

void Renderer::ClearToCover(const Image& image) {
    // Quads queued earlier have to be drawn before the clear; left in the queue, they would appear
    // on top of it.
    Submit();
    std::uint8_t color[4];
    // Goes through bytes so that the clear gives the same rounded colour as the quad it replaces.
    ToBytes(Multiply(image.GetColor(), image.Tint()), color);
    GLfloat saved[4] = {0, 0, 0, 0};
    // The clear colour is not part of Saved, so it is put back here.
    glGetFloatv(GL_COLOR_CLEAR_VALUE, saved);
    glClearColor(color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f, color[3] / 255.0f);
    // A clear ignores the viewport but obeys the scissor test, which Begin turned off.
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(saved[0], saved[1], saved[2], saved[3]);
}

void Renderer::TextPass(FontData& font, std::string_view text, const Matrix4& world, const Rect& rect, float size,
                        TextAlignment alignment, float lineSpacing, const Color& color, float outlineThreshold,
                        const Color& outlineColor, Vector2 offset) {
    // Glyph measures are in pixels at the bake size; k brings them to the requested size.
    float k = size / FontData::BakeSize;
    float lineHeight = font.LineHeight() * k * lineSpacing;
    int lines = 1;
    for (char ch : text) lines += ch == '\n' ? 1 : 0;
    float blockHeight = static_cast<float>(lines) * lineHeight;
    // The alignment counts row by row: 5 gives column 2 and row 1, right-aligned in the middle.
    int a = static_cast<int>(alignment);
    int column = a % 3, row = a / 3;
    // The upper edge of the block of lines. In the middle row, a rectangle from 0 to 100 with a
    // block 40 high gives (100 + 40) / 2 = 70, so the block covers 70 down to 30.
    float top = row == 0 ? rect.y + rect.height
                         : row == 1 ? rect.y + (rect.height + blockHeight) * 0.5f : rect.y + blockHeight;
    // Height added by the line spacing is split, half above the line and half below, so a single
    // line stays centred.
    float baseline = top - (font.ascent * k + (lineHeight - font.LineHeight() * k) * 0.5f) + offset.y;
    QuadStyle style;
    style.texture = FontTexture(font);
    style.color = color;
    style.color2 = outlineColor;
    style.mode = 1;
    style.a = outlineThreshold;
    std::size_t i = 0;
    while (true) {
        // LineWidth measures the line that begins at i and sets next to where the following one
        // begins.
        std::size_t next = 0;
        float width = font.LineWidth(text, i, next) * k;
        float pen = (column == 0 ? rect.x : column == 1 ? rect.x + (rect.width - width) * 0.5f : rect.x + rect.width - width) +
                    offset.x;
        const Glyph* previous = nullptr;
        // A newline that ends the line is left out, so it is not looked up as a glyph.
        std::size_t end = next > 0 && next <= text.size() && next > i && text[next - 1] == '\n' ? next - 1 : next;
        while (i < end) {
            const Glyph& g = font.FindOrFallback(NextCodepoint(text, i));
            // previous is null at the start of each line, so no kerning carries over from the line
            // above.
            if (previous) pen += font.Kerning(*previous, g) * k;
            // A glyph without a bitmap draws nothing but still moves the pen.
            if (g.hasBitmap) {
                float gx0 = pen + g.x0 * k, gx1 = pen + g.x1 * k, gy0 = baseline + g.y0 * k, gy1 = baseline + g.y1 * k;
                Vector2 corners[4] = {Apply(world, gx0, gy0), Apply(world, gx0, gy1), Apply(world, gx1, gy1),
                                      Apply(world, gx1, gy0)};
                // v1 belongs to the lower edge and v0 to the upper, the reverse of DrawImage.
                Vector2 uv[4] = {{g.u0, g.v1}, {g.u0, g.v0}, {g.u1, g.v0}, {g.u1, g.v1}};
                Vector2 local[4] = {};
                Quad(corners, uv, local, style);
            }
            pen += g.advance * k;
            previous = &g;
        }
        // Checked after drawing, so the last line is drawn before the loop ends.
        if (next >= text.size()) break;
        i = next;
        baseline -= lineHeight;
    }
}

void Renderer::DrawTextRaw(FontData& font, std::string_view text, const Matrix4& world, const Rect& rect, float size,
                           TextAlignment alignment, float lineSpacing, const Color& color, float outlineWidth,
                           const Color& outlineColor, Vector2 shadowOffset, const Color& shadowColor) {
    if (text.empty() || size <= 0) return;
    // Outline width in the atlas's distance units: canvas units -> bake pixels -> distance value.
    float threshold = 0;
    // At half the bake size, an outline of 2 canvas units is 4 bake pixels. It is held half a
    // pixel short of the padding, because the atlas has no room for distances beyond it.
    if (outlineWidth > 0 && outlineColor.a > 0)
        threshold = std::min(outlineWidth * FontData::BakeSize / size, static_cast<float>(FontData::Padding) - 0.5f) *
                    FontData::PixelDistScale / 255.0f;
    // The shadow goes first, so the text lies over it. It takes the same threshold with its own
    // colour as outline, which makes it as wide as the outlined text.
    if (shadowColor.a > 0 && (shadowOffset.x != 0 || shadowOffset.y != 0))
        TextPass(font, text, world, rect, size, alignment, lineSpacing, shadowColor, threshold, shadowColor, shadowOffset);
    TextPass(font, text, world, rect, size, alignment, lineSpacing, color, threshold, outlineColor, {0, 0});
}

void Renderer::DrawText(const Text& text, const Matrix4& world, const Rect& rect) {
    Color color = Multiply(text.GetColor(), text.Tint());
    if (color.a <= 0 || text.GetText().empty()) return;
    // The outline and shadow are multiplied by the text's final alpha, so all three fade together:
    // a shadow of 0.4 under text at 0.5 is drawn at 0.2.
    DrawTextRaw(text.GetFont().Data(), text.GetText(), world, rect, text.FontSize(), text.Alignment(),
                text.LineSpacing(), color, text.OutlineWidth(), Multiply(text.OutlineColor(), {1, 1, 1, color.a}),
                text.ShadowOffset(), Multiply(text.ShadowColor(), {1, 1, 1, color.a}));
}

}  // namespace engine::ui::detail

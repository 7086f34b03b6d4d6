// The vertex stage of a pass over the whole screen, shared by the 3D view's upscale and the UI's
// laying of its picture with the view: one triangle made from the vertex index (no buffer to fetch
// from), with the screen's texture coordinates, so both passes put the view's pixels in one place.
#pragma once

namespace engine::gl {

inline constexpr const char* kFullScreenTriangleVs = R"(
out vec2 vUv;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vUv = p * 0.5 + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

}  // namespace engine::gl

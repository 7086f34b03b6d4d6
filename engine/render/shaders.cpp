#include "engine/render/shaders.h"

#include "engine/shared/full_screen_pass.h"
#include "engine/shared/glsl_version.h"

namespace engine::shaders {

const char* const kVersionLine = gl::kVersionLine;

// Lighting and fog are per vertex: at the sizes these meshes reach on screen (a few hundred
// pixels at most, tessellated finely enough for their silhouettes) Gouraud shading of the
// sky/ground ambient, the sun and the rim looks the same as per pixel, and on software GL the
// fragment stage is most of a frame: each varying costs every pixel, and so does a square root.
// Fog is nearly linear across a triangle a few metres wide (it starts tens of metres away), so
// there the pixels only pass the colour on; meshes drawn with triangles longer than
// kVertexFogEdge (a ground plane stretched to the horizon) keep it per pixel (PIXEL_FOG).
const char* const kMeshVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 iM0;
layout(location = 4) in vec4 iM1;
layout(location = 5) in vec4 iM2;
layout(location = 6) in vec4 iM3;
layout(location = 7) in vec4 iColor;
uniform mat4 uViewProj;
uniform vec3 uCameraPos;
uniform vec3 uCameraForward;
uniform vec2 uCurvature;
uniform vec4 uMaterialColor;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uSkyColor;
uniform vec3 uGroundColor;
uniform float uRim;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
out vec4 vColor;
#ifdef PIXEL_FOG
out vec3 vToEye;
#endif
void main() {
    mat4 m = mat4(iM0, iM1, iM2, iM3);
    vec4 w = m * vec4(aPos, 1.0);
#ifdef BEND
    // The world bends away with the square of the distance ahead of the camera.
    float d = max(dot(w.xyz - uCameraPos, uCameraForward), 0.0);
    w.x += uCurvature.x * d * d;
    w.y += uCurvature.y * d * d;
#endif
    vec4 base = aColor * iColor * uMaterialColor;
    vec3 toEye = uCameraPos - w.xyz;
#ifdef LIT
    vec3 n = normalize(mat3(m) * aNormal);
    vec3 v = toEye / max(length(toEye), 1e-4);
    vec3 ambient = mix(uGroundColor, uSkyColor, n.y * 0.5 + 0.5);
    float sun = max(dot(n, -uSunDir), 0.0);
    // Rim light on silhouettes, not on the ground seen at a grazing angle.
    float edge = 1.0 - max(dot(n, v), 0.0);
    float rim = edge * edge * edge * uRim * (1.0 - max(n.y, 0.0));
    vec3 rgb = base.rgb * (ambient + uSunColor * sun) + vec3(rim);
#else
    vec3 rgb = base.rgb;
#endif
#ifdef PIXEL_FOG
    vColor = vec4(rgb, base.a);
    vToEye = toEye;
#else
    float fog = smoothstep(uFogRange.x, uFogRange.y, length(toEye));
    vColor = vec4(mix(rgb, uFogColor, fog), base.a);
#endif
    gl_Position = uViewProj * w;
}
)";

const char* const kMeshFs = R"(
in vec4 vColor;
out vec4 fragColor;
#ifdef PIXEL_FOG
in vec3 vToEye;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
void main() {
    float fog = smoothstep(uFogRange.x, uFogRange.y, length(vToEye));
    fragColor = vec4(mix(vColor.rgb, uFogColor, fog), vColor.a);
}
#else
void main() { fragColor = vColor; }
#endif
)";

// The defines of the three mesh programs (lit, world bend, unlit), in ShaderOf order.
const char* const kMeshDefines[3] = {"#define LIT\n", "#define LIT\n#define BEND\n", ""};

const char* const kDiscVs = R"(
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iCenterSize;
layout(location = 2) in vec4 iColor;
layout(location = 3) in vec3 iAxisU;
layout(location = 4) in vec3 iAxisV;
uniform mat4 uViewProj;
out vec2 vUv;
flat out vec4 vColor;  // one colour a disc: nothing to interpolate per pixel
void main() {
    vec3 w = iCenterSize.xyz + (iAxisU * aCorner.x + iAxisV * aCorner.y) * iCenterSize.w;
    vUv = aCorner * 2.0;
    vColor = iColor;
    gl_Position = uViewProj * vec4(w, 1.0);
}
)";

const char* const kDiscFs = R"(
in vec2 vUv;
flat in vec4 vColor;
out vec4 fragColor;
void main() {
    float r = length(vUv);
    // No discard: a zero alpha blends to nothing in both blend modes, and a shader that can
    // discard costs llvmpipe more per pixel.
    float a = 1.0 - smoothstep(0.35, 1.0, r);
    fragColor = vec4(vColor.rgb, vColor.a * a);
}
)";

const char* const kSimpleVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
out vec4 vColor;
void main() {
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

const char* const kSimpleFs = R"(
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

// The horizon colour sits at the horizon whatever the camera's pitch. The view ray is
// xyz / w - eye for the far-plane point invViewProj * (ndc, 1, 1); scaled by w it is
// xyz - w * eye, linear across the screen, so the vertices find it and pixels only normalise.
// Below the horizon the gradient is the horizon colour, which the clear has laid down already:
// the sky is drawn only over the part of the screen above the horizon (uCorners, a fan).
const char* const kSkyVs = R"(
uniform mat4 uViewProj;  // here: its inverse
uniform vec3 uCameraPos;
uniform vec2 uCorners[5];
out vec3 vRay;
void main() {
    vec2 p = uCorners[gl_VertexID];
    vec4 f = uViewProj * vec4(p, 1.0, 1.0);
    vRay = (f.xyz - f.w * uCameraPos) * sign(f.w);
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* const kSkyFs = R"(
in vec3 vRay;
uniform vec4 uTop;
uniform vec4 uBottom;
out vec4 fragColor;
void main() {
    fragColor = mix(uBottom, uTop, smoothstep(0.0, 0.28, normalize(vRay).y));
}
)";

// The software driver's own scaled blit costs several times this plain textured pass.
const char* const kUpscaleVs = gl::kFullScreenTriangleVs;

const char* const kUpscaleFs = R"(
in vec2 vUv;
uniform sampler2D uImage;
out vec4 fragColor;
void main() { fragColor = texture(uImage, vUv); }
)";

}  // namespace engine::shaders

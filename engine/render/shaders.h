#pragma once

// GLSL sources of the 3D renderer's programs. Each is compiled with kVersionLine first, then
// the defines its program needs (kMeshDefines for the three mesh programs), then the source.
namespace engine::shaders {

extern const char* const kVersionLine;

// Mesh programs: LIT (hemisphere, sun and rim light, per-vertex fog), BEND (LIT plus the world's
// curvature), none (unlit); PIXEL_FOG moves the fog to the pixels for long triangles.
extern const char* const kMeshVs;
extern const char* const kMeshFs;
// The defines of the three mesh programs (lit, world bend, unlit), in GlRenderer's ShaderOf order.
extern const char* const kMeshDefines[3];

extern const char* const kDiscVs;  // particles: camera-facing discs, instanced
extern const char* const kDiscFs;
extern const char* const kSimpleVs;  // trails: coloured triangle strips
extern const char* const kSimpleFs;
extern const char* const kSkyVs;  // the sky's gradient above the horizon
extern const char* const kSkyFs;
extern const char* const kUpscaleVs;  // a scaled-down 3D view drawn over the whole screen
extern const char* const kUpscaleFs;

}  // namespace engine::shaders

#include "platform/render/shaders.h"

namespace Tolvan::Platform::Shaders {

// The curved-world bend shared by every world shader; see world_bend.h for the formula.
#define TOLVAN_BEND_GLSL                                                                                   \
    "uniform vec4 _Curvature;\n"                                                                           \
    "uniform float _Distance;\n"                                                                           \
    "uniform vec3 uCameraPos;\n"                                                                           \
    "uniform vec3 uBendForward;\n"                                                                         \
    "uniform vec3 uBendRight;\n"                                                                           \
    "vec3 Bend(vec3 p) {\n"                                                                                \
    "    float k = max(0.0, dot(p - uCameraPos, uBendForward) - _Distance);\n"                            \
    "    return p - (uBendRight * _Curvature.x + vec3(0.0, 1.0, 0.0) * _Curvature.y) * (k * k);\n"        \
    "}\n"

#define TOLVAN_FOG_GLSL                                                                                    \
    "uniform vec3 uFogColor;\n"                                                                            \
    "uniform vec3 uFogRange;\n" /* start, 1 / (end - start), on (0 or 1) */                                \
    "float FogAmount(float dist) { return clamp((dist - uFogRange.x) * uFogRange.y, 0.0, 1.0) * uFogRange.z; }\n"

// Lighting is worked out per vertex: the models are flat-coloured low-poly shapes, so this looks the
// same as per pixel and leaves the fragment stage (the bulk of a software rasteriser's work) little
// to do. Fog stays per pixel (from the interpolated offset to the camera): large faces have distant
// corners.
const char* const kWorldVertex = TOLVAN_BEND_GLSL R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aUv;
layout(location = 4) in vec4 iModel0;
layout(location = 5) in vec4 iModel1;
layout(location = 6) in vec4 iModel2;
layout(location = 7) in vec4 iModel3;
layout(location = 8) in vec4 iTint;
layout(location = 9) in vec4 iParams; // x: 1 when the tint replaces the part colours
uniform mat4 uViewProj;
uniform vec3 uLightDir; // the way the light travels
uniform vec3 uLightColor;
uniform vec3 uAmbient;
out vec4 vColor; // lit
out vec2 vUv;
out vec3 vFromCamera;
void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec3 world = (model * vec4(aPosition, 1.0)).xyz;
    // Normals through the inverse transpose of a rotation-and-scale matrix: divide by the squared scale.
    mat3 m = mat3(model);
    vec3 invScale2 = 1.0 / max(vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2])), vec3(1e-12));
    vec3 n = normalize(m * (aNormal * invScale2));
    float diffuse = max(dot(n, -uLightDir), 0.0);
    vec4 base = mix(aColor * iTint, iTint, iParams.x);
    vColor = vec4(base.rgb * (uAmbient + uLightColor * diffuse), base.a);
    vUv = aUv;
    vec3 bent = Bend(world);
    vFromCamera = bent - uCameraPos;
    gl_Position = uViewProj * vec4(bent, 1.0);
}
)";

const char* const kWorldFragment = TOLVAN_FOG_GLSL R"(
in vec4 vColor;
in vec2 vUv;
in vec3 vFromCamera;
#ifdef TEXTURED
uniform sampler2D uTexture;
#endif
layout(location = 0) out vec4 fragColor;
void main() {
#ifdef TEXTURED
    vec4 base = vColor * texture(uTexture, vUv);
#else
    vec4 base = vColor; // untextured materials skip the texture fetch
#endif
    fragColor = vec4(mix(base.rgb, uFogColor, FogAmount(length(vFromCamera))), base.a);
}
)";

// One triangle that covers the screen at the far plane. The gradient follows the height of each
// pixel's view ray (not normalised: linear across the screen, so it is interpolated, not computed
// per pixel), which tilts with the camera's pitch and roll like the horizon does.
const char* const kSkyVertex = R"(
uniform vec3 uRayRight; // camera right times tan(half horizontal view)
uniform vec3 uRayUp;    // camera up times tan(half vertical view)
uniform vec3 uRayForward;
out float vHeight;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vHeight = (uRayForward + uRayRight * p.x + uRayUp * p.y).y;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* const kSkyFragment = R"(
in float vHeight;
uniform vec3 uHorizon;
uniform vec3 uTop;
layout(location = 0) out vec4 fragColor;
void main() {
    fragColor = vec4(mix(uHorizon, uTop, clamp(vHeight * 1.6, 0.0, 1.0)), 1.0);
}
)";

const char* const kParticleVertex = TOLVAN_BEND_GLSL R"(
layout(location = 0) in vec2 aCorner;      // -0.5 .. 0.5
layout(location = 1) in vec4 iPositionSize; // world centre, size
layout(location = 2) in vec4 iColor;
layout(location = 3) in vec4 iStretch;      // world stretch vector, w: 1 = stretched along it
uniform mat4 uViewProj;
uniform vec3 uCamRight;
uniform vec3 uCamUp;
out vec4 vColor;
out vec2 vCorner;
out float vDistance;
void main() {
    vec3 centre = Bend(iPositionSize.xyz);
    float size = iPositionSize.w;
    vec3 world;
    float len = length(iStretch.xyz);
    if (iStretch.w > 0.5 && len > 1e-5) {
        vec3 axis = iStretch.xyz / len;
        vec3 toCamera = uCameraPos - centre;
        vec3 side = cross(axis, toCamera);
        side = length(side) > 1e-5 ? normalize(side) : uCamRight;
        world = centre + side * (aCorner.x * size) + axis * (aCorner.y * (size + len));
    } else {
        world = centre + (uCamRight * aCorner.x + uCamUp * aCorner.y) * size;
    }
    vColor = iColor;
    vCorner = aCorner * 2.0;
    vDistance = length(world - uCameraPos);
    gl_Position = uViewProj * vec4(world, 1.0);
}
)";

const char* const kParticleFragment = TOLVAN_FOG_GLSL R"(
in vec4 vColor;
in vec2 vCorner;
in float vDistance;
layout(location = 0) out vec4 fragColor;
void main() {
    // A soft round spot.
    float r = clamp(1.0 - length(vCorner), 0.0, 1.0);
    float a = vColor.a * r * r * (3.0 - 2.0 * r) * (1.0 - FogAmount(vDistance));
    if (a <= 0.002) discard;
    fragColor = vec4(vColor.rgb, a);
}
)";

// One triangle over the whole screen in one colour with its opacity (the scene-change cover).
const char* const kCoverVertex = R"(
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

const char* const kCoverFragment = R"(
uniform vec4 uColor;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = uColor; }
)";

#undef TOLVAN_BEND_GLSL
#undef TOLVAN_FOG_GLSL

} // namespace Tolvan::Platform::Shaders

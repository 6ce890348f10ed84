/*
 * Turns the component's fields into two global shader values, pushed on enabling and again on each
 * update, so a changed field takes effect without further calls.
 */
#include "game/shader/curved_world.h"

#include "platform/render/shader_globals.h"

namespace Tolvan::Shader {

using namespace Platform;

glm::vec4 CurvedWorld::CurvatureParameter() const {
    // With the defaults, a y bend of 0.5 over a unit of 1000 gives 0.0005.
    const glm::vec3 c = curvatureScaleUnit == 0.0f ? curvature : curvature / curvatureScaleUnit;
    return glm::vec4(c, 0.0f);
}

void CurvedWorld::Apply() const {
    ShaderGlobals::SetVector(CURVATURE, CurvatureParameter());
    ShaderGlobals::SetFloat(DISTANCE, distance);
}

void RegisterShaderTypes() { Component::Register<CurvedWorld>("CurvedWorld"); }

} // namespace Tolvan::Shader

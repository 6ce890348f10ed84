#pragma once
// Feeds the renderer the curved-world look: every frame the global shader parameters "_Curvature"
// (the bend per axis, divided by `curvatureScaleUnit` unless that is 0) and "_Distance".
#include <glm/glm.hpp>

#include "platform/component.h"

namespace Tolvan::Shader {

class CurvedWorld : public Platform::Component {
public:
    static constexpr const char* CURVATURE = "_Curvature";
    static constexpr const char* DISTANCE = "_Distance";

    glm::vec3 curvature{0, 0.5f, 0};
    float distance = 0.0f;
    float curvatureScaleUnit = 1000.0f;

    void Fields(Platform::FieldList& f) override {
        f("curvature", curvature)("distance", distance)("curvatureScaleUnit", curvatureScaleUnit);
    }
    void OnEnable() override { Apply(); }
    void Update() override { Apply(); }

    // The "_Curvature" value for the current fields.
    glm::vec4 CurvatureParameter() const;

private:
    void Apply() const;
};

// Registers "CurvedWorld" for content files.
void RegisterShaderTypes();

} // namespace Tolvan::Shader

#pragma once
// The curved-world bend, shared by the vertex shaders and the CPU (culling, screen positions).
// For a point at distance `a` ahead of the camera (along the camera's forward, flattened onto the
// ground), beyond `_Distance`, with k = max(0, a - _Distance):
//     position -= (right * _Curvature.x + up * _Curvature.y) * k * k
// `right` is the camera's flattened right. `_Curvature` carries the per-axis amount already divided
// by its scale unit (0.5 / 1000 bends the road 5 m down at 100 m, 20 m at 200 m); positive y drops
// the road away toward the horizon, positive x bends it to the left.
#include <glm/glm.hpp>

#include "platform/render/shader_globals.h"

namespace Tolvan::Platform {

struct WorldBend {
    glm::vec4 curvature{0};
    float distance = 0;
    glm::vec3 origin{0};     // the camera position
    glm::vec3 forward{0, 0, 1}; // flattened camera forward
    glm::vec3 right{1, 0, 0};   // flattened camera right

    // The bend seen from a camera, with the current global parameters.
    static WorldBend FromCamera(const glm::vec3& cameraPosition, const glm::vec3& cameraForward) {
        WorldBend b;
        b.curvature = ShaderGlobals::GetVector("_Curvature");
        b.distance = ShaderGlobals::GetFloat("_Distance");
        b.origin = cameraPosition;
        glm::vec3 f(cameraForward.x, 0, cameraForward.z);
        float len = glm::length(f);
        b.forward = len > 1e-5f ? f / len : glm::vec3(0, 0, 1);
        // Left-handed with y up: right = up x forward.
        b.right = glm::cross(glm::vec3(0, 1, 0), b.forward);
        return b;
    }

    bool Active() const { return curvature.x != 0 || curvature.y != 0; }
    // The direction a point moves per unit of k * k.
    glm::vec3 Direction() const { return -(right * curvature.x + glm::vec3(0, 1, 0) * curvature.y); }
    float Amount(float ahead) const {
        float k = glm::max(0.0f, ahead - distance);
        return k * k;
    }
    glm::vec3 Apply(const glm::vec3& p) const { return p + Direction() * Amount(glm::dot(p - origin, forward)); }
};

} // namespace Tolvan::Platform

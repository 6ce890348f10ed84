#pragma once
// The look of the 3D scene that is not tied to one object: the sun, ambient light, distance fog
// and the sky gradient behind everything. Each world has its own (`world.Get<RenderSettings>()`);
// scenes set it; it exists headless too.
#include <glm/glm.hpp>

namespace Tolvan::Platform {

struct RenderSettings {
    glm::vec3 lightDirection{-0.35f, -1.0f, 0.45f}; // the way the light travels (normalised when used)
    glm::vec3 lightColor{0.78f, 0.74f, 0.66f};
    glm::vec3 ambientColor{0.42f, 0.45f, 0.52f};
    bool fog = true;
    glm::vec3 fogColor{0.72f, 0.83f, 0.93f}; // also the sky at the horizon
    float fogStart = 60.0f;                   // metres from the camera
    float fogEnd = 320.0f;
    glm::vec3 skyTopColor{0.30f, 0.52f, 0.85f};
};

} // namespace Tolvan::Platform

#pragma once
// A camera placement with its lens: what a virtual camera proposes and what the brain hands to the
// renderer. The view looks along the rotation's +z, with +x to the right and +y up (left-handed).
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/camera/virtual_camera.h"

namespace Tolvan::Platform {

struct CameraState {
    glm::vec3 position{0};
    glm::quat rotation{1, 0, 0, 0}; // without the lens roll
    CameraLens lens;

    // The rotation with the lens roll (dutch) applied: positive dutch turns the view's right toward its up.
    glm::quat ViewRotation() const;
    glm::vec3 Forward() const { return rotation * glm::vec3(0, 0, 1); }
    glm::mat4 ViewMatrix() const;
    // The vertical field of view, in degrees, on a screen of this aspect (width / height). The lens
    // is set for a landscape screen; one narrower than 16:9 widens the vertical view as far as the
    // lens's `horizontalFit` asks, so that a portrait window still sees the road's width.
    float VerticalFieldOfView(float aspect) const;
    glm::mat4 ProjectionMatrix(float aspect) const;
    // Pixel position of a world point: x from the left, y from the bottom, z the depth in front of
    // the camera (negative behind it). The curved-world bend is not applied.
    glm::vec3 WorldToScreenPoint(const glm::vec3& world, int width, int height) const;

    static CameraState Lerp(const CameraState& a, const CameraState& b, float t);
};

} // namespace Tolvan::Platform

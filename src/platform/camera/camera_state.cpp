/*
 * Derives view and projection matrices, screen positions and blends from a placement and its lens,
 * without changing the state. Roll enters through ViewRotation and the aspect correction through
 * VerticalFieldOfView, so the matrices and the screen projection built on them agree.
 */
#include "platform/camera/camera_state.h"

#include <algorithm>
#include <cmath>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

namespace Tolvan::Platform {

glm::quat CameraState::ViewRotation() const {
    // Multiplying on the right rolls about the camera's own z axis, not the world's.
    return rotation * glm::angleAxis(glm::radians(lens.dutch), glm::vec3(0, 0, 1));
}

glm::mat4 CameraState::ViewMatrix() const {
    glm::quat r = ViewRotation();
    return glm::lookAtLH(position, position + r * glm::vec3(0, 0, 1), r * glm::vec3(0, 1, 0));
}

float CameraState::VerticalFieldOfView(float aspect) const {
    constexpr float kLensAspect = 16.0f / 9.0f;
    const float fov = std::clamp(lens.fieldOfView, 1.0f, 179.0f);
    // The negated test also sends a NaN aspect to the unwidened angle.
    if (!(aspect > 0) || aspect >= kLensAspect) return fov;
    const float widen = std::pow(kLensAspect / aspect, std::clamp(lens.horizontalFit, 0.0f, 1.0f));
    // Visible extent grows with the tangent, not the angle. At 9:16 with fit 0.5 the factor is
    // sqrt(3.16) = 1.78, so 60 degrees becomes about 91.5.
    const float halfTan = std::tan(glm::radians(fov) * 0.5f) * widen;
    return std::min(glm::degrees(2.0f * std::atan(halfTan)), 179.0f);
}

glm::mat4 CameraState::ProjectionMatrix(float aspect) const {
    const float fov = VerticalFieldOfView(aspect);
    float nearClip = std::max(lens.nearClip, 1e-3f);
    // Keeps far beyond near, since equal planes would divide by zero in the projection.
    float farClip = std::max(lens.farClip, nearClip * 1.01f);
    // Explicitly -1..1 depth (OpenGL), whatever the build's GLM defaults say.
    return glm::perspectiveLH_NO(glm::radians(fov), std::max(aspect, 1e-3f), nearClip, farClip);
}

glm::vec3 CameraState::WorldToScreenPoint(const glm::vec3& world, int width, int height) const {
    float aspect = height > 0 ? static_cast<float>(width) / height : 1.0f;
    glm::vec4 clip = ProjectionMatrix(aspect) * ViewMatrix() * glm::vec4(world, 1.0f);
    // w is the depth along the view; a point level with the camera cannot be divided by it and
    // yields zeros.
    if (std::abs(clip.w) < 1e-6f) return {0, 0, 0};
    glm::vec3 ndc = glm::vec3(clip) / clip.w;
    return {(ndc.x * 0.5f + 0.5f) * width, (ndc.y * 0.5f + 0.5f) * height, clip.w};
}

CameraState CameraState::Lerp(const CameraState& a, const CameraState& b, float t) {
    CameraState s;
    s.position = glm::mix(a.position, b.position, t);
    // slerp takes the shorter arc; roll is blended apart from it, as a plain angle.
    s.rotation = glm::slerp(a.rotation, b.rotation, t);
    s.lens.fieldOfView = glm::mix(a.lens.fieldOfView, b.lens.fieldOfView, t);
    s.lens.dutch = glm::mix(a.lens.dutch, b.lens.dutch, t);
    s.lens.nearClip = glm::mix(a.lens.nearClip, b.lens.nearClip, t);
    s.lens.farClip = glm::mix(a.lens.farClip, b.lens.farClip, t);
    s.lens.horizontalFit = glm::mix(a.lens.horizontalFit, b.lens.horizontalFit, t);
    return s;
}

} // namespace Tolvan::Platform

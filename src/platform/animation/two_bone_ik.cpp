#include "platform/animation/two_bone_ik.h"

#include <algorithm>
#include <cmath>
#include <glm/gtx/quaternion.hpp>

#include "platform/transform.h"

namespace Tolvan::Platform {
namespace {

constexpr float kMinLength = 1e-5f;

// Angle at the corner between sides `b` and `c` of a triangle whose third side is `a`.
float CornerAngle(float a, float b, float c) {
    const float cosine = (b * b + c * c - a * a) / (2 * b * c);
    return std::acos(std::clamp(cosine, -1.0f, 1.0f));
}

} // namespace

bool SolveTwoBoneIK(Transform& root, Transform& mid, const Transform& tip, const glm::vec3& target,
                    const glm::vec3& bendAxis) {
    const glm::vec3 a = root.Position();
    const glm::vec3 b = mid.Position();
    const glm::vec3 c = tip.Position();
    const glm::vec3 ab = b - a;
    const glm::vec3 bc = c - b;
    const float upper = glm::length(ab);
    const float lower = glm::length(bc);
    if (upper < kMinLength || lower < kMinLength) return false;

    // The middle joint opens or closes so that root and tip are as far apart as root and target.
    const float reach = std::clamp(glm::length(target - a), std::abs(upper - lower) + kMinLength,
                                   upper + lower - kMinLength);
    const float oldAngle = CornerAngle(glm::length(c - a), upper, lower);
    const float newAngle = CornerAngle(reach, upper, lower);
    glm::vec3 axis = glm::cross(ab, bc);
    if (glm::dot(axis, axis) < 1e-10f) axis = root.Rotation() * bendAxis; // straight: bend the usual way
    if (glm::dot(axis, axis) < 1e-10f) return false;
    axis = glm::normalize(axis);
    const glm::quat bend = glm::angleAxis(oldAngle - newAngle, axis);
    mid.SetRotation(glm::normalize(bend * mid.Rotation()));

    // Then the whole chain turns about the root so that the tip points at the target.
    const glm::vec3 tipNow = b + bend * bc;
    const glm::vec3 from = tipNow - a;
    const glm::vec3 to = target - a;
    if (glm::dot(from, from) > 1e-10f && glm::dot(to, to) > 1e-10f) {
        const glm::quat turn = glm::rotation(glm::normalize(from), glm::normalize(to));
        root.SetRotation(glm::normalize(turn * root.Rotation()));
    }
    return true;
}

} // namespace Tolvan::Platform

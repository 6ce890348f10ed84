#pragma once
// Moving and turning toward a target with the game's semantics, shared by every component that
// steps a position or a rotation a little each frame.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace Tolvan::Platform {

// The point reached by moving from `current` straight toward `target` by at most `maxDistance`;
// the target itself when it is closer than that.
inline glm::vec3 MoveTowards(const glm::vec3& current, const glm::vec3& target, float maxDistance) {
    const glm::vec3 d = target - current;
    const float squared = glm::dot(d, d);
    if (squared == 0.0f || (maxDistance >= 0.0f && squared <= maxDistance * maxDistance)) return target;
    return current + d / std::sqrt(squared) * maxDistance;
}

// Interpolates from `a` toward `b` by `t` (clamped to [0, 1]) along the shorter way and normalizes.
inline glm::quat NLerp(const glm::quat& a, glm::quat b, float t) {
    t = glm::clamp(t, 0.0f, 1.0f);
    if (glm::dot(a, b) < 0) b = -b;
    return glm::normalize(a * (1.0f - t) + b * t);
}

} // namespace Tolvan::Platform

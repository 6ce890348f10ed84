#pragma once
// Vector helpers with the game's semantics, shared by every component that needs them.
#include <algorithm>
#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <limits>

namespace Tolvan::Platform {

// Degrees between two vectors; 0 when the product of their lengths is below 1e-15.
inline float AngleBetween(const glm::vec3& a, const glm::vec3& b) {
    const float denominator = std::sqrt(glm::dot(a, a) * glm::dot(b, b));
    if (denominator < 1e-15f) return 0.0f;
    const float cosine = std::clamp(glm::dot(a, b) / denominator, -1.0f, 1.0f);
    return glm::degrees(std::acos(cosine));
}

// Equal within float rounding: relative 1e-6, or a few of the smallest floats near zero.
inline bool Approximately(float a, float b) {
    const float tolerance =
        std::max(1e-6f * std::max(std::abs(a), std::abs(b)), 8.0f * std::numeric_limits<float>::denorm_min());
    return std::abs(b - a) < tolerance;
}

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

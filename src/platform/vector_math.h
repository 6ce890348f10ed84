#pragma once
// Vector helpers with the game's semantics, shared by every component that needs them.
#include <algorithm>
#include <cmath>
#include <glm/glm.hpp>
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

} // namespace Tolvan::Platform

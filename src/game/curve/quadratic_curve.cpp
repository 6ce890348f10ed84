#include "game/curve/quadratic_curve.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/log.h"

namespace Tolvan::Curve {

QuadraticCurve::QuadraticCurve(glm::vec2 centre)
    : points{{centre.x - 5, centre.y}, {centre.x, centre.y}, {centre.x + 5, centre.y}} {}

glm::vec2 QuadraticCurve::EvaluateQuadraticCurve(glm::vec2 a, glm::vec2 b, glm::vec2 c, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    const glm::vec2 q0 = a + (c - a) * t;
    const glm::vec2 q1 = c + (b - c) * t;
    return q0 + (q1 - q0) * t;
}

namespace {
// Unit vector, or zero for a vector too short to have a direction.
glm::vec2 UnitOrZero(glm::vec2 v) {
    const float len = glm::length(v);
    return len > 0.00001f ? v / len : glm::vec2(0);
}
} // namespace

std::vector<glm::vec2> QuadraticCurve::GenerateEvenlySpacedPoints(float spacing, int resolution) const {
    if (points.size() != 3) {
        Platform::Log::Warningf("QuadraticCurve: {} control points instead of 3; no points generated", points.size());
        return {};
    }
    const glm::vec2 p0 = points[0], p1 = points[1], p2 = points[2];
    std::vector<glm::vec2> result{p0};
    // A spacing that is not positive, or a resolution below 1, would never finish the walk.
    if (!(spacing > 0) || !std::isfinite(spacing) || resolution < 1) {
        Platform::Log::Warning("QuadraticCurve: spacing must be positive and resolution at least 1");
        return result;
    }

    const float controlNetLength = glm::distance(p0, p1) + glm::distance(p1, p2);
    const float estimatedLength = controlNetLength / 2 + glm::distance(p0, p2) / 2;
    if (!std::isfinite(estimatedLength)) return result;
    const double divisionsExact = std::ceil(static_cast<double>(estimatedLength) * resolution * 10);
    // Far more steps than any road needs; also keeps the count within range of an int.
    constexpr double kMaxDivisions = 1e7;
    constexpr size_t kMaxPoints = 1'000'000;
    if (divisionsExact > kMaxDivisions) {
        Platform::Log::Warning("QuadraticCurve: curve too long for its resolution; no points generated");
        return result;
    }
    const int divisions = static_cast<int>(divisionsExact);
    const float step = divisions > 0 ? 1.0f / static_cast<float>(divisions) : std::numeric_limits<float>::infinity();

    glm::vec2 previous = p0;
    float t = 0;
    float accumulated = 0;
    do {
        t += step;
        const glm::vec2 p = EvaluateQuadraticCurve(p0, p2, p1, t);
        accumulated += glm::distance(previous, p);
        while (accumulated >= spacing) {
            const float overshoot = accumulated - spacing;
            // A spacing too small for float precision, or absurdly many points: stop instead of hanging.
            if (!(overshoot < accumulated) || result.size() >= kMaxPoints) {
                Platform::Log::Warning("QuadraticCurve: spacing too small for this curve; points cut short");
                return result;
            }
            const glm::vec2 q = p + UnitOrZero(previous - p) * overshoot;
            result.push_back(q);
            accumulated = overshoot;
            previous = q;
        }
        previous = p;
    } while (t <= 1);
    return result;
}

} // namespace Tolvan::Curve

/*
 * Converts curve points between world ground coordinates and offsets from this object. Offsets
 * must be recorded by SetupRelativePos first; UpdatePointsOnCurvePos then rebuilds the world
 * points after the object has moved.
 */
#include "game/curve/scene_object_curve.h"

#include <algorithm>

#include "platform/log.h"
#include "platform/transform.h"

namespace Tolvan::Curve {

namespace {
glm::vec2 GroundPosition(const Platform::Transform& t) {
    const glm::vec3 p = t.Position();
    return {p.x, p.z};
}
} // namespace

void SceneObjectCurve::SetupRelativePos() {
    const glm::vec2 origin = GroundPosition(transform());
    relativePos.clear();
    relativePos.reserve(curve.pointsOnCurve.size());
    for (const glm::vec2& p : curve.pointsOnCurve) relativePos.push_back(p - origin);
}

void SceneObjectCurve::UpdatePointsOnCurvePos() {
    const glm::vec2 origin = GroundPosition(transform());
    auto& points = curve.pointsOnCurve;
    if (relativePos.size() < points.size())
        Platform::Log::Warningf("SceneObjectCurve {}: {} offsets for {} points; the rest stay where they are",
                                gameObject().Name(), relativePos.size(), points.size());
    const size_t n = std::min(points.size(), relativePos.size());
    // An object at (0, 40) and an offset of (2, 5) give the point (2, 45). Nothing accumulates, so
    // repeated calls give the same result.
    for (size_t i = 0; i < n; ++i) points[i] = origin + relativePos[i];
}

} // namespace Tolvan::Curve

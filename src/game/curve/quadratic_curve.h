#pragma once
// A bend in the ground plane: a quadratic Bézier curve from three control points (start, control,
// end) and the list of points laid evenly along it, where coins go. Points are (world x, world z).
#include <glm/glm.hpp>
#include <vector>

#include "platform/fields.h"

namespace Tolvan::Curve {

class QuadraticCurve {
public:
    std::vector<glm::vec2> points;        // exactly three: [0] start, [1] control point, [2] end
    std::vector<glm::vec2> pointsOnCurve; // evenly spaced along the curve; world (x, z) once anchored

    // A straight stretch 10 units wide centred on the origin.
    QuadraticCurve() : QuadraticCurve(glm::vec2(0)) {}
    // A straight stretch 10 units wide across the road, centred on `centre`, control point in the middle.
    explicit QuadraticCurve(glm::vec2 centre);
    QuadraticCurve(glm::vec2 p0, glm::vec2 p1, glm::vec2 p2) : points{p0, p1, p2} {}

    void Fields(Platform::FieldList& f) { f("points", points)("pointsOnCurve", pointsOnCurve); }

    // Points `distanceBetweenPoints` apart along the curve, walked in small parameter steps (more
    // with a higher `resolution`), starting with the start point. The end point is included only
    // when the walked length reaches a multiple of the spacing there. Not stored.
    std::vector<glm::vec2> GenerateEvenlySpacedPoints(float distanceBetweenPoints, int resolution) const;

    // The point at parameter t (clamped to [0, 1]) of the curve from `a` to `b` with control point
    // `c`. Note the order: end before control.
    static glm::vec2 EvaluateQuadraticCurve(glm::vec2 a, glm::vec2 b, glm::vec2 c, float t);
};

} // namespace Tolvan::Curve

#pragma once
// Carries one coin curve on a scene object and keeps the curve's points anchored to wherever that
// object currently is: the points are stored as offsets from the object's ground position.
#include <glm/glm.hpp>
#include <vector>

#include "game/curve/quadratic_curve.h"
#include "platform/game_object.h"

namespace Tolvan::Curve {

class SceneObjectCurve : public Platform::Component {
public:
    QuadraticCurve curve;
    float distanceBetweenPoints = 0.5f;         // spacing used when the points are generated (at least 0.1)
    std::vector<Platform::GameObject*> path;    // authoring aid; not read while the game runs
    std::vector<glm::vec2> relativePos;         // offset of each point from this object's (x, z)

    void Fields(Platform::FieldList& f) override {
        f("curve", curve)("distanceBetweenPoints", distanceBetweenPoints)("path", path)("relativePos", relativePos);
    }

    // Stores each point of the curve as its offset from this object's current world (x, z).
    void SetupRelativePos();
    // Moves the curve's points to this object's current world (x, z) plus their stored offsets.
    void UpdatePointsOnCurvePos();
};

} // namespace Tolvan::Curve

#pragma once
// Turns the constrained object (a spine bone) to the constraint's own world rotation, with an
// offset, blended by weight.
#include "platform/animation/rig_constraint.h"

namespace Tolvan::Platform {

class RotationConstraint : public RigConstraint {
public:
    glm::vec3 offset{0}; // Euler degrees applied after the constraint's own rotation

    void Fields(FieldList& f) override {
        RigConstraint::Fields(f);
        f("offset", offset);
    }

    bool Bind() override;
    void Solve(float effectiveWeight) override;
};

} // namespace Tolvan::Platform

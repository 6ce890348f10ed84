#pragma once
// Pulls the end of a bone chain to the constraint's own position (its target). The constrained
// object is the chain's root; with two bones below it (root -> middle -> tip, each the first child
// of the one before) the chain bends to reach, as an arm reaches a handlebar; otherwise the
// constrained object itself is moved to the target.
#include "platform/animation/rig_constraint.h"

namespace Tolvan::Platform {

class PositionConstraint : public RigConstraint {
public:
    glm::vec3 bendAxis{1, 0, 0}; // the root's own axis a straight chain bends about

    void Fields(FieldList& f) override {
        RigConstraint::Fields(f);
        f("bendAxis", bendAxis);
    }

    bool Bind() override;
    void Solve(float effectiveWeight) override;

    // The chain found by the last Bind (null when the constraint moves one object).
    Transform* Mid() const { return mid_; }
    Transform* Tip() const { return tip_; }

private:
    Transform* mid_ = nullptr;
    Transform* tip_ = nullptr;
};

} // namespace Tolvan::Platform

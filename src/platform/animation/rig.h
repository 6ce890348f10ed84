#pragma once
// A rig: the pose constraints on its object and below it, applied together with one weight in
// [0, 1] (1: the rig poses the bones fully; 0: it leaves them alone). A rig builder evaluates it.
#include <vector>

#include "platform/animation/rig_constraint.h"
#include "platform/component.h"

namespace Tolvan::Platform {

class Rig : public Component {
public:
    void Fields(FieldList& f) override { f("weight", weight_); }

    float Weight() const { return weight_; }
    void SetWeight(float w); // clamped to [0, 1]

    // Collects the constraints of the hierarchy (active ones only) and binds each to its bones.
    void Build();
    // Poses the bound bones: every active constraint with the rig's weight times its own.
    void Evaluate();
    const std::vector<RigConstraint*>& Constraints() const { return constraints_; }

private:
    float weight_ = 1.0f;
    std::vector<RigConstraint*> constraints_;
    std::vector<std::weak_ptr<const void>> lives_;
};

} // namespace Tolvan::Platform

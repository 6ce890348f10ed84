/*
 * Solve restores the bone's start pose, slerps from it toward the goal and remembers the result,
 * so a weight of 0.25 gives a quarter of the turn instead of creeping closer each frame.
 */
#include "platform/animation/rotation_constraint.h"

#include "platform/transform.h"

namespace Tolvan::Platform {

bool RotationConstraint::Bind() {
    Unbind();
    if (!constrainedObject) return false;
    Drive(*constrainedObject);
    return true;
}

void RotationConstraint::Solve(float w) {
    if (!IsBound()) return;
    RestoreBase();
    Transform& bone = *constrainedObject;
    const glm::quat goal = glm::normalize(transform().Rotation() * EulerToQuat(offset));
    bone.SetRotation(glm::slerp(bone.Rotation(), goal, w));
    RememberWritten();
}

} // namespace Tolvan::Platform

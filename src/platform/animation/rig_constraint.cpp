/*
 * Remembers each driven bone's pose before the constraint and the pose the constraint wrote.
 * Subclasses call Drive while binding, then RestoreBase before a solve and RememberWritten after
 * it.
 */
#include "platform/animation/rig_constraint.h"

#include "platform/game_object.h"

namespace Tolvan::Platform {

bool RigConstraint::IsBound() const {
    if (bones_.empty()) return false;
    for (const auto& b : bones_)
        if (b.life.expired()) return false;
    return true;
}

void RigConstraint::Drive(Transform& bone) {
    DrivenBone b;
    b.transform = &bone;
    b.life = bone.gameObject().LifeToken();
    b.basePosition = bone.LocalPosition();
    b.baseRotation = bone.LocalRotation();
    bones_.push_back(b);
}

void RigConstraint::RestoreBase() {
    for (auto& b : bones_) {
        Transform& t = *b.transform;
        // A bone still holding exactly what was written has not been animated since, so its base
        // is put back. Any other pose is fresh animation and becomes the new base; otherwise the
        // constraint would build on its own last result.
        const bool untouched = b.written && t.LocalPosition() == b.writtenPosition && t.LocalRotation() == b.writtenRotation;
        if (untouched) {
            t.SetLocalPosition(b.basePosition);
            t.SetLocalRotation(b.baseRotation);
        } else {
            b.basePosition = t.LocalPosition();
            b.baseRotation = t.LocalRotation();
        }
    }
}

void RigConstraint::RememberWritten() {
    for (auto& b : bones_) {
        b.writtenPosition = b.transform->LocalPosition();
        b.writtenRotation = b.transform->LocalRotation();
        b.written = true;
    }
}

} // namespace Tolvan::Platform

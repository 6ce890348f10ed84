/*
 * Binds a root, middle and tip chain, or else a single object, and on each Solve moves it towards
 * this object's position. Solving starts from the restored base pose, so a partial weight does not
 * creep closer every frame.
 */
#include "platform/animation/position_constraint.h"

#include "platform/animation/two_bone_ik.h"
#include "platform/game_object.h"

namespace Tolvan::Platform {

bool PositionConstraint::Bind() {
    Unbind();
    mid_ = tip_ = nullptr;
    if (!constrainedObject) return false;
    Transform& root = *constrainedObject;
    if (root.ChildCount() > 0 && root.GetChild(0)->ChildCount() > 0) {
        mid_ = root.GetChild(0);
        tip_ = mid_->GetChild(0);
        // The tip is not driven, because it follows its parents' rotations.
        Drive(root);
        Drive(*mid_);
    } else {
        Drive(root);
    }
    return true;
}

void PositionConstraint::Solve(float w) {
    if (!IsBound()) return;
    RestoreBase();
    const glm::vec3 target = transform().Position();
    Transform& root = *constrainedObject;
    if (mid_ && tip_) {
        const glm::quat startRoot = root.LocalRotation();
        const glm::quat startMid = mid_->LocalRotation();
        // The solver writes the full reach; a weight of 0.25 then keeps a quarter of each turn.
        if (SolveTwoBoneIK(root, *mid_, *tip_, target, bendAxis) && w < 1.0f) {
            root.SetLocalRotation(glm::slerp(startRoot, root.LocalRotation(), w));
            mid_->SetLocalRotation(glm::slerp(startMid, mid_->LocalRotation(), w));
        }
    } else {
        root.SetPosition(glm::mix(root.Position(), target, w));
    }
    RememberWritten();
}

} // namespace Tolvan::Platform

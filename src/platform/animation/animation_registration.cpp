/*
 * Maps content-file names to the animation clip and to the animator and rigging components. The
 * clip goes through the asset registry because it is loaded data, while the others are components
 * attached to objects.
 */
#include "platform/animation/animation_registration.h"

#include "platform/animation/animation_clip.h"
#include "platform/animation/animator.h"
#include "platform/animation/position_constraint.h"
#include "platform/animation/rig.h"
#include "platform/animation/rig_builder.h"
#include "platform/animation/rotation_constraint.h"

namespace Tolvan::Platform {

void RegisterAnimationTypes() {
    Asset::Register<AnimationClip>("AnimationClip");
    Component::Register<Animator>("Animator");
    Component::Register<Rig>("Rig");
    Component::Register<RigBuilder>("RigBuilder");
    Component::Register<PositionConstraint>("PositionConstraint");
    Component::Register<RotationConstraint>("RotationConstraint");
}

} // namespace Tolvan::Platform

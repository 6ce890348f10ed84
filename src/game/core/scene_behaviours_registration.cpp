/*
 * Ties behaviour classes to the names content files use for them, in one function called for all
 * of them together.
 */
#include "game/core/scene_behaviours_registration.h"

#include "game/core/click_counter.h"
#include "game/core/floating_item_animation.h"
#include "game/core/follow_scene_object.h"
#include "game/core/random_material.h"
#include "game/core/rotate_model.h"
#include "game/core/self_destruct.h"
#include "game/core/switch_camera.h"

namespace Tolvan {

void RegisterSceneBehaviourTypes() {
    using Platform::Component;
    // The string is separate from the C++ class name: a class can be renamed freely, but changing
    // its string breaks content that uses the old one.
    Component::Register<FloatingItemAnimation>("FloatingItemAnimation");
    Component::Register<RotateModel>("RotateModel");
    Component::Register<RandomMaterial>("RandomMaterial");
    Component::Register<SelfDestruct>("SelfDestruct");
    Component::Register<SwitchCamera>("SwitchCamera");
    Component::Register<ClickCounter>("ClickCounter");
    Component::Register<FollowSceneObject>("FollowSceneObject");
}

} // namespace Tolvan

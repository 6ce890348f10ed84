/*
 * Ties seven component types to string names through Component::Register, one call for each; the
 * string passed here has to match the name that content files use for the type.
 */
#include "platform/physics/physics_registration.h"

#include "platform/physics/character_joint.h"
#include "platform/physics/physics.h"

namespace Tolvan::Platform {

void RegisterPhysicsTypes() {
    Component::Register<Rigidbody>("Rigidbody");
    Component::Register<BoxCollider>("BoxCollider");
    Component::Register<SphereCollider>("SphereCollider");
    Component::Register<CapsuleCollider>("CapsuleCollider");
    Component::Register<MeshCollider>("MeshCollider");
    Component::Register<PlaneCollider>("PlaneCollider");
    Component::Register<CharacterJoint>("CharacterJoint");
}

} // namespace Tolvan::Platform

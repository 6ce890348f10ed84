#include "platform/physics/physics_registration.h"

#include "platform/physics/physics.h"

namespace Tolvan::Platform {

void RegisterPhysicsTypes() {
    Component::Register<Rigidbody>("Rigidbody");
    Component::Register<BoxCollider>("BoxCollider");
    Component::Register<SphereCollider>("SphereCollider");
    Component::Register<CapsuleCollider>("CapsuleCollider");
    Component::Register<MeshCollider>("MeshCollider");
}

} // namespace Tolvan::Platform

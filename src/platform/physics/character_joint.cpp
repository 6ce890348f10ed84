/*
 * Registers an enabled character joint with its physics world and takes it out on disabling or
 * destruction.
 */
#include "platform/physics/character_joint.h"

#include <btBulletDynamicsCommon.h>

#include "platform/physics/physics_world.h"

namespace Tolvan::Platform {

// Deleted here, where Bullet's full type is known; the header only declares it.
void CharacterJoint::ConstraintDeleter::operator()(btTypedConstraint* c) const { delete c; }

CharacterJoint::CharacterJoint() = default;

CharacterJoint::~CharacterJoint() {
    if (PhysicsWorld* w = PhysicsWorld::Of(*this)) w->RemoveJoint(*this);
}

void CharacterJoint::OnEnable() {
    if (PhysicsWorld* w = PhysicsWorld::Of(*this)) w->AddJoint(*this);
}

void CharacterJoint::OnDisable() {
    if (PhysicsWorld* w = PhysicsWorld::Of(*this)) w->RemoveJoint(*this);
}

} // namespace Tolvan::Platform

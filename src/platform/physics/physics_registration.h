#pragma once
// Registers the physics components for content files ("Rigidbody", "BoxCollider", "SphereCollider",
// "CapsuleCollider", "MeshCollider", "PlaneCollider", "CharacterJoint").
namespace Tolvan::Platform {
void RegisterPhysicsTypes();
} // namespace Tolvan::Platform

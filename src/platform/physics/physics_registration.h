#pragma once
// Registers the physics components for content files ("Rigidbody", "BoxCollider", "SphereCollider",
// "CapsuleCollider", "MeshCollider").
namespace Tolvan::Platform {
void RegisterPhysicsTypes();
} // namespace Tolvan::Platform

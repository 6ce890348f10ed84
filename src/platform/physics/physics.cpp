/*
 * Checks the arguments of ray casts and overlap queries and hands good ones to the PhysicsWorld
 * that belongs to the given World. Bad input, or a World without physics, counts as no hit rather
 * than as an error. It also keeps the symmetric matrix of layer pairs that ignore each other,
 * which the simulation reads when it filters contacts; queries go by their own layer mask instead.
 */
#include "platform/physics/physics.h"

#include <array>
#include <cmath>

#include "platform/physics/physics_world.h"
#include "platform/world.h"

namespace Tolvan::Platform {

namespace {
// A layer is used both as a row index and as a shift count, so values outside the range must be
// turned away first.
bool ValidLayer(int l) { return l >= 0 && l < Layers::kCount; }
bool ValidRay(const glm::vec3& o, const glm::vec3& d, float maxDistance) {
    // The direction is normalized later, so its squared length must exceed 1e-20, a length of
    // about 1e-10. An infinite maxDistance passes and is cut further on; NaN fails the comparison
    // with 0.
    return std::isfinite(o.x) && std::isfinite(o.y) && std::isfinite(o.z) && std::isfinite(d.x) &&
           std::isfinite(d.y) && std::isfinite(d.z) && glm::dot(d, d) > 1e-20f && maxDistance > 0;
}
} // namespace

bool Physics::Raycast(const World& world, const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
                      float maxDistance,
                      LayerMask layerMask, QueryTriggerInteraction triggers) {
    PhysicsWorld* w = PhysicsWorld::Of(world);
    if (!w || !ValidRay(origin, direction, maxDistance)) return false;
    return w->Raycast(origin, direction, maxDistance, &hit, layerMask, triggers);
}

bool Physics::Raycast(const World& world, const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                      LayerMask layerMask,
                      QueryTriggerInteraction triggers) {
    PhysicsWorld* w = PhysicsWorld::Of(world);
    if (!w || !ValidRay(origin, direction, maxDistance)) return false;
    return w->Raycast(origin, direction, maxDistance, nullptr, layerMask, triggers);
}

std::vector<Collider*> Physics::OverlapSphere(const World& world, const glm::vec3& center, float radius,
                                              LayerMask layerMask,
                                              QueryTriggerInteraction triggers) {
    std::vector<Collider*> out;
    PhysicsWorld* w = PhysicsWorld::Of(world);
    // Radius 0 is accepted and acts as a tiny sphere; negative, infinite and NaN radii find
    // nothing.
    if (!w || !(radius >= 0) || !std::isfinite(radius)) return out;
    w->OverlapSphere(center, radius, nullptr, 0, layerMask, triggers, &out);
    return out;
}

int Physics::OverlapSphereNonAlloc(const World& world, const glm::vec3& center, float radius, std::span<Collider*> results,
                                   LayerMask layerMask, QueryTriggerInteraction triggers) {
    PhysicsWorld* w = PhysicsWorld::Of(world);
    if (!w || results.empty() || !(radius >= 0) || !std::isfinite(radius)) return 0;
    return w->OverlapSphere(center, radius, results.data(), static_cast<int>(results.size()), layerMask, triggers,
                            nullptr);
}

std::vector<Collider*> Physics::OverlapBox(const World& world, const glm::vec3& center, const glm::vec3& halfExtents,
                                           LayerMask layerMask,
                                           QueryTriggerInteraction triggers) {
    std::vector<Collider*> out;
    PhysicsWorld* w = PhysicsWorld::Of(world);
    // One infinite or NaN component makes the sum non-finite, so a single test covers all three.
    const bool valid = glm::all(glm::greaterThanEqual(halfExtents, glm::vec3(0))) &&
                       std::isfinite(halfExtents.x + halfExtents.y + halfExtents.z);
    if (!w || !valid) return out;
    w->OverlapBox(center, halfExtents, layerMask, triggers, out);
    return out;
}

bool LayerCollisionMatrix::SetIgnored(int a, int b, bool ignore) {
    if (!ValidLayer(a) || !ValidLayer(b)) return false;
    const bool was = (ignore_[a] >> b) & 1u;
    // Both rows change together: ignoring 2 and 5 sets bit 5 of row 2 and bit 2 of row 5.
    if (ignore) {
        ignore_[a] |= 1u << b;
        ignore_[b] |= 1u << a;
    } else {
        ignore_[a] &= ~(1u << b);
        ignore_[b] &= ~(1u << a);
    }
    return was != ignore;
}

bool LayerCollisionMatrix::Ignored(int a, int b) const {
    if (!ValidLayer(a) || !ValidLayer(b)) return false;
    return (ignore_[a] >> b) & 1u;
}

void Physics::IgnoreLayerCollision(World& world, int a, int b, bool ignore) {
    // Repeating a setting reports no change and so leaves existing contacts alone.
    if (world.Get<LayerCollisionMatrix>().SetIgnored(a, b, ignore))
        if (PhysicsWorld* w = PhysicsWorld::Of(world)) w->OnLayerCollisionChanged(a, b);
}

bool Physics::GetIgnoreLayerCollision(World& world, int a, int b) {
    return world.Get<LayerCollisionMatrix>().Ignored(a, b);
}

} // namespace Tolvan::Platform

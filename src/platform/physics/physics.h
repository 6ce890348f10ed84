#pragma once
// Physics queries and settings for game code: ray casts and sphere overlaps with layer masks, and
// each world's layer-pair collision matrix. Queries answer from the live World's PhysicsWorld (no
// hits without one). A ray that starts inside a collider does not hit that collider.
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "platform/layers.h"
#include "platform/physics/collider.h"
#include "platform/physics/collision.h"
#include "platform/physics/rigidbody.h"

namespace Tolvan::Platform {

class World;

// Which pairs of layers collide in one world (`world.Get<LayerCollisionMatrix>()`): every pair
// collides until told otherwise, so a new world starts with the matrix its content sets up.
class LayerCollisionMatrix {
public:
    // Returns whether the pair changed.
    bool SetIgnored(int a, int b, bool ignore);
    bool Ignored(int a, int b) const;

private:
    std::array<uint32_t, Layers::kCount> ignore_{}; // bit b of row a: layers a and b do not collide
};

class Physics {
public:
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    // Queries search `world`'s physics and find nothing in a world without one.
    // The nearest hit along a ray (direction need not be unit length).
    static bool Raycast(const World& world, const glm::vec3& origin, const glm::vec3& direction,
                        RaycastHit& hit,
                        float maxDistance = kInfinity, LayerMask layerMask = Layers::kDefaultRaycast,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const World& world, const glm::vec3& origin, const glm::vec3& direction,
                        float maxDistance = kInfinity,
                        LayerMask layerMask = Layers::kDefaultRaycast,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    // Colliders whose volume overlaps the sphere, each once.
    static std::vector<Collider*> OverlapSphere(const World& world, const glm::vec3& center, float radius,
                                                LayerMask layerMask = Layers::kAll,
                                                QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Fills `results` with up to its length of them and returns how many it wrote.
    static int OverlapSphereNonAlloc(const World& world, const glm::vec3& center, float radius,
                                     std::span<Collider*> results,
                                     LayerMask layerMask = Layers::kAll,
                                     QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    // Colliders whose volume overlaps the axis-aligned box with this centre and these half extents,
    // each once.
    static std::vector<Collider*> OverlapBox(const World& world, const glm::vec3& center, const glm::vec3& halfExtents,
                                             LayerMask layerMask = Layers::kAll,
                                             QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    // `world`'s layer-pair collision matrix: every pair collides unless told otherwise. A change
    // takes effect at once, also for bodies already touching (their contacts end).
    static void IgnoreLayerCollision(World& world, int a, int b, bool ignore = true);
    static bool GetIgnoreLayerCollision(World& world, int a, int b);
    static bool LayersCollide(World& world, int a, int b) { return !GetIgnoreLayerCollision(world, a, b); }

    // Whether queries with UseGlobal report triggers (default true).
    static bool QueriesHitTriggers() { return queriesHitTriggers_; }
    static void SetQueriesHitTriggers(bool v) { queriesHitTriggers_ = v; }
    static bool HitsTriggers(QueryTriggerInteraction q) {
        return q == QueryTriggerInteraction::Collide || (q == QueryTriggerInteraction::UseGlobal && queriesHitTriggers_);
    }

private:
    static inline bool queriesHitTriggers_ = true;
};

} // namespace Tolvan::Platform

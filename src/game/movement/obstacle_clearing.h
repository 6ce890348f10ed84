#pragma once
// Clears the road around the rider (after a boost, on a revive): every obstacle whose collider
// overlaps the sphere rises, then is put back where it was, at scale 1, and made inactive (so that
// its pool or piece can reuse it). Rival riders (tag "RacingBoy") stay; an object with several
// colliders rises once.
#include <functional>
#include <glm/glm.hpp>
#include <span>

#include "platform/layers.h"

namespace Tolvan::Platform {
class Collider;
}

namespace Tolvan::Movement {

// `results` bounds how many colliders are found; `rise` and `duration` are drawn per obstacle
// (height in units, seconds), in that order.
void LiftObstaclesAway(const glm::vec3& center, float radius, Platform::LayerMask obstacleLayer,
                       std::span<Platform::Collider*> results, const std::function<float()>& rise,
                       const std::function<float()>& duration);

} // namespace Tolvan::Movement

#pragma once
// Clears the road around the rider (after a boost, on a revive): every obstacle whose collider
// overlaps the sphere is shoved away from the sphere's centre along the ground (straight ahead when
// it stands on the centre) - never thrown up over the road - then is put back where it was, at
// scale 1, and made inactive (so that its pool or piece can reuse it). Rival riders (tag
// "RacingBoy") stay; an object with several colliders is shoved once; those in `leave` stay as they are.
#include <functional>
#include <glm/glm.hpp>
#include <span>
#include <vector>

#include "platform/layers.h"

namespace Tolvan::Platform {
class World;
class Collider;
class GameObject;
}

namespace Tolvan::Movement {

// `results` bounds how many colliders are found; `distance` and `duration` are drawn per obstacle
// (units along the ground, seconds), in that order.
void ShoveObstaclesAway(const Platform::World& world, const glm::vec3& center, float radius,
                        Platform::LayerMask obstacleLayer,
                        std::span<Platform::Collider*> results, const std::function<float()>& distance,
                        const std::function<float()>& duration, std::span<Platform::GameObject* const> leave = {});

// The stretch of road around `center`: every obstacle (rival riders excepted) whose collider
// overlaps the road's width (|x - center.x| <= ROAD_HALF_WIDTH) from `behind` units behind `center`
// to `ahead` units ahead of it along +z, and up to ROAD_CLEAR_HEIGHT above it, shrinks away where it
// stands over `seconds` (nothing is thrown over the road the rider is about to take), then is put
// back at scale 1 and made inactive as above; one already on its way out is left to it. Returns the
// obstacles it shrinks.
inline constexpr float ROAD_HALF_WIDTH = 6.0f;
inline constexpr float ROAD_CLEAR_HEIGHT = 5.0f;
inline constexpr float ROAD_CLEAR_SECONDS = 0.35f;
std::vector<Platform::GameObject*> ClearObstaclesAlong(const Platform::World& world, const glm::vec3& center,
                                                       float behind, float ahead,
                                                       Platform::LayerMask obstacleLayer,
                                                       float seconds = ROAD_CLEAR_SECONDS);

} // namespace Tolvan::Movement

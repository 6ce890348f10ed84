/*
 * Each frame, sets its own transform's x to a lane computed afresh from the rider's position,
 * until the obstacle reports that it moves; the mirroring component works independently, through
 * the sign of its local x scale.
 */
#include "game/obstacle/moving_to_player/rider_lane_target.h"

#include <algorithm>
#include <cmath>

#include "platform/game_object.h"
#include "platform/world.h"

namespace Tolvan::Obstacle::MovingToPlayer {

using namespace Platform;

namespace {
float NearestLane(float x) { return std::clamp(std::round(x / RiderLaneTarget::LANE_WIDTH), -1.0f, 1.0f); }
} // namespace

void RiderLaneTarget::Start() {
    if (!player) player = GetWorld().FindObjectOfType<Movement::KartController>();
}

float RiderLaneTarget::TargetLane(float obstacleX, float riderX) const {
    const float own = NearestLane(obstacleX);
    const float reach = static_cast<float>(std::max(0, maxLaneChange));
    // Obstacle at x = 3, rider at -3, reach 1: own lane 1 allows lanes 0 to 2, so the rider's lane
    // -1 becomes 0 and the result is x = 0.
    return std::clamp(NearestLane(riderX), own - reach, own + reach) * LANE_WIDTH;
}

void RiderLaneTarget::Update() {
    if (!player || (movingObstacle && movingObstacle->IsMoving())) return;
    const Transform* root = transform().Parent();
    // The root's x gives the obstacle's lane, since this object's own x is the value being moved.
    const float obstacleX = root ? root->Position().x : transform().Position().x;
    glm::vec3 p = transform().Position();
    p.x = TargetLane(obstacleX, player->transform().Position().x);
    transform().SetPosition(p);
}

void MirrorOnRightHalf::Update() {
    const Transform* parent = transform().Parent();
    if (!parent) return;
    glm::vec3 scale = transform().LocalScale();
    const float wanted = parent->Position().x > 0.01f ? -1.0f : 1.0f;
    if (scale.x * wanted > 0) return;
    scale.x = wanted * std::abs(scale.x);
    transform().SetLocalScale(scale);
}

} // namespace Tolvan::Obstacle::MovingToPlayer

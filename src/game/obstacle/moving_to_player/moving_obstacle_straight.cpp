/*
 * Moves an obstacle straight at the intersection point once the player enters its trigger, timed
 * to arrive as the rider draws level in z. Each update moves with the speed stored by the one
 * before and then computes the next, so changes in the rider's speed are followed.
 */
#include "game/obstacle/moving_to_player/moving_obstacle_straight.h"

#include <algorithm>
#include <cmath>

#include "platform/game_object.h"
#include "platform/physics/collider.h"
#include "platform/time.h"
#include "platform/world.h"

namespace Tolvan::Obstacle::MovingToPlayer {

using namespace Platform;

void MovingObstacleStraight::Start() {
    if (!player) player = GetWorld().FindObjectOfType<Movement::KartController>();
}

void MovingObstacleStraight::OnTriggerEnter(Collider& other) {
    if (other.gameObject().CompareTag("Player")) _isMoving = true;
}

void MovingObstacleStraight::Update() {
    if (_isMoving && intersectionPoint) {
        const glm::vec3 p = transform().Position();
        const glm::vec3 d = intersectionPoint->transform().Position() - p;
        const float length = glm::length(d);
        // Standing on the point gives no direction; dividing by a zero length would put NaN into
        // the position.
        const glm::vec3 direction = length < 0.00001f ? glm::vec3(0) : d / length;
        transform().SetPosition(p + direction * _currentSpeed * Clock().DeltaTime());
    }
    _currentSpeed = CalculateForwardSpeed();
}

float MovingObstacleStraight::CalculateForwardSpeed() const {
    if (!player || !intersectionPoint) return 0;
    const glm::vec3 p = transform().Position();
    const glm::vec3 i = intersectionPoint->transform().Position();
    const float riderZ = player->transform().Position().z;
    // Distance over the rider's remaining time: 30 units away, with the rider 60 short at speed
    // 20, gives 30 / 3 s = 10.
    return glm::distance(p, i) * player->CurrentSpeed() / std::max(std::abs(riderZ - i.z), 0.1f);
}

void MovingObstacleStraight::ResetState() {
    ResettableTransform::ResetState();
    _isMoving = false;
}

} // namespace Tolvan::Obstacle::MovingToPlayer

/*
 * Steps the coin toward the target's current position while `move` is set, and tracks the target's
 * z every frame to adjust the speed.
 */
#include "game/power_ups/magnet/move_to_target.h"

#include <glm/glm.hpp>

#include "platform/time.h"

namespace Tolvan::PowerUps::Magnet {

void MoveToTarget::OnEnable() {
    _currentSpeed = startSpeed;
}

void MoveToTarget::Update() {
    if (!target) return;
    const glm::vec3 goal = target->Position();
    if (move) {
        const glm::vec3 from = transform().Position();
        const glm::vec3 gap = goal - from;
        const float distance = glm::length(gap);
        const float step = _currentSpeed * Clock().DeltaTime();
        // Landing on the goal when it is within one step prevents overshoot, and the zero check
        // avoids dividing by zero.
        transform().SetPosition(distance <= step || distance <= 0 ? goal : from + gap / distance * step);
    }
    if (goal.z >= transform().Position().z) _currentSpeed += (goal.z - _lastFrameTargetZ) * CATCH_UP_FACTOR;
    _lastFrameTargetZ = goal.z;
}

void MoveToTarget::OnDisable() {
    move = false;
}

} // namespace Tolvan::PowerUps::Magnet

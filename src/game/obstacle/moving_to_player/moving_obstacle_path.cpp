/*
 * Drives an obstacle along its path in step with the rider. Until the first point is reached, the
 * approach speed is worked out anew each frame, so it follows changes in the rider's speed; after
 * that the last value is frozen and scaled by the multiplier. Movement uses the speed stored by
 * the previous update, which is why it is computed even before the trigger is entered.
 */
#include "game/obstacle/moving_to_player/moving_obstacle_path.h"

#include <algorithm>
#include <cmath>

#include "platform/game_object.h"
#include "platform/vector_math.h"
#include "platform/physics/collider.h"
#include "platform/time.h"
#include "platform/world.h"

namespace Tolvan::Obstacle::MovingToPlayer {

using namespace Platform;

namespace {
// An angle in degrees read in [0, 360).
float Positive(float degrees) {
    // fmod keeps the sign of its input, so -10 stays -10 here and becomes 350 below.
    const float a = std::fmod(degrees, 360.0f);
    return a < 0 ? a + 360.0f : a;
}
} // namespace

void MovingObstaclePath::Start() {
    if (!player) player = GetWorld().FindObjectOfType<Movement::KartController>();
}

void MovingObstaclePath::OnTriggerEnter(Collider& other) {
    if (other.gameObject().CompareTag("Player")) _isMoving = true;
}

void MovingObstaclePath::Update() {
    if (_isMoving) FollowPath();
    if (_currentPathIndex > 0) {
        _currentSpeed = _v1 * multiplier;
        Lean();
    } else {
        _currentSpeed = _v1 = CalculateSpeed();
    }
}

void MovingObstaclePath::FollowPath() {
    if (path.empty()) return;
    const size_t index = std::min(static_cast<size_t>(std::max(_currentPathIndex, 0)), path.size() - 1);
    GameObject* point = path[index];
    if (!point) return;
    const glm::vec3 target = point->transform().Position();
    const glm::vec3 now = MoveTowards(transform().Position(), target, _currentSpeed * Clock().DeltaTime());
    transform().SetPosition(now);
    const glm::vec3 d = target - now;
    // Compares squared lengths, so the point counts as reached within about 0.00001 units. The
    // index stops at the last point, where the obstacle then stays.
    if (glm::dot(d, d) < 9.9999994e-11f && _currentPathIndex < static_cast<int32_t>(path.size()) - 1) ++_currentPathIndex;
}

float MovingObstaclePath::CalculateSpeed() const {
    if (!player || !intersectionPoint || path.empty() || !path[0] || multiplier == 0.0f) return 0;
    const glm::vec3 p = transform().Position();
    const glm::vec3 a = path[0]->transform().Position();
    const glm::vec3 i = intersectionPoint->transform().Position();
    const float riderZ = player->transform().Position().z;
    // The floor of 0.1 keeps the division finite when the rider is level with the intersection
    // point or within playerOffset of it.
    const float remaining = std::max(std::abs(riderZ - i.z) - playerOffset, 0.1f);
    // Solves |P-A|/v + |A-I|/(m v) = remaining / rider speed for v. With |P-A| = 20, |A-I| = 10, m
    // = 0.5, remaining 40 and rider speed 10, v is 10: 2 s to the first point and 2 s at speed 5,
    // as the rider needs 4 s.
    return (glm::distance(a, i) + multiplier * glm::distance(p, a)) * player->CurrentSpeed() / (multiplier * remaining);
}

void MovingObstaclePath::Lean() {
    const auto i = static_cast<size_t>(_currentPathIndex);
    if (i == 0 || i >= path.size() || !path[i] || !path[i - 1]) return;
    const glm::vec3 to = path[i]->transform().Position();
    const glm::vec3 from = path[i - 1]->transform().Position();
    const float sx = to.x < from.x ? -1.0f : 1.0f;
    const float sz = to.z < from.z ? -1.0f : 1.0f;
    // 1 when the segment runs the same way in x and z, otherwise -1; no change counts as positive.
    const float c = sx * sz;
    const glm::quat current = transform().Rotation();
    // Yaw is taken from the initial rotation, so the 3 degrees don't add up from frame to frame.
    // Roll is 350 for c = 1 and 10 for c = -1.
    const glm::vec3 target(Positive(QuatToEuler(current).x), Positive(QuatToEuler(InitialLocalRotation()).y) + 3.0f * c,
                           Positive(-10.0f * c));
    transform().SetRotation(NLerp(current, EulerToQuat(target), Clock().DeltaTime() * STEER_SENSITIVITY));
}

void MovingObstaclePath::ResetState() {
    ResettableTransform::ResetState();
    _isMoving = false;
    _currentPathIndex = 0;
}

} // namespace Tolvan::Obstacle::MovingToPlayer

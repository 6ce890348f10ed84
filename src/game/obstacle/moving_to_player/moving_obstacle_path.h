#pragma once
// An obstacle that, once the rider enters its trigger volume, drives to the first point of its path
// and then along the rest of it at a fixed fraction of that approach speed, leaning into its turns.
// The approach speed is timed so that the whole drive ends as the rider comes level with the
// intersection point.
#include <cstdint>
#include <vector>

#include "game/movement/kart_controller.h"
#include "game/core/resettable_transform.h"

namespace Tolvan::Obstacle::MovingToPlayer {

class MovingObstaclePath : public ResettableTransform {
public:
    static constexpr float STEER_SENSITIVITY = 5.0f;

    Movement::KartController* player = nullptr; // found before the first frame when not set
    Platform::GameObject* intersectionPoint = nullptr;
    std::vector<Platform::GameObject*> path;
    float multiplier = 0.5f;   // speed along the path after its first point, as a share of the approach speed
    float playerOffset = 0.5f; // taken off the rider's distance to the intersection point

    void Fields(Platform::FieldList& f) override {
        f("player", player)("intersectionPoint", intersectionPoint)("path", path)("multiplier", multiplier)(
            "playerOffset", playerOffset);
    }

    void Start() override;
    void Update() override;
    void OnTriggerEnter(Platform::Collider& other) override;

    // (|A - I| + m |P - A|) x the rider's speed / (m x max(|z_rider - z_I| - playerOffset, 0.1)).
    float CalculateSpeed() const;
    // One step toward the current path point, stopping at it; the next point once it is reached.
    void FollowPath();
    void ResetState() override;

    bool IsMoving() const { return _isMoving; }
    int32_t CurrentPathIndex() const { return _currentPathIndex; }
    float CurrentSpeed() const { return _currentSpeed; }

private:
    void Lean();

    int32_t _currentPathIndex = 0;
    float _currentSpeed = 0;
    bool _isMoving = false;
    float _v1 = 0;
};

} // namespace Tolvan::Obstacle::MovingToPlayer

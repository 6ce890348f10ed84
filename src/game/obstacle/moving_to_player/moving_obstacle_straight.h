#pragma once
// An obstacle that, once the rider enters its trigger volume, drives in a straight line to its
// intersection point, at the speed that gets it there when the rider, at the rider's current speed,
// reaches that point's z.
#include "game/movement/kart_controller.h"
#include "game/core/resettable_transform.h"

namespace Tolvan::Obstacle::MovingToPlayer {

class MovingObstacleStraight : public ResettableTransform {
public:
    Movement::KartController* player = nullptr; // found before the first frame when not set
    Platform::GameObject* intersectionPoint = nullptr;

    void Fields(Platform::FieldList& f) override { f("player", player)("intersectionPoint", intersectionPoint); }

    void Start() override;
    void Update() override;
    void OnTriggerEnter(Platform::Collider& other) override;

    // |P - I| x the rider's speed / max(|z_rider - z_I|, 0.1).
    float CalculateForwardSpeed() const;
    void ResetState() override;

    bool IsMoving() const { return _isMoving; }
    float CurrentSpeed() const { return _currentSpeed; }

private:
    float _currentSpeed = 0;
    bool _isMoving = false;
};

} // namespace Tolvan::Obstacle::MovingToPlayer

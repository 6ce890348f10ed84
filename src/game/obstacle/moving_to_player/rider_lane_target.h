#pragma once
// Keeps a straight moving obstacle's intersection point in the rider's lane, at most `maxLaneChange`
// lanes from the obstacle's own, until the obstacle starts to move: the vehicle then pulls across
// into the lane the rider held when it set off. Sits on the intersection point, a child of the
// obstacle's root (whose x is the obstacle's lane).
#include "game/movement/kart_controller.h"
#include "game/obstacle/moving_to_player/moving_obstacle_straight.h"

namespace Tolvan::Obstacle::MovingToPlayer {

class RiderLaneTarget : public Platform::Component {
public:
    static constexpr float LANE_WIDTH = 3.0f; // lanes at x = -3, 0 and 3

    MovingObstacleStraight* movingObstacle = nullptr;
    Movement::KartController* player = nullptr; // found before the first frame when not set
    int maxLaneChange = 1;

    void Fields(Platform::FieldList& f) override {
        f("movingObstacle", movingObstacle)("player", player)("maxLaneChange", maxLaneChange);
    }
    void Start() override;
    void Update() override;

    // The lane x the point takes for an obstacle in lane `obstacleX` and a rider at `riderX`.
    float TargetLane(float obstacleX, float riderX) const;
};

// Mirrors its children across its parent's centre line while that parent stands right of the road's
// centre, so that a path authored for the left and middle lanes bends toward the middle of the road
// from the right lane too.
class MirrorOnRightHalf : public Platform::Component {
public:
    void Update() override;
};

} // namespace Tolvan::Obstacle::MovingToPlayer

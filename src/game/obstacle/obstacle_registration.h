#pragma once
// Registers the moving obstacles and rival riders for content files: "MovingObstacleStraight",
// "MovingObstaclePath", "RiderLaneTarget", "MirrorOnRightHalf", "RacingBoyBehavior",
// "RacingBoyController" and "Flashing".
namespace Tolvan::Obstacle {
void RegisterObstacleTypes();
} // namespace Tolvan::Obstacle

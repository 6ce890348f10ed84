/*
 * Makes the obstacle and rival rider components available to content files by name. The strings
 * are the keys that content refers to, so changing one breaks the files that use it, while a C++
 * class can be renamed freely.
 */
#include "game/obstacle/obstacle_registration.h"

#include "game/obstacle/moving_to_player/moving_obstacle_path.h"
#include "game/obstacle/moving_to_player/moving_obstacle_straight.h"
#include "game/obstacle/moving_to_player/rider_lane_target.h"
#include "game/obstacle/racing_boy/flashing.h"
#include "game/obstacle/racing_boy/racing_boy_behavior.h"
#include "game/obstacle/racing_boy/racing_boy_controller.h"

namespace Tolvan::Obstacle {

void RegisterObstacleTypes() {
    using Platform::Component;
    // Both moving obstacles derive from ResettableTransform, which gets no name here because it
    // only serves as their base.
    Component::Register<MovingToPlayer::MovingObstacleStraight>("MovingObstacleStraight");
    Component::Register<MovingToPlayer::MovingObstaclePath>("MovingObstaclePath");
    Component::Register<MovingToPlayer::RiderLaneTarget>("RiderLaneTarget");
    Component::Register<MovingToPlayer::MirrorOnRightHalf>("MirrorOnRightHalf");
    Component::Register<RacingBoy::RacingBoyBehavior>("RacingBoyBehavior");
    Component::Register<RacingBoy::RacingBoyController>("RacingBoyController");
    Component::Register<RacingBoy::Flashing>("Flashing");
}

} // namespace Tolvan::Obstacle

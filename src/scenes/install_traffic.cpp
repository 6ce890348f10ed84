/*
 * Copies the run's speed constants into the caller's ramp, replacing the three values it held.
 */
#include "scenes/install_traffic.h"

#include "game/movement/increase_speed.h"

namespace Tolvan::Scenes {

void InstallTraffic(Movement::IncreaseSpeed& ramp) {
    ramp.minSpeed = kRunStartSpeed;
    ramp.maxSpeed = kRunTopSpeed;
    ramp.speedIncreaseDuration = kRunRampSeconds;
}

} // namespace Tolvan::Scenes

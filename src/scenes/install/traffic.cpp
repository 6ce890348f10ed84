#include "scenes/install/traffic.h"

#include "game/movement/increase_speed.h"
#include "game/movement/ride_settings_so.h"

namespace Tolvan::Scenes {

void InstallTraffic(Movement::IncreaseSpeed& ramp, const Movement::RideSettingsSO& ride) {
    ramp.minSpeed = ride.rampStartSpeed;
    ramp.maxSpeed = ride.rampTopSpeed;
    ramp.speedIncreaseDuration = ride.rampSeconds;
}

} // namespace Tolvan::Scenes

#pragma once
// Scene wiring of the road's traffic: the traffic levels are content in the road's rotation and
// find the rider and the obstacle models themselves; what the scene sets is the cruising speed that
// rises over a run (the ride settings' ramp), which their lengths follow.
namespace Tolvan::Movement {
class IncreaseSpeed;
class RideSettingsSO;
}

namespace Tolvan::Scenes {

void InstallTraffic(Movement::IncreaseSpeed& ramp, const Movement::RideSettingsSO& ride);

} // namespace Tolvan::Scenes

#pragma once
// Scene wiring of the road's traffic: the traffic levels are content in the road's rotation and
// find the rider and the obstacle models themselves; what the scene sets is the cruising speed that
// rises over a run, which their lengths follow.
namespace Tolvan::Movement {
class IncreaseSpeed;
}

namespace Tolvan::Scenes {

// The speed ramp of a run: from 25 to 45 units per second over its first five minutes.
inline constexpr float kRunStartSpeed = 25.0f;
inline constexpr float kRunTopSpeed = 45.0f;
inline constexpr float kRunRampSeconds = 300.0f;

void InstallTraffic(Movement::IncreaseSpeed& ramp);

} // namespace Tolvan::Scenes

#pragma once
// Scene wiring of crashes in the gameplay scene: the bike's damage component with its spark
// effect, hooked to the run's state machine and to the riding components it stops and restarts.
#include "game/core/run_state_machine.h"
#include "game/movement/take_damage.h"
#include "platform/layers.h"

namespace Tolvan {
class ScoreCounter;
}
namespace Tolvan::Movement {
class KartController;
class IncreaseSpeed;
} // namespace Tolvan::Movement
namespace Tolvan::Platform {
class GameObject;
}

namespace Tolvan::Scenes {

inline constexpr const char* kBikeSparkPrefab = "effects/bike_spark";
// A boost passes through everything that kills, and its end clears this many seconds of riding
// ahead; a revive clears the road this far ahead (what the road lays ahead of the rider).
inline constexpr float kBoostEndClearSeconds = 2.0f;
inline constexpr float kReviveClearAhead = 150.0f;

// Filled by name (`{.player = ..., .kart = ...}`): several of its parts share a type.
struct DamageParts {
    Platform::GameObject* player = nullptr; // the bike body (rigid body and box collider)
    Movement::KartController* kart = nullptr;
    Movement::IncreaseSpeed* ramp = nullptr;
    ScoreCounter* score = nullptr;
    RunStateMachine* run = nullptr;
    Platform::LayerMask obstacleLayer = 0;
};

// Adds TakeDamage to the player: dying ends a boost, stops the riding and the speed ramp and
// reports to the run; the rest reports the death; a revive clears the stretch ahead, reports back
// and the riding resumes once it has settled. The bike's boosts pass through `obstacleLayer`.
// A rider guard turns a ride that is stuck or has fallen off the road into a crash.
PowerUps::Shield::TakeDamage* InstallDamage(const DamageParts& parts);

} // namespace Tolvan::Scenes

#pragma once
// Scene wiring of near misses: the rider's detector, set from the ride settings; each near miss
// adds its bonus to the score and pops its caption over the ride (its sound is the audio's).
#include "platform/component.h"

namespace Tolvan {
class ScoreCounter;
}
namespace Tolvan::Movement {
class KartController;
class NearMiss;
class RideSettingsSO;
}
namespace Tolvan::Platform {
class Transform;
}

namespace Tolvan::Scenes {

inline constexpr const char* kNearMissCaption = "NEAR MISS";

// Filled by name (`{.kart = ..., .score = ...}`).
struct NearMissParts {
    Movement::KartController* kart = nullptr;
    ScoreCounter* score = nullptr;
    const Movement::RideSettingsSO* ride = nullptr;
    Platform::Transform* riding = nullptr; // the HUD's running group; its "NearMiss" element is the popup
};

Movement::NearMiss* InstallNearMiss(const NearMissParts& parts);

} // namespace Tolvan::Scenes

#include "game/power_ups/power_up_registration.h"

#include "game/power_ups/power_up_so.h"
#include "game/power_ups/power_up_trigger.h"
#include "game/power_ups/time_based_power_up.h"
#include "game/power_ups/upgrade_power_up.h"
#include "game/power_ups/usage_based_power_up.h"

namespace Tolvan::PowerUps {

void RegisterPowerUpTypes() {
    Platform::Asset::Register<PowerUpSO>("PowerUpSO");
    Platform::Component::Register<TimeBasedPowerUp>("TimeBasedPowerUp");
    Platform::Component::Register<UsageBasedPowerUp>("UsageBasedPowerUp");
    Platform::Component::Register<PowerUpTrigger>("PowerUpTrigger");
    Platform::Component::Register<UpgradePowerUp>("UpgradePowerUp");
}

} // namespace Tolvan::PowerUps

/*
 * Counts uses down and deactivates at zero, if still active.
 */
#include "game/power_ups/usage_based_power_up.h"

namespace Tolvan::PowerUps {

void UsageBasedPowerUp::Check() {
    remainingUsage -= 1;
    if (remainingUsage <= 0 && IsActive()) Deactivate();
}

} // namespace Tolvan::PowerUps

/*
 * Fits the strengths to the number of prices, on edit and on load; loading also logs a warning
 * when the lengths differed.
 */
#include "game/power_ups/power_up_so.h"

#include "platform/log.h"

namespace Tolvan::PowerUps {

bool PowerUpSO::OnValidate() {
    if (upgradeDetail.size() == powerUpCost.size()) return false;
    // Five prices with three strengths gain two zeros; surplus strengths are cut from the end.
    upgradeDetail.resize(powerUpCost.size(), 0);
    return true;
}

void PowerUpSO::OnLoaded() {
    const size_t before = upgradeDetail.size();
    if (OnValidate())
        Platform::Log::Warningf("PowerUpSO {}: upgradeDetail had {} entries for {} prices; resized", Address(), before,
                                powerUpCost.size());
}

} // namespace Tolvan::PowerUps

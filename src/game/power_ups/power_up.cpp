/*
 * Activate sets the flag and refills before firing the start hook, so its listeners find the
 * power-up active with its usage filled. RenewPowerUp alone repeats the refill without a start.
 */
#include "game/power_ups/power_up.h"

#include <algorithm>

#include "platform/log.h"

namespace Tolvan::PowerUps {

using Platform::Log;

void PowerUp::Activate() {
    _isActive = true;
    RenewPowerUp();
    onStartPowerUp.Invoke();
}

float PowerUp::CurrentStrength() const {
    if (!powerUpSo || !playerDataSO) {
        Log::Warning("PowerUp: powerUpSo or playerDataSO is not set; no strength");
        return 0;
    }
    const auto& levels = playerDataSO->playerData.powerUps;
    auto it = levels.find(powerUpSo->powerUpType);
    if (it == levels.end()) {
        Log::Warningf("PowerUp: {} is not owned; no strength", powerUpSo->PowerUpName());
        return 0;
    }
    const auto& detail = powerUpSo->upgradeDetail;
    if (detail.empty()) {
        Log::Warningf("PowerUp: {} has no upgradeDetail; no strength", powerUpSo->PowerUpName());
        return 0;
    }
    // The stored level is held to the table's indices: with three entries, level 5 reads index 2
    // and a negative level reads index 0.
    const auto last = static_cast<int32_t>(detail.size()) - 1;
    return static_cast<float>(detail[static_cast<size_t>(std::clamp(it->second, 0, last))]);
}

void PowerUp::RenewPowerUp() {
    // The refill replaces what is left rather than adding to it: 3 left of a strength of 10
    // becomes 10, not 13.
    remainingUsage = CurrentStrength();
    std::string name = powerUpSo ? std::string(powerUpSo->PowerUpName()) : std::string();
    onRenewPowerUp.Invoke(std::move(name), powerUpSo ? powerUpSo->powerUpIcon : nullptr, remainingUsage);
}

void PowerUp::Deactivate() {
    _isActive = false;
    onStopPowerUp.Invoke();
}

} // namespace Tolvan::PowerUps

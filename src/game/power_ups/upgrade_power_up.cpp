#include "game/power_ups/upgrade_power_up.h"

#include <algorithm>

#include "platform/log.h"

namespace Tolvan::PowerUps {

void UpgradePowerUp::Upgrade() {
    if (!powerUpSO || !playerDataSO) {
        Platform::Log::Warning("UpgradePowerUp: powerUpSO or playerDataSO is not set");
        return;
    }
    auto& record = playerDataSO->playerData;
    auto entry = record.powerUps.find(powerUpSO->powerUpType);
    const bool owned = entry != record.powerUps.end();
    // A stored level below -1 can only be damage; it buys level 0 like a first purchase.
    const int64_t level = owned ? std::max<int64_t>(entry->second, -1) : -1;
    const auto& cost = powerUpSO->powerUpCost;
    if (level + 1 >= static_cast<int64_t>(cost.size())) return; // highest level already

    const int32_t price = cost[static_cast<size_t>(level + 1)];
    if (record.coinCount < price) {
        onNotEnoughCoins.Invoke();
        return;
    }
    record.coinCount -= price;
    if (owned) {
        entry->second = static_cast<int32_t>(level + 1);
    } else {
        record.powerUps[powerUpSO->powerUpType] = 0;
    }
    onUpgradeSuccess.Invoke();
}

} // namespace Tolvan::PowerUps

/*
 * Attempts one purchase per call and reports its outcome through hooks.
 */
#include "game/power_ups/upgrade_power_up.h"

#include "game/core/level_purchase.h"
#include "platform/log.h"

namespace Tolvan::PowerUps {

void UpgradePowerUp::Upgrade() {
    if (!powerUpSO || !playerDataSO) {
        Platform::Log::Warning("UpgradePowerUp: powerUpSO or playerDataSO is not set");
        return;
    }
    // Held by reference, so that the level and coins passed on are the player's own and not those
    // of a copy of the record.
    auto& record = playerDataSO->playerData;
    switch (BuyNextLevel(record.powerUps, powerUpSO->powerUpType, powerUpSO->powerUpCost, record.coinCount)) {
        case LevelPurchase::AtHighestLevel: return;
        case LevelPurchase::NotEnoughCoins: onNotEnoughCoins.Invoke(); return;
        case LevelPurchase::Bought: onUpgradeSuccess.Invoke(); return;
    }
}

} // namespace Tolvan::PowerUps

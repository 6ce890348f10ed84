/*
 * Makes one purchase attempt on the player's record per call and reports success or lack of coins
 * through a hook.
 */
#include "game/character_customization/upgrade_bike/upgrade_bike.h"

#include "game/core/level_purchase.h"
#include "platform/log.h"

namespace Tolvan::CharacterCustomization {

void UpgradeBike::Upgrade() {
    // Both are needed: the bike gives the id and the costs, the record gives the stored levels and
    // the coins.
    if (!_bikeSO || !playerDataSO) {
        Platform::Log::Warning("UpgradeBike: no bike to upgrade or playerDataSO is not set");
        return;
    }
    auto& record = playerDataSO->playerData;
    switch (BuyNextLevel(record.bikes, _bikeSO->ID(), _bikeSO->cost, record.coinCount)) {
        case LevelPurchase::AtHighestLevel: return;
        case LevelPurchase::NotEnoughCoins: onNotEnoughCoins.Invoke(); return;
        case LevelPurchase::Bought: onUpgradeSuccess.Invoke(); return;
    }
}

} // namespace Tolvan::CharacterCustomization

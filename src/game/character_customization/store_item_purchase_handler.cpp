/*
 * Checks the balance of the one currency the item is priced in and subtracts only when it
 * suffices, so a balance does not go negative through a purchase.
 */
#include "game/character_customization/store_item_purchase_handler.h"

#include "platform/log.h"

namespace Tolvan::CharacterCustomization {

bool StoreItemPurchaseHandler::CheckAndDeductCurrency(const StoreItemSO& item) {
    if (!playerData) {
        Platform::Log::Warning("StoreItemPurchaseHandler: playerData is not set");
        return false;
    }
    auto& record = playerData->playerData;
    const char* failure = nullptr;
    if (item.IsGem()) {
        // With a price of 50, a balance of 50 passes and leaves 0.
        if (item.Price() > record.gemCount)
            failure = "Not enough gems";
        else
            record.gemCount -= item.Price();
    } else {
        if (record.coinCount < item.Price())
            failure = "Not enough coins";
        else
            record.coinCount -= item.Price();
    }
    // `failure` serves as both the outcome and the log text; null means the price has been taken.
    if (!failure) return true;
    onNotEnoughCoins.Invoke();
    Platform::Log::Info(failure);
    return false;
}

} // namespace Tolvan::CharacterCustomization

#pragma once
// The base of the buying components (the garage's category tabs, the utility shop): pays an item's
// price from the record's coins or gems.
#include <memory>
#include <string>

#include "game/character_customization/store_item_so.h"
#include "game/progress/player_data_so.h"
#include "platform/component.h"
#include "platform/hook.h"

namespace Tolvan::CharacterCustomization {

// Whether the record marks a customization item owned.
inline bool IsOwned(const Server::SaveLoad::PlayerData& record, const std::string& id) {
    auto it = record.nonConsumableItems.find(id);
    return it != record.nonConsumableItems.end() && it->second;
}

class StoreItemPurchaseHandler : public Platform::Component {
public:
    // Told when a purchase fails for lack of either currency.
    Platform::Hook<> onNotEnoughCoins;

    void Fields(Platform::FieldList& f) override { f("playerData", playerData)("onNotEnoughCoins", onNotEnoughCoins); }

    // Takes the price off the item's currency when the balance suffices (an equal balance does).
    // Otherwise logs "Not enough coins" or "Not enough gems", invokes onNotEnoughCoins and changes
    // nothing. True when the price was paid.
    bool CheckAndDeductCurrency(const StoreItemSO& item);

    std::shared_ptr<Server::SaveLoad::PlayerDataSO> playerData;
};

} // namespace Tolvan::CharacterCustomization

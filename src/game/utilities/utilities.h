#pragma once
// The utility shop: loads every utility item by its label, shows a card for each, and sells them
// one at a time for coins; the record counts how many the player holds.
#include <memory>
#include <string>
#include <vector>

#include "game/character_customization/store_item_purchase_handler.h"
#include "game/utilities/utilities_item_ui_updater.h"
#include "platform/assets/assets.h"

namespace Tolvan::Utilities {

class Utilities : public CharacterCustomization::StoreItemPurchaseHandler {
public:
    std::string utilitiesLabel = "Utilities";
    UtilitiesItemUIUpdater* itemUIUpdater = nullptr; // template of a shop card (may be absent)
    Platform::Hook<> onPurchaseSuccess;
    Platform::Hook<> onCardsMade; // the shop's cards exist

    void Fields(Platform::FieldList& f) override {
        StoreItemPurchaseHandler::Fields(f);
        f("utilitiesLabel", utilitiesLabel)("itemUIUpdater", itemUIUpdater)("onPurchaseSuccess", onPurchaseSuccess);
    }

    // Buys one: pays its price and adds one to the number held.
    void HandlePurchase(const CharacterCustomization::StoreItemSO& item);

    const std::vector<std::shared_ptr<CharacterCustomization::StoreItemSO>>& Items() const { return _items; }
    const std::vector<UtilitiesItemUIUpdater*>& Cards() const { return _cards; }

    void Start() override;
    void OnDestroy() override { _handle.Release(); }

private:
    void MakeCards();
    Platform::AsyncHandle _handle;
    std::vector<std::shared_ptr<CharacterCustomization::StoreItemSO>> _items;
    std::vector<UtilitiesItemUIUpdater*> _cards;
};

} // namespace Tolvan::Utilities

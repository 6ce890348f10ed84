/*
 * Loads the shop's items asynchronously, builds a card for each, and wires each card's button to a
 * purchase. A purchase takes the currency first, then raises the held count, then announces
 * success.
 */
#include "game/utilities/utilities.h"

#include "game/utilities/utilities_item_ui_updater.h"
#include "platform/game_object.h"

namespace Tolvan::Utilities {

void Utilities::HandlePurchase(const CharacterCustomization::StoreItemSO& item) {
    // A refused payment leaves the held count alone and raises no event.
    if (!CheckAndDeductCurrency(item)) return;
    auto& held = playerData->playerData.consumableItems;
    auto it = held.find(item.ID());
    if (it == held.end())
        held[item.ID()] = 1;
    else
        it->second += 1;
    onPurchaseSuccess.Invoke();
}

void Utilities::Start() {
    _handle = Platform::Assets::LoadAssetsAsync(utilitiesLabel);
    auto life = LifeToken();
    _handle.OnCompleted([this, life](Platform::AsyncHandle h) {
        // The load may finish after this component is gone, so the token is tested before any
        // member is touched.
        if (!Platform::Alive(life)) return;
        _handle = h;
        _items = h.Assets<CharacterCustomization::StoreItemSO>();
        MakeCards();
        onCardsMade.Invoke();
    });
}

void Utilities::MakeCards() {
    // Without a template no cards are made, yet onCardsMade still fires.
    if (!itemUIUpdater) return;
    for (const auto& item : _items) {
        auto* card = Platform::Instantiate(*itemUIUpdater, &transform());
        card->gameObject().SetName(item->ID()); // a card is found by its item's id
        card->gameObject().SetActive(true);
        card->UpdateUI(*item);
        // The listener holds the item weakly, so a button does not keep it loaded; a press after
        // it expires does nothing.
        std::weak_ptr<CharacterCustomization::StoreItemSO> weak = item;
        if (card->button)
            card->button->onClick.AddListener([this, weak] {
                if (auto i = weak.lock()) HandlePurchase(*i);
            });
        _cards.push_back(card);
    }
}

} // namespace Tolvan::Utilities

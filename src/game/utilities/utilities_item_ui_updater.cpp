/*
 * Copies an item's price, name and pictures onto its card, skipping any widget left null, so a
 * layout may omit some.
 */
#include "game/utilities/utilities_item_ui_updater.h"

#include <string>


namespace Tolvan::Utilities {

void UtilitiesItemUIUpdater::UpdateUI(const CharacterCustomization::StoreItemSO& item) {
    if (priceText) priceText->text = std::to_string(item.Price());
    if (nameText) nameText->text = item.ItemName();
    if (iconImage) iconImage->sprite = item.Icon();
    if (currencyIcon) currencyIcon->sprite = item.CurrencyIcon();
}

} // namespace Tolvan::Utilities

#pragma once
// One card of the utility shop: the item's picture, name and price with its currency picture, and
// the button that buys it.
#include "game/character_customization/store_item_so.h"
#include "game/ui/custom_button.h"
#include "platform/component.h"
#include "platform/ui/graphic.h"
#include "platform/ui/text.h"

namespace Tolvan::Utilities {

class UtilitiesItemUIUpdater : public Platform::Component {
public:
    Platform::UI::Text* priceText = nullptr;
    Platform::UI::Text* nameText = nullptr;
    Platform::UI::Image* iconImage = nullptr;
    Platform::UI::Image* currencyIcon = nullptr;
    Menus::CustomButton* button = nullptr;

    void Fields(Platform::FieldList& f) override {
        f("priceText", priceText)("nameText", nameText)("iconImage", iconImage)("currencyIcon", currencyIcon)("button", button);
    }

    // Price as a plain decimal (no separators), the name, the picture and the currency picture.
    void UpdateUI(const CharacterCustomization::StoreItemSO& item);
};

} // namespace Tolvan::Utilities

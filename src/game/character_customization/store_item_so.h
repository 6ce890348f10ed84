#pragma once
// Everything the garage and the shop sell: an id (at once the key in the record's maps, the stored
// selection and the asset address of the item), a name, a price in coins or gems and pictures.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/asset.h"
#include "platform/sprite.h"

namespace Tolvan::CharacterCustomization {

class StoreItemSO : public Platform::Asset {
public:
    void Fields(Platform::FieldList& f) override {
        f("id", id)("itemName", itemName)("price", price)("icon", icon)("currencyIcon", currencyIcon)("isGem", isGem);
    }

    const std::string& ID() const { return id; }
    const std::string& ItemName() const { return itemName; }
    int32_t Price() const { return price; }
    const std::shared_ptr<Platform::Sprite>& Icon() const { return icon; }
    const std::shared_ptr<Platform::Sprite>& CurrencyIcon() const { return currencyIcon; }
    bool IsGem() const { return isGem; } // true: the price is in gems; false: in coins

    // Content and tests set these; everyone else reads through the properties.
    std::string id;
    std::string itemName;
    int32_t price = 0;
    std::shared_ptr<Platform::Sprite> icon;
    std::shared_ptr<Platform::Sprite> currencyIcon;
    bool isGem = false;
};

} // namespace Tolvan::CharacterCustomization

#pragma once
// A store item that puts a model on the rider: a bike, a driver or a nitro trail effect.
#include "game/character_customization/store_item_so.h"
#include "platform/assets/prefab_reference.h"

namespace Tolvan::CharacterCustomization {

class CustomizationItemSO : public StoreItemSO {
public:
    void Fields(Platform::FieldList& f) override {
        StoreItemSO::Fields(f);
        f("itemTemplate", itemTemplate);
    }
    // The template of the model the item puts on the rider; null when its prefab is missing.
    Platform::GameObject* ItemTemplate() const { return itemTemplate.Template(); }

    Platform::PrefabReference itemTemplate;
};

} // namespace Tolvan::CharacterCustomization

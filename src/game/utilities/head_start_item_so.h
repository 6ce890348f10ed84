#pragma once
// A head-start item of the utility shop: a store item priced in coins whose use boosts the bike for
// its own number of seconds at the start of a run.
#include "game/character_customization/store_item_so.h"

namespace Tolvan::Utilities {

class HeadStartItemSO : public CharacterCustomization::StoreItemSO {
public:
    float boostTime = 4.0f; // seconds of the boost a use gives

    void Fields(Platform::FieldList& f) override {
        StoreItemSO::Fields(f);
        f("boostTime", boostTime);
    }
};

} // namespace Tolvan::Utilities

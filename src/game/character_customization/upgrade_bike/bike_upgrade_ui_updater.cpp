/*
 * Fills the panel from the bike last set and its stored level. Nothing refreshes by itself, so
 * UpdateUI has to be called after SetBikeSO or a purchase.
 */
#include "game/character_customization/upgrade_bike/bike_upgrade_ui_updater.h"
#include "platform/number_text.h"

#include <charconv>

#include "game/core/extension_methods.h"
#include "game/core/level_purchase.h"

namespace Tolvan::CharacterCustomization {

std::string BikeUpgradeUIUpdater::Seconds(float seconds) {
    return Platform::NumberText(seconds) + "s";
}

void BikeUpgradeUIUpdater::UpdateUI() {
    if (!_bikeSO) return;
    const BikeSO& bike = *_bikeSO;
    if (bikeIcon) bikeIcon->sprite = bike.Icon();
    if (bikeName) bikeName->text = ExtensionMethods::SeparateTextByUpperCase(bike.ItemName());
    // -1 means no level stored, so level + 1 is 0, the first entry of `cost`.
    const int64_t level = playerDataSO ? StoredLevel(playerDataSO->playerData.bikes, bike.ID()) : -1;
    if (currentDuration) currentDuration->text = Seconds(bike.BoostTimeAtLevel(level));
    // Returns at the top level, before level + 1 is used as an index.
    if (!HasNextLevel(level, bike.cost)) {
        if (nextDuration) nextDuration->text = "MAX";
        if (price) price->text = "MAX";
        return;
    }
    if (nextDuration) nextDuration->text = Seconds(bike.BoostTimeAtLevel(level + 1));
    if (price) price->text = ExtensionMethods::SeparateNumberWithComma(bike.cost[static_cast<size_t>(level + 1)]);
}

} // namespace Tolvan::CharacterCustomization

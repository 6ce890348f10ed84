/*
 * Fills a shop panel from a power-up's definition and the player's stored level, skipping widgets
 * that are not set. The level is an index into the cost and detail lists, with -1 for a kind the
 * player does not own.
 */
#include "game/power_ups/power_up_upgrade_ui_updater.h"

#include <algorithm>
#include <string>

#include "game/core/extension_methods.h"
#include "platform/ui/graphic.h"
#include "platform/ui/text.h"

namespace Tolvan::PowerUps {

using namespace Platform;

void PowerUpUpgradeUIUpdater::UpdateUI() {
    if (!powerUpSO) return;
    const PowerUpSO& so = *powerUpSO;
    if (powerUpIcon) powerUpIcon->sprite = so.powerUpIcon;
    if (powerUpName) powerUpName->text = ExtensionMethods::SeparateTextByUpperCase(so.PowerUpName());

    int32_t level = -1;
    if (playerDataSO) {
        const auto& owned = playerDataSO->playerData.powerUps;
        if (auto it = owned.find(so.powerUpType); it != owned.end()) level = it->second;
    }
    // The shorter list sets the count, so an index below it is valid in both.
    const int32_t levels = static_cast<int32_t>(std::min(so.powerUpCost.size(), so.upgradeDetail.size()));
    // A stored level beyond the definition reads as its highest.
    level = std::min(level, levels - 1);
    // The shield's strength carries no seconds unit.
    const bool seconds = so.powerUpType != PowerUpType::Shield;
    const std::string unit = seconds ? "s" : "";

    std::string current = level < 0 ? "0" : std::to_string(so.upgradeDetail[static_cast<size_t>(level)]);
    std::string next, cost;
    // With three levels, a stored 5 is cut to 2 and shows MAX; an unowned kind offers index 0.
    // Empty lists give level -1 and 0 levels, so MAX again and no list is read.
    if (level + 1 >= levels) {
        next = cost = "MAX";
    } else {
        next = std::to_string(so.upgradeDetail[static_cast<size_t>(level + 1)]) + unit;
        cost = ExtensionMethods::SeparateNumberWithComma(so.powerUpCost[static_cast<size_t>(level + 1)]);
    }
    if (currentDuration) currentDuration->text = current + unit;
    if (nextDuration) nextDuration->text = next;
    if (price) price->text = cost;
}

} // namespace Tolvan::PowerUps

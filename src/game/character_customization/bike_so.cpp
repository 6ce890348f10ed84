/*
 * Evens out a bike's upgrade table on load, with the price list setting the length, and works out
 * the boost time for a level.
 */
#include "game/character_customization/bike_so.h"

#include "platform/log.h"

namespace Tolvan::CharacterCustomization {

void BikeSO::OnLoaded() {
    // A table whose columns differ would read past the end of the shorter one.
    if (additionalBoostTime.size() != cost.size()) {
        Platform::Log::Warningf("Bike '{}': {} upgrade prices but {} extra boost times; the missing ones count as 0",
                                id, cost.size(), additionalBoostTime.size());
        additionalBoostTime.resize(cost.size(), 0);
    }
}

// With boostTime 3 and extras {1, 2}, level -1 gives 3, level 0 gives 4 and level 1 gives 5; level
// 7, past the table, takes the last entry and also gives 5.
float BikeSO::BoostTimeAtLevel(int64_t level) const {
    if (level < 0 || level >= static_cast<int64_t>(additionalBoostTime.size())) {
        if (level >= 0 && !additionalBoostTime.empty()) return boostTime + static_cast<float>(additionalBoostTime.back());
        return boostTime;
    }
    return boostTime + static_cast<float>(additionalBoostTime[static_cast<size_t>(level)]);
}

} // namespace Tolvan::CharacterCustomization

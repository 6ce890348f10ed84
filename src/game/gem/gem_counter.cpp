/*
 * Keeps the run's gem total, counts it up on the display and banks it in the player record.
 */
#include "game/gem/gem_counter.h"

#include "platform/log.h"
#include "platform/tween/tween.h"

namespace Tolvan::Gem {

void GemCounter::AddGems(float gems) {
    const float from = static_cast<float>(_gemCount);
    _gemCount += gems;
    // Once a run's 30 gems are banked, a late prize of 5 adds just those 5 to the balance.
    if (_totalInRecord && playerDataSO && gems != 0) {
        playerDataSO->playerData.gemCount += gems;
        onAddedAfterRunEnd.Invoke();
    }
    // The display counts up; the total above is already exact.
    Platform::Tweens::Float(*this, from, from + gems, COUNTING_DURATION,
                            [this](float shown) { onGemIncrease.Invoke(0.0, static_cast<double>(shown)); });
}

void GemCounter::AddCurrentGemCountToCache() {
    if (!playerDataSO) {
        Platform::Log::Warning("GemCounter: no playerDataSO set; the run's gems are not stored");
        return;
    }
    // Adds the whole total, so a second call would bank the run's gems twice.
    playerDataSO->playerData.gemCount += _gemCount;
    _totalInRecord = true;
}

} // namespace Tolvan::Gem

/*
 * Keeps an exact running total and reports it to listeners; once AddCurrentCoinCountToCache has
 * run, the same additions also go straight to the record.
 */
#include "game/coin/coin_counter.h"

#include "platform/log.h"
#include "platform/tween/tween.h"

namespace Tolvan::Coin {

void CoinCounter::AddSingleCoin() {
    _coinCount += _coinValue;
    KeepIfAfterRunEnd(_coinValue);
    onCoinIncrease.Invoke(_coinValue, _coinCount);
}

void CoinCounter::AddCoins(float coins) {
    // Read before the addition so the display starts at the old total: 10 coins plus a prize of 50
    // counts from 10 to 60.
    const float from = static_cast<float>(_coinCount);
    _coinCount += coins;
    KeepIfAfterRunEnd(coins);
    // The display counts up; the total above is already exact.
    Platform::Tweens::Float(*this, from, from + coins, COUNTING_DURATION,
                            [this](float shown) { onCoinIncrease.Invoke(0.0, static_cast<double>(shown)); });
}

void CoinCounter::AddCurrentCoinCountToCache() {
    if (!playerDataSO) {
        Platform::Log::Warning("CoinCounter: no playerDataSO set; the run's coins are not stored");
        return;
    }
    playerDataSO->playerData.coinCount += _coinCount;
    // Set after the total went in; it opens the path through KeepIfAfterRunEnd.
    _totalInRecord = true;
}

void CoinCounter::KeepIfAfterRunEnd(double coins) {
    // Before the total is in the record, these coins are already part of _coinCount and would be
    // paid twice if added here.
    if (!_totalInRecord || !playerDataSO || coins == 0) return;
    playerDataSO->playerData.coinCount += coins;
    onAddedAfterRunEnd.Invoke();
}

} // namespace Tolvan::Coin

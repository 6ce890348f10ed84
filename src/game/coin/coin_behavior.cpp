/*
 * Filters trigger contacts by the "Player" tag, counts the coin, fires the pickup hook and
 * switches the object off.
 */
#include "game/coin/coin_behavior.h"

#include "platform/log.h"
#include "platform/physics/collider.h"

namespace Tolvan::Coin {

void CoinBehavior::OnTriggerEnter(Platform::Collider& other) {
    if (!other.gameObject().CompareTag("Player")) return;
    // A missing counter loses only the count; the effects still play and the coin still
    // disappears.
    if (coinCounter) {
        coinCounter->AddSingleCoin();
    } else {
        Platform::Log::Warning("CoinBehavior: no coinCounter set; the coin is not counted");
    }
    onCoinCollected.Invoke();
    gameObject().SetActive(false);
}

} // namespace Tolvan::Coin

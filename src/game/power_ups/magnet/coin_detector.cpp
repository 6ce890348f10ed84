/*
 * Sets only the move flag of a tagged coin; MoveToTarget does the flying in its own Update.
 */
#include "game/power_ups/magnet/coin_detector.h"

#include "game/power_ups/magnet/move_to_target.h"
#include "platform/game_object.h"
#include "platform/physics/collider.h"

namespace Tolvan::PowerUps::Magnet {

void CoinDetector::OnTriggerEnter(Platform::Collider& other) {
    if (!other.gameObject().CompareTag("Coin")) return;
    if (auto* mover = other.gameObject().GetComponent<MoveToTarget>()) mover->move = true;
}

} // namespace Tolvan::PowerUps::Magnet

/*
 * Ties each component name to its class; registration has to come before content using these names
 * is loaded.
 */
#include "game/coin/coin_registration.h"

#include "game/coin/coin_behavior.h"
#include "game/coin/coin_counter.h"
#include "game/coin/rotate_coin.h"

namespace Tolvan::Coin {

void RegisterCoinTypes() {
    Platform::Component::Register<CoinCounter>("CoinCounter");
    Platform::Component::Register<CoinBehavior>("CoinBehavior");
    Platform::Component::Register<RotateCoin>("RotateCoin");
}

} // namespace Tolvan::Coin

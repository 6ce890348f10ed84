#pragma once
// Registers the coin components for content files ("CoinCounter", "CoinBehavior", "RotateCoin").
namespace Tolvan::Coin {
void RegisterCoinTypes();
} // namespace Tolvan::Coin

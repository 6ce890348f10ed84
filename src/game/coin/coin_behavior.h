#pragma once
// A coin pickup on the road: when the rider enters its trigger volume the coin counts for the run
// and disappears. Whoever laid the coin (a level piece, the bonus run) gives it back to its pool.
#include "game/coin/coin_counter.h"
#include "platform/game_object.h"
#include "platform/hook.h"

namespace Tolvan::Coin {

class CoinBehavior : public Platform::Component {
public:
    CoinCounter* coinCounter = nullptr;
    Platform::Hook<> onCoinCollected; // effects of a pickup (sound, particles)

    void Fields(Platform::FieldList& f) override { f("coinCounter", coinCounter)("onCoinCollected", onCoinCollected); }
    void OnTriggerEnter(Platform::Collider& other) override;
};

} // namespace Tolvan::Coin

#pragma once
// The run's coin total: every coin picked up counts 2, prizes add their amount. Tells the HUD of
// every change, and at the end of the run adds the total to the player's coin balance; what comes
// after that (a coin the sliding wreck still touches, a mystery-box prize revealed after the crash)
// goes to the balance as it comes.
#include <memory>

#include "game/progress/player_data_so.h"
#include "platform/component.h"
#include "platform/hook.h"

namespace Tolvan::Coin {

class CoinCounter : public Platform::Component {
public:
    static constexpr float COUNTING_DURATION = 2.0f; // seconds a prize takes to count up on the HUD

    std::shared_ptr<Server::SaveLoad::PlayerDataSO> playerDataSO;
    Platform::Hook<double, double> onCoinIncrease; // (increase, new total)
    Platform::Hook<> onAddedAfterRunEnd;            // the balance rose after the run's total went in

    void Fields(Platform::FieldList& f) override {
        f("playerDataSO", playerDataSO)("onCoinIncrease", onCoinIncrease)("onAddedAfterRunEnd", onAddedAfterRunEnd);
    }

    // One coin pickup.
    void AddSingleCoin();
    // A prize of `coins` coins: the total rises at once; the HUD is told a count rising to it over
    // two seconds of game time, each step with an increase of 0.
    void AddCoins(float coins);
    // Adds the run's total to the record's coin balance (once per run, before the record is saved).
    // From then on, coins that still come are added to the balance too.
    void AddCurrentCoinCountToCache();

    double CoinCount() const { return _coinCount; }
    double CoinValue() const { return _coinValue; }

private:
    void KeepIfAfterRunEnd(double coins);

    double _coinCount = 0;
    bool _totalInRecord = false;
    double _coinValue = 2; // every coin pickup is worth 2 coins
};

} // namespace Tolvan::Coin

#pragma once
// Behind a shop screen's upgrade button: buys a power-up kind's next level with coins.
#include <memory>

#include "game/power_ups/power_up_so.h"
#include "game/progress/player_data_so.h"
#include "platform/component.h"
#include "platform/hook.h"

namespace Tolvan::PowerUps {

class UpgradePowerUp : public Platform::Component {
public:
    std::shared_ptr<PowerUpSO> powerUpSO;
    std::shared_ptr<Server::SaveLoad::PlayerDataSO> playerDataSO;
    Platform::Hook<> onUpgradeSuccess;
    Platform::Hook<> onNotEnoughCoins;

    void Fields(Platform::FieldList& f) override {
        f("powerUpSO", powerUpSO)("playerDataSO", playerDataSO)("onUpgradeSuccess", onUpgradeSuccess)(
            "onNotEnoughCoins", onNotEnoughCoins);
    }

    // Pays for the next level and stores it in the record (the first purchase stores level 0).
    // At the highest level nothing happens; without the coins only onNotEnoughCoins fires.
    void Upgrade();
};

} // namespace Tolvan::PowerUps
